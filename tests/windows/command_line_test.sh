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

# The subcommands. Only what needs no paced loop runs here: the operations
# themselves are tested on the simulated card's virtual clock.
for subcommand in acquisition emission valeurs mesures; do
  expect "$subcommand --help" 0 stdout "^Utilisation : carvelo $subcommand" "$subcommand" --help
done
expect "acquisition, frequency not offered" 2 stderr \
  'fréquence « 30000 » non proposée ; au choix : 10000, 20000, 25000, 40000 ou 50000' \
  acquisition --frequence=30000 s.csv
expect "acquisition usage" 2 stderr '^Utilisation : carvelo acquisition' acquisition --calibre=3 s.csv
expect "emission without a file" 2 stderr 'fichier manquant' emission
expect "valeurs with an option" 2 stderr 'option « --strict » ne sert pas à « carvelo valeurs »' valeurs --strict s.csv
expect "valeurs of a missing file" 1 stderr 'introuvable' valeurs /nonexistent/s.csv
expect "mesures with an option of another subcommand" 2 stderr 'option inconnue « --strict »' \
  mesures --strict s.csv
expect "mesures of a missing file" 1 stderr 'introuvable' mesures /nonexistent/s.csv

# "valeurs" needs no window system: no display, no Qt platform.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf '%s\n' volts -10 -5 0 5 >"$folder/volts.csv"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$carvelo" valeurs \
  "$folder/volts.csv" 2>"$folder/err")
code=$?
# Word 500 is sample 498, the third of the four.
expected_line='2048  3072  0  1024  2048  3072  0  1024  2048  3072  '
if [ "$code" -eq 0 ] && [ "$(tail -n 31 <<<"$out" | head -n 1)" = "$expected_line" ] &&
  [ "$(tail -n 31 <<<"$out" | wc -l)" -eq 31 ] && grep -q '^card: imported volts.csv$' <<<"$out" &&
  grep -q '4 échantillons, répétés' "$folder/err"; then
  echo "ok: valeurs without a display"
else
  echo "FAIL: valeurs without a display: status $code"
  echo "  stdout: $out"
  echo "  stderr: $(cat "$folder/err")"
  failures=$((failures + 1))
fi

# "mesures" needs no window system either; the file's own four volts are
# measured, not the repetition that fills the table.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$carvelo" mesures \
  "$folder/volts.csv" 2>"$folder/err")
code=$?
if [ "$code" -eq 0 ] && grep -q '^samples: 4$' <<<"$out" && grep -q '^lost_periods: 0$' <<<"$out" &&
  [ "$(wc -l <<<"$out")" -eq 26 ]; then
  echo "ok: mesures without a display"
else
  echo "FAIL: mesures without a display: status $code"
  echo "  stdout: $out"
  echo "  stderr: $(cat "$folder/err")"
  failures=$((failures + 1))
fi

# "valeurs" cannot return 3 nor be interrupted on a card: its help says neither.
if "$carvelo" valeurs --help | grep -q -e 'strict' -e '130'; then
  echo "FAIL: valeurs --help lists a status it cannot return"
  failures=$((failures + 1))
else
  echo "ok: valeurs --help lists only its own statuses"
fi

# Ctrl+C in the middle of an emission, on the simulated card in real time:
# the loop stops, says so on standard error, and the status is 130; SIGTERM
# gives 143, a closed terminal's SIGHUP 129, SIGQUIT 131.
printf '%s\n' volts 1 -1 >"$folder/two.csv"
for signal in INT TERM HUP QUIT; do
  # A shell starts a background job with SIGINT and SIGQUIT ignored, which
  # Carvelo leaves so: as from a terminal, they act here.
  env --default-signal=INT,QUIT "$carvelo" emission "$folder/two.csv" >/dev/null 2>"$folder/err" &
  pid=$!
  # A tenth of a second of processor time: well into its busy paced loop.
  for _ in $(seq 200); do
    ticks=$(awk '{print $14}' "/proc/$pid/stat" 2>/dev/null)
    [ "${ticks:-0}" -ge 10 ] && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  expected=$((128 + $(kill -l "$signal")))
  if [ "$code" -eq "$expected" ] &&
    grep -q "^carvelo : interrompu par SIG$signal.* ; sortie SA1 remise à 0 V" "$folder/err"; then
    echo "ok: emission stopped by SIG$signal"
  else
    echo "FAIL: emission stopped by SIG$signal: status $code (expected $expected)"
    echo "  stderr: $(cat "$folder/err")"
    failures=$((failures + 1))
  fi
