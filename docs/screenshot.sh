#!/usr/bin/env bash
# Takes pictures of the main window as it first shows, on the simulated card,
# under a virtual X server (xvfb, xdotool, imagemagick), at display scales
# given in percent: docs/main-window.png at 100 %, docs/main-window-P.png at
# P % (Qt told through QT_SCALE_FACTOR).
# Usage: docs/screenshot.sh [program [percent...]]
#        (default: build/program/carvelo 100 200)
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/program/carvelo}
shift || true
percents=("$@")
((${#percents[@]})) || percents=(100 200)
for percent in "${percents[@]}"; do
  picture=docs/main-window.png
  [ "$percent" = 100 ] || picture=docs/main-window-$percent.png
  scale=$(awk -v p="$percent" 'BEGIN { print p / 100 }')
  QT_SCALE_FACTOR=$scale xvfb-run -a -s '-screen 0 1600x1200x24' bash -c '
    "$1" 2>/dev/null &
    pid=$!
    id=
    for _ in $(seq 100); do
      id=$(xdotool search --name "^Carvelo\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
      sleep 0.1
    done
    [ -n "$id" ] || { echo "no Carvelo window" >&2; kill "$pid"; exit 1; }
    # Let the first activation fill in the lists and the window paint.
    sleep 1
    import -window "$id" "$2"
    kill "$pid"
  ' screenshot "$program" "$picture"
  echo "$picture"
done
