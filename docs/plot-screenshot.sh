#!/usr/bin/env bash
# Takes docs/plot-window.png: the plot window after an acquisition on the
# simulated card of a 50 Hz sine of 11 V peak, clipped at ±10 V, zoomed in on
# a few periods with the cursors shown, under a virtual X server (xvfb,
# xdotool, imagemagick). The acquisition takes its 8 seconds.
# Usage: docs/plot-screenshot.sh [program]   (default: build/program/carvelo)
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/program/carvelo}
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  "$1" --signal=sine:50:11 2>/dev/null &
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
  # Twenty notches of the wheel in the middle of the plot, then "Curseurs"
  # (C), the pointer moved off the plot.
  xdotool mousemove --window "$plot" 420 220 click --repeat 20 --delay 50 4
  xdotool mousemove --window "$plot" 420 440 key c
  sleep 1
  import -window "$plot" docs/plot-window.png
  kill "$pid"
' screenshot "$program"
echo "docs/plot-window.png"
