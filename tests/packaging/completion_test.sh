#!/usr/bin/env bash
# The bash completion in a real bash with bash-completion loaded: each case is
# a command line up to the cursor, split into words as readline splits it
# (blanks between words, each run of "=" or ":" a word of its own), and the
# sorted candidates the completion must offer.
#   completion_test.sh COMPLETION_FILE
set -u
completion=$(realpath "$1")
library=/usr/share/bash-completion/bash_completion
if [ ! -r "$library" ]; then
  echo "skipped: bash-completion is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dossier"
touch "$work/trace.png" "$work/mesure.csv" "$work/son.WAV" "$work/piste.flac" "$work/notes.txt"
cd "$work" || exit 1
failures=0

candidates() {
  bash --norc --noprofile -c '
    source "$1" && source "$2" || exit 1
    compopt() { :; }  # only a completion run by readline may set its options
    line=$3
    read -ra COMP_WORDS <<<"$(sed -E "s/([=:]+)/ \1 /g" <<<"$line")"
    [[ $line == *[[:blank:]] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    _carvelo carvelo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "
  ' bash "$library" "$completion" "$1"
}

expect() {
  local line=$1 expected=$2 actual
  actual=$(candidates "$line")
  if [ "$actual" = "$expected" ]; then
    echo "ok: «$line»"
  else
    echo "FAIL: «$line»: «$actual», expected «$expected»"
    failures=$((failures + 1))
  fi
}

if bash --norc --noprofile -c 'source "$1" && source "$2" && complete -p carvelo' bash "$library" \
  "$completion" | grep -q -- '-F _carvelo carvelo$'; then
  echo "ok: complete -p carvelo"
else
  echo "FAIL: complete -p carvelo names no _carvelo"
  failures=$((failures + 1))
fi

expect 'carvelo ' 'acquisition emission enregistrement image mesures valeurs'
expect 'carvelo em' 'emission'
expect 'carvelo en' 'enregistrement'
expect 'carvelo -' '--carte-reelle --ecart-quartz= --help --signal= --version'
expect 'carvelo --carte-reelle -' '--carte-reelle --ecart-quartz= --help --signal= --version'
expect 'carvelo acquisition --' '-- --attente= --calibre= --carte-reelle --declenchement= --digits= --ecart-quartz= --frequence= --help --signal= --strict --tableur --temps-reel'
expect 'carvelo emission x.wav --' '-- --calibre= --carte-reelle --ecart-quartz= --frequence= --help --strict --temps-reel'
expect 'carvelo enregistrement --' '-- --attente= --calibre= --carte-reelle --declenchement= --digits= --duree= --ecart-quartz= --frequence= --help --signal= --tableur --temps-reel'
expect 'carvelo enregistrement --duree=' ''
expect 'carvelo enregistrement --calibre=' '1,25 10 2,5 5'
expect 'carvelo enregistrement ' 'dossier mesure.csv son.WAV'
expect 'carvelo enregistrement --duree 90 --tableur ' 'dossier mesure.csv son.WAV'
expect 'carvelo mesures x.wav --' '-- --debut= --fin= --help --spectre='
expect 'carvelo mesures x.wav --spectre=' 'dossier mesure.csv'
expect 'carvelo mesures x.wav --spectre ' 'dossier mesure.csv'
expect 'carvelo valeurs -' '-- --help'
expect 'carvelo acquisition --frequence=' '10000 20000 25000 40000 50000'
expect 'carvelo acquisition --frequence=2' '20000 25000'
expect 'carvelo emission --frequence 4' '40000'
expect 'carvelo acquisition --calibre=' '1,25 10 2,5 5'
expect 'carvelo emission --calibre=' '10 auto'
expect 'carvelo acquisition --digits=' '12 6 8'
expect 'carvelo --signal=' 'constant impulsion sine square triangle'
expect 'carvelo acquisition --signal=s' 'sine square'
expect 'carvelo --signal=sine:' ''
expect 'carvelo acquisition --declenchement=' 'descendant montant'
expect 'carvelo acquisition --declenchement=montant:' ''
expect 'carvelo acquisition ' 'dossier mesure.csv son.WAV'
expect 'carvelo emission ' 'dossier mesure.csv piste.flac son.WAV'
expect 'carvelo valeurs m' 'mesure.csv'
expect 'carvelo mesures ' 'dossier mesure.csv piste.flac son.WAV'
expect 'carvelo image mesure.csv ' 'dossier trace.png'
expect 'carvelo image mesure.csv trace.png --' '-- --debut= --fin= --help --spectre --titre='
expect 'carvelo image mesure.csv trace.png --titre=' ''
# --spectre takes no value there: the signal read, then the picture.
expect 'carvelo image --spectre ' 'dossier mesure.csv piste.flac son.WAV'
expect 'carvelo image mesure.csv --spectre ' 'dossier trace.png'
expect 'carvelo image --spectre -- mesure.csv ' 'dossier trace.png'
expect 'carvelo acquisition --frequence 25000 ' 'dossier mesure.csv son.WAV'
# After "--", files only, whatever they start with.
touch -- -moins.csv
expect 'carvelo valeurs -- -' '-moins.csv'
expect 'carvelo emission -- -moins.csv --frequence ' '-moins.csv dossier mesure.csv piste.flac son.WAV'
expect 'carvelo acquisition --digits=8 -- ' '-moins.csv dossier mesure.csv son.WAV'
rm -- -moins.csv

exit $((failures > 0))
