#!/usr/bin/env bash
# Takes docs/main-window.png: the main window as it first shows, on the
# simulated card, under a virtual X server (xvfb, xdotool, imagemagick).
# Usage: docs/screenshot.sh [program]   (default: build/windows/carvelo)
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/windows/carvelo}
xvfb-run -a -s '-screen 0 800x600x24' bash -c '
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
  import -window "$id" docs/main-window.png
  kill "$pid"
' screenshot "$program"
echo "docs/main-window.png"
