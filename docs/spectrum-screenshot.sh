#!/usr/bin/env bash
# Takes docs/spectrum-window.png: the plot window after an acquisition on the
# simulated card of a 1 kHz sine of 8 V peak, with "Mesures" and "Spectre"
# shown, under a virtual X server (xvfb, xdotool, imagemagick). The
# acquisition takes its 8 seconds.
# Usage: docs/spectrum-screenshot.sh [program]   (default: build/program/carvelo)
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/program/carvelo}
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
  "$1" --signal=sine:1000:8 2>/dev/null &
  pid=$!
  find_window() {
    for _ in $(seq 100); do
      id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return; }
      sleep 0.1
    done
    echo "no window $1" >&2; kill "$pid"; exit 1
  }
  main=$(find_window "^Carvelo\$")
  sleep 1
  xdotool key alt+a
  # 200000 samples at 25000 Hz.
  sleep 11
  xdotool key ctrl+t
  plot=$(find_window "^Tracé\$")
  sleep 1
  xdotool windowsize "$plot" 1100 520
  sleep 0.5
  xdotool key --window "$plot" alt+m
  sleep 0.5
  xdotool key --window "$plot" alt+s
  sleep 1
  import -window "$plot" docs/spectrum-window.png
  kill "$pid"
' screenshot "$program"
echo "docs/spectrum-window.png"
