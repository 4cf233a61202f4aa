#!/usr/bin/env bash
# Includes run one way, down the rooms: each folder may include only the rooms
# listed for it, and nothing but windows/ and program/ includes Qt.
# Usage: check_includes.sh SOURCE_DIR
set -u
cd "$1" || exit 1

declare -A allowed=(
  [card]=""
  [simulator]="card"
  [signal]="card"
  [files]="signal card"
  [analysis]="signal card"
  [command_line]="analysis files signal simulator card"
  [windows]="analysis files signal simulator card"
  [program]="command_line windows analysis files signal simulator card"
  [launcher]=""
)
rooms="card simulator signal files analysis command_line windows program launcher"
status=0
for room in $rooms; do
  [ -d "$room" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$room" ] && continue
    case " ${allowed[$room]} " in
      *" $target "*) ;;
      *) echo "$file includes $target/, which $room/ may not: ${hit#*:}"; status=1 ;;
    esac
  done < <(grep -HnE '^#include "[^/"]+/' "$room"/*.h "$room"/*.cpp 2>/dev/null)
  case "$room" in
    windows|program) ;;
    *)
      if qt=$(grep -HnE '^#include <Q' "$room"/*.h "$room"/*.cpp 2>/dev/null); then
        echo "Qt outside the windows: $qt"
        status=1
      fi
      ;;
  esac
done
[ "$status" -eq 0 ] && echo "includes run one way in: $rooms"
exit "$status"
