#!/usr/bin/env bash
# The Debian package, built from this build folder, checked, installed, used
# and purged; the machine is left as it was found, even on a failure.
#   package_test.sh CPACK_CONFIG PROGRAM_PATH LAUNCHER_PATH MARKER
# - lintian finds no error; the desktop entry, the AppStream metadata and both
#   manual pages pass their own checkers;
# - installed, the launcher is root:carvelo 0750 with cap_sys_rawio=ep and
#   nothing else, and the program has no capability; the group's real-time
#   limits are a configuration file in /etc/security/limits.d;
# - the launcher refuses a user outside the group, and takes one inside it as
#   far as the kernel's answer about the ports;
# - the program it starts holds no capability (its ioperm answered 0 by
#   strace, as the kernels here have no port access); a marker that comes
#   without the rights gives an error, not a crash;
# - the installed program without port rights goes through the launcher when
#   its user may run it, and says how to join the group when not;
# - the completion loads in bash; after dpkg --purge nothing is left.
set -u
config=$1 program=$2 launcher=$3 marker=$4

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in cpack lintian desktop-file-validate appstreamcli dpkg-deb setpriv getcap strace man; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
installed() { dpkg-query -W -f='${Status}' carvelo 2>/dev/null | grep -qv 'not-installed'; }
installed && skip "a carvelo package is on this machine already"
for path in "$program" "$launcher"; do
  [ -e "$path" ] && skip "$path exists already, outside the package"
done
getent group carvelo >/dev/null && group_before=yes || group_before=no

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
# Runs a command; its status in $code, its output in $out and $err.
run() {
  "$@" >"$work/out" 2>"$work/err"
  code=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
}

work=$(mktemp -d)
cleanup() {
  installed && dpkg --purge carvelo >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/files"
chmod 755 "$work"
chmod 777 "$work/files"
# setpriv keeps root's capabilities up to its own execve: through env, the
# launcher's mode is checked against the user alone.
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env)

# Built.
if ! cpack -G DEB --config "$config" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  exit 1
fi
deb=$(echo "$work"/package/carvelo_*.deb)
ok "built $(basename "$deb")"

# Checked.
if lintian --fail-on error "$deb" >"$work/lintian" 2>&1; then
  ok "lintian: no error ($(grep -c '^W:' "$work/lintian") warnings)"
else
  fail "lintian"
fi
grep -E '^[EW]:' "$work/lintian"
dpkg-deb -x "$deb" "$work/tree"
run desktop-file-validate "$work/tree/usr/share/applications/org.carvelo.Carvelo.desktop"
if [ "$code" -eq 0 ] && [ -z "$out" ]; then ok "desktop-file-validate"; else fail "desktop-file-validate: $out $err"; fi
run appstreamcli validate --no-net "$work/tree/usr/share/metainfo/org.carvelo.Carvelo.metainfo.xml"
if [ "$code" -eq 0 ]; then ok "appstreamcli validate"; else fail "appstreamcli validate: $out"; fi
for page in man/man1 man/fr/man1; do
  run env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/tree/usr/share/$page/carvelo.1.gz"
  if [ "$code" -eq 0 ] && [ -z "$err" ] && grep -q 'carvelo-ports' <<<"$out"; then
    ok "$page/carvelo.1 renders"
  else
    fail "$page/carvelo.1: $err"
  fi
done

# Installed.
run dpkg -i "$deb"
if [ "$code" -ne 0 ]; then
  fail "dpkg -i: $err"
  exit 1
fi
ok "dpkg -i"
group=$(getent group carvelo | cut -d: -f3)
[ -n "$group" ] && ok "group carvelo ($group)" || fail "no group carvelo"
mode=$(stat -c '%U:%G %a' "$launcher")
[ "$mode" = "root:carvelo 750" ] && ok "launcher $mode" || fail "launcher is $mode"
capability=$(getcap "$launcher")
[ "$capability" = "$launcher cap_sys_rawio=ep" ] && ok "launcher: $capability" ||
  fail "launcher capability: «$capability»"
[ -z "$(getcap "$program")" ] && ok "no capability on $program" || fail "$program: $(getcap "$program")"
limits=/etc/security/limits.d/carvelo.conf
if grep -qx '@carvelo - rtprio 10' "$limits" && grep -qx '@carvelo - nice -10' "$limits" &&
  grep -qx '@carvelo - memlock 16384' "$limits" &&
  dpkg-query --control-show carvelo conffiles 2>/dev/null | grep -qx "$limits"; then
  ok "the group's real-time limits in $limits, a configuration file"
