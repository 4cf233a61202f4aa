#!/usr/bin/env bash
# The program's binary, built and installed, and what a started process holds.
#   privileges_test.sh CARVELO APPLICATION_PROBE BUILD_DIR
# - No RUNPATH or RPATH at all: Qt comes from the system, and an empty or
#   relative entry would load libraries from the current folder into a
#   program that may hold CAP_SYS_RAWIO.
# - Started by root, the process holds no capability and has no_new_privs set
#   by the time its QApplication would be created (the probe stands in for
#   the constructor and prints /proc/self/status).
# - Started by root through sudo, with or without the real card, it is the
#   user who ran sudo before anything else.
# - Given cap_sys_rawio by setcap and started by an ordinary user, the running
#   program holds no capability.
set -u
carvelo=$1 probe=$2 build=$3
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

no_search_path() {
  local binary=$1 entries
  entries=$(readelf -d "$binary" | grep -E '\((RUNPATH|RPATH)\)')
  if [ -n "$entries" ]; then fail "$binary carries a library search path: $entries"; else echo "ok: no search path in $binary"; fi
}

field() { grep "^$1:" | awk '{print $2}'; }

holds_nothing() {
  local name=$1 status=$2 set before=$failures
  for set in CapInh CapPrm CapEff CapAmb; do
    [ "$(field "$set" <<<"$status")" = 0000000000000000 ] ||
      fail "$name: $set is $(field "$set" <<<"$status")"
  done
  [ "$failures" -eq "$before" ] && echo "ok: $name holds nothing"
}

no_search_path "$carvelo"
if cmake --install "$build" --prefix "$work/installed" >/dev/null; then
  no_search_path "$work/installed/bin/carvelo"
else
  fail "cmake --install"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the start-up checks need root"
  exit $((failures > 0))
fi

for options in "" "--signal=square:50"; do
  # shellcheck disable=SC2086
  # A sanitized build wants its runtime first; the probe comes before it.
  status=$(ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$probe QT_QPA_PLATFORM=offscreen \
    timeout 10 "$carvelo" $options)
  if ! grep -q '^CapEff:' <<<"$status"; then
    fail "root start ${options:-without option}: the probe did not run"
    continue
  fi
  holds_nothing "root start ${options:-without option}, before QApplication," "$status"
  [ "$(field NoNewPrivs <<<"$status")" = 1 ] || fail "root start ${options:-without option}: NoNewPrivs is not set"
done

# Started through sudo, whatever the options, the program becomes the user who
# ran sudo before anything else: its QApplication would exist as that user,
# with that user's groups, and a subcommand opens its files as that user.
sudo_user=(env SUDO_UID=65534 SUDO_GID=65534 HOME=/root)
status=$("${sudo_user[@]}" ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$probe \
  QT_QPA_PLATFORM=offscreen timeout 10 "$carvelo" --signal=square:50)
if grep -q $'^Uid:\t65534\t65534\t65534\t65534$' <<<"$status" &&
  grep -q $'^Gid:\t65534\t65534\t65534\t65534$' <<<"$status" &&
  [ "$(grep '^Groups:' <<<"$status" | cut -f2 | xargs)" = "$(id -G nobody)" ]; then
  holds_nothing "sudo start, before QApplication," "$status"
else
  fail "sudo start: not the sudo user before QApplication: $(grep -E '^(Uid|Gid|Groups):' <<<"$status")"
fi
error=$("${sudo_user[@]}" timeout 10 "$carvelo" --carte-reelle 2>&1 >/dev/null)
if grep -q 'en root' <<<"$error" || ! grep -q 'Accès aux ports 0x244 à 0x257' <<<"$error"; then
  fail "sudo start on the real card: $error"
else
  echo "ok: sudo start on the real card gets as far as the ports as the user"
fi
error=$("${sudo_user[@]}" timeout 10 "$carvelo" valeurs /etc/shadow 2>&1)
code=$?
if [ "$code" -eq 1 ] && ! grep -q 'root:' <<<"$error"; then
  echo "ok: sudo start cannot read /etc/shadow"
else
  fail "sudo start, valeurs /etc/shadow: status $code, $error"
fi
target=/etc/carvelo-privileges-test-$$.csv
"${sudo_user[@]}" timeout 10 "$carvelo" acquisition --frequence=50000 "$target" >/dev/null 2>&1
code=$?
if [ "$code" -eq 1 ] && [ ! -e "$target" ]; then
  echo "ok: sudo start cannot write into /etc"
else
  fail "sudo start, acquisition into /etc: status $code"
  rm -f "$target"
fi

if ! command -v setcap >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: setcap or setpriv missing"
  exit $((failures > 0))
fi
chmod 755 "$work"
cp "$carvelo" "$work/carvelo"
if ! setcap cap_sys_rawio+ep "$work/carvelo" 2>/dev/null; then
  echo "skipped: this file system takes no file capability"
  exit $((failures > 0))
fi
cd "$work" || exit 1
QT_QPA_PLATFORM=offscreen setpriv --reuid=65534 --regid=65534 --clear-groups ./carvelo &
pid=$!
# The capability is gone within the first instructions of main; give the
# process up to 5 s to get there on a loaded machine.
status=
for _ in $(seq 100); do
  status=$(cat "/proc/$pid/status" 2>/dev/null)
  [ "$(field CapPrm <<<"$status")" = 0000000000000000 ] && break
  sleep 0.05
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
holds_nothing "setcap start by an ordinary user" "$status"

exit $((failures > 0))
