#!/usr/bin/env bash
# Takes docs/recorder-window.png: the recorder window 12 seconds into a
# recording without end, at 25000 Hz on the simulated card, of a 0.7 Hz sine
# of 7 V peak, into a WAV file in a temporary folder, under a virtual X
# server (xvfb, xdotool, imagemagick). The simulated card runs in real time
# and, on a shared machine, loses periods: the window counts them in red.
# Usage: docs/recorder-screenshot.sh [program]   (default: build/program/carvelo)
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/program/carvelo}
folder=$(mktemp -d /tmp/mesures-XXXXXX)
trap 'rm -rf "$folder"' EXIT
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
  "$1" --signal=sine:0.7:7 2>/dev/null &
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
  xdotool key ctrl+r
  recorder=$(find_window "^Enregistreur\$")
  sleep 1
  xdotool key --window "$recorder" alt+f
  xdotool type --window "$recorder" --delay 10 "$2/essai.wav"
  xdotool key --window "$recorder" alt+m
  sleep 12
  import -window "$recorder" docs/recorder-window.png
  xdotool key --window "$recorder" Escape
  sleep 1
  kill "$pid"
' screenshot "$program" "$folder"
echo "docs/recorder-window.png"