else
  fail "$limits: $(cat "$limits" 2>&1)"
fi
member=(setpriv --reuid=65534 --regid=65534 --groups="$group" env)

# The launcher, by users outside and inside the group.
run env LC_ALL=C "${nobody[@]}" "$launcher" --version
if [ "$code" -eq 126 ] && grep -q 'Permission denied' <<<"$err"; then
  ok "launcher refused outside the group"
else
  fail "launcher outside the group: status $code, $out $err"
fi
run "${member[@]}" "$launcher" acquisition --frequence=50000 "$work/files/a.csv"
if [ "$code" -eq 1 ] && grep -q "^carvelo-ports : accès aux ports 0x244 à 0x257 de la carte impossible : ce noyau ne permet pas" <<<"$err"; then
  ok "launcher inside the group: the kernel has no port access, and says so"
elif [ "$code" -lt 128 ] && ! grep -q '^carvelo-ports' <<<"$err"; then
  ok "launcher inside the group: the program ran on the card (status $code: $err)"
else
  fail "launcher inside the group: status $code, $err"
fi

# What the program the launcher starts holds, seen by strace, which answers
# the launcher's ioperm with success.
faked=(strace -f -qq -v -s 512 -o "$work/trace" -e trace=execve,capget,ioperm -e inject=ioperm:retval=0)
run "${faked[@]}" "${member[@]}" "$launcher" --version
# The program's first capget shows what it was started with.
first_capget=$(awk -v start="execve(\"$program\", [\"$program\", \"--carte-reelle\", \"--version\"]" \
  -v marker="\"$marker=1\"" '
  index($0, start) && index($0, marker) && / = 0$/ { pid = $1; next }
  pid != "" && $1 == pid && /capget\(/ { print; exit }' "$work/trace")
if [ "$code" -eq 0 ] && grep -q '{effective=0, permitted=0, inheritable=0}' <<<"$first_capget"; then
  ok "the program started by the launcher holds no capability: $out"
else
  fail "program started by the launcher: status $code, $err, «$first_capget»"
  cat "$work/trace"
fi
run "${faked[@]}" "${member[@]}" QT_QPA_PLATFORM=offscreen "$launcher"
if [ "$code" -eq 1 ] && grep -q "se dit lancé par son lanceur de ports ($marker" <<<"$err"; then
  ok "a marker without the port rights: an error, not a crash"
else
  fail "marker without the port rights: status $code, $err"
fi

# The installed program, its own ioperm refused once (EPERM), goes through the
# launcher when its user may run it.
refused=(strace -f -qq -s 512 -o "$work/trace" -e trace=execve,ioperm -e inject=ioperm:error=EPERM:when=1)
run "${refused[@]}" "${member[@]}" "$program" acquisition --carte-reelle --frequence=50000 "$work/files/b.csv"
if grep -q "execve(\"$launcher\", \[\"$launcher\", \"acquisition\", \"--frequence=50000\"" "$work/trace" &&
  [ "$code" -eq 1 ] && grep -q '^carvelo-ports : \|^carvelo : ' <<<"$err"; then
  ok "the program went through the launcher: $err"
else
  fail "the program did not go through the launcher: status $code, $err"
  cat "$work/trace"
fi
run "${refused[@]}" "${nobody[@]}" "$program" acquisition --carte-reelle "$work/files/c.csv"
expected="carvelo : Pour utiliser la carte, ajoutez-vous au groupe carvelo (sudo adduser nobody carvelo) puis ouvrez une nouvelle session."
if [ "$code" -eq 1 ] && [ "$err" = "$expected" ]; then
  ok "outside the group, the program says how to join it"
else
  fail "outside the group: status $code, «$err»"
fi

run bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion &&
  _completion_loader carvelo; complete -p carvelo'
[ "$out" = "complete -F _carvelo carvelo" ] && ok "completion loads" || fail "completion: $out $err"

# Purged: nothing left.
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >"$work/files-of-package"
run dpkg --purge carvelo
[ "$code" -eq 0 ] && ok "dpkg --purge" || fail "dpkg --purge: $err"
installed && fail "carvelo still known to dpkg"
left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/files-of-package")
for path in "$(dirname "$launcher")" /usr/share/doc/carvelo /var/lib/carvelo "$limits"; do
  [ -e "$path" ] && left+=" $path"
done
[ -z "$left" ] && ok "no file left" || fail "left: $left"
if [ "$group_before" = no ] && getent group carvelo >/dev/null; then fail "group carvelo left"; fi

exit $((failures > 0))