done

# "image": a picture of a file drawn without a display; the output's
# extension picks the format, and no other is taken.
expect "image --help" 0 stdout '^Utilisation : carvelo image' image --help
expect "image without an output" 2 stderr '^Utilisation : carvelo image' image "$folder/volts.csv"
expect "image, unknown extension" 2 stderr 'doit finir par .png, .svg ou .pdf' \
  image "$folder/volts.csv" "$folder/t.gif"
expect "image of a missing file" 1 stderr 'introuvable' image /nonexistent/s.csv "$folder/t.png"
expect "image to a missing folder" 1 stderr 'écriture impossible' \
  image "$folder/volts.csv" "$folder/absent/t.png"
for picture in t.png s.svg s.pdf; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$carvelo" image \
    "$folder/volts.csv" "$folder/$picture" --spectre 2>"$folder/err"
  code=$?
  case $picture in
    *.png) kind='PNG image data, 1600 x' ;;
    *.svg) kind='SVG' ;;
    *.pdf) kind='PDF document' ;;
  esac
  # Nothing but Carvelo's own words on its streams: none when all went well.
  if [ "$code" -eq 0 ] && file "$folder/$picture" | grep -q "$kind" && [ ! -s "$folder/err" ]; then
    echo "ok: image $picture without a display"
  else
    echo "FAIL: image $picture without a display: status $code, $(file "$folder/$picture")"
    echo "  stderr: $(cat "$folder/err")"
    failures=$((failures + 1))
  fi
done

# The PDF embeds every font it names and gives its texts back: the title
# block (the file's name, the time drawn, the settings), the axes, and
# --debut, --fin and --titre as given, a decimal comma or point alike.
check_pdf() {
  local name=$1 pattern=$2 axis=$3
  shift 3
  local fonts text
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$carvelo" image \
    "$@" >"$folder/out" 2>"$folder/err"
  local code=$?
  fonts=$(pdffonts "$folder/t.pdf" 2>&1 | tail -n +3)
  text=$(pdftotext "$folder/t.pdf" - 2>&1)
  if [ "$code" -eq 0 ] && [ ! -s "$folder/out" ] && [ ! -s "$folder/err" ] && [ -n "$fonts" ] &&
    ! awk '$(NF-4) != "yes"' <<<"$fonts" | grep -q . && grep -q -- "$pattern" <<<"$text" &&
    grep -q "^$axis\$" <<<"$text" &&
    grep -q '^25000 Hz, ±10 V, 12 bits' <<<"$text"; then
    echo "ok: $name"
  else
    echo "FAIL: $name: status $code"
    echo "  fonts: $fonts"
    echo "  text: $(head -n 4 <<<"$text")"
    echo "  stderr: $(cat "$folder/err")"
    failures=$((failures + 1))
  fi
}
check_pdf "image PDF of the whole file" '^volts.csv$' 'Temps (s)' \
  "$folder/volts.csv" "$folder/t.pdf"
check_pdf "image PDF from --debut to --fin" 'tracé de 1,00000 s à 2,50000 s$' 'Tension (V)' \
  "$folder/volts.csv" "$folder/t.pdf" --debut=1 --fin 2.5
check_pdf "image PDF of the spectrum, titled" '^Essai n°3$' 'Amplitude (dBV)' \
  "$folder/volts.csv" "$folder/t.pdf" --spectre --titre="Essai n°3" --debut=0,5
expect "image with --fin before --debut" 2 stderr 'doit venir après le début' \
  image "$folder/volts.csv" "$folder/t.pdf" --debut=2 --fin=1
expect "image past the signal" 2 stderr 'le signal va de 0 s à 8 s' \
  image "$folder/volts.csv" "$folder/t.pdf" --fin=9
expect "image with a time that is no number" 2 stderr 'attend un nombre de secondes' \
  image "$folder/volts.csv" "$folder/t.pdf" --debut=un

exit $((failures > 0))
