#!/usr/bin/env bash
# What the program itself answers on its command line, before any window:
# status, and which stream the text goes to.
set -u
carvelo=$1
failures=0

expect() {
  local name=$1 status=$2 stream=$3 pattern=$4
  shift 4
  local out err code
  out=$(mktemp) err=$(mktemp)
  QT_QPA_PLATFORM=offscreen timeout 10 "$carvelo" "$@" >"$out" 2>"$err"
  code=$?
  local text
  if [ "$stream" = stdout ]; then text=$(cat "$out"); else text=$(cat "$err"); fi
  if [ "$code" -ne "$status" ] || ! grep -q -- "$pattern" <<<"$text"; then
    echo "FAIL: $name: status $code (expected $status)"
    echo "  stdout: $(cat "$out")"
    echo "  stderr: $(cat "$err")"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
  rm -f "$out" "$err"
}

expect "--help" 0 stdout '^Utilisation : carvelo \[OPTION\]' --help
expect "--version" 0 stdout '^carvelo [0-9]\+\.[0-9]\+\.[0-9]\+$' --version
expect "unknown option" 2 stderr 'option inconnue « --bogus »' --bogus
expect "usage with an unknown option" 2 stderr '^Utilisation : ' --bogus
expect "malformed signal" 2 stderr 'signal incorrect' --signal=sine:x

# Without the rights to the card's ports (no capability, or a kernel without
# port access), or as root, the program says why and stops, without a crash. With them it
# would start its window: nothing to check here then.
QT_QPA_PLATFORM=offscreen timeout 5 "$carvelo" --carte-reelle >/dev/null 2>&1
case $? in
  124) echo "skipped: --carte-reelle (this machine grants the port rights)" ;;
  *)
    if [ "$(id -u)" -eq 0 ]; then
      # Root is refused, with the way to give the one capability instead.
      expect "real card as root" 1 stderr 'ne travaille pas sur la carte en root.*setcap cap_sys_rawio+ep' --carte-reelle
    else
      expect "real card without port rights" 1 stderr 'Accès aux ports 0x244 à 0x257' --carte-reelle
    fi
    ;;
esac

exit $((failures > 0))
