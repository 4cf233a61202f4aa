#!/usr/bin/env bash
# Checks the machine code of the probe functions: each single access is one
# IN or OUT at its constant port, and a paced-loop period calls nothing on the
# way but the out-of-line check of a long wait, nor does a period of the wait
# for a trigger.
set -euo pipefail
objdump=$1
object=$2
listing=$("$objdump" -d --no-show-raw-insn "$object")

body() {
  awk -v name="<$1>:" '$2 == name { on = 1; next } on && NF == 0 { exit } on { print }' \
    <<<"$listing"
}

fail=0
expect() {  # function, description, count, pattern
  local count
  count=$(body "$1" | grep -c -E "$4" || true)
  if [ "$count" -ne "$3" ]; then
    echo "FAIL $1: $2: found $count, expected $3"
    body "$1"
    fail=1
  else
    echo "ok   $1: $2"
  fi
}

expect ProbeReadStatus "one byte IN" 1 '\sin\s+\(%dx\),%al'
expect ProbeReadStatus "port 0x255 as a constant" 1 'mov\s+\$0x255,%edx'
expect ProbeReadStatus "no other port instruction" 1 '\s(in|out)[bwl]?\s'
expect ProbeReadData "one word IN" 1 '\sin\s+\(%dx\),%ax'
expect ProbeReadData "no other port instruction" 1 '\s(in|out)[bwl]?\s'
expect ProbeWriteGain "one byte OUT" 1 '\sout\s+%al,\(%dx\)'
expect ProbeWriteGain "no other port instruction" 1 '\s(in|out)[bwl]?\s'
expect ProbeWriteOutput "one word OUT" 1 '\sout\s+%ax,\(%dx\)'
expect ProbeWriteOutput "no other port instruction" 1 '\s(in|out)[bwl]?\s'
expect ProbeSamplePeriod "start and read the conversion inline" 2 '\s(out\s+%ax,\(%dx\)|in\s+\(%dx\),%ax)'
expect ProbeSamplePeriod "status reads inline" 3 '\sin\s+\(%dx\),%al'
expect ProbeOutputPeriod "both output writes inline" 2 '\sout\s+%ax,\(%dx\)'
expect ProbeOutputPeriod "status reads inline" 2 '\sin\s+\(%dx\),%al'
expect ProbeTriggerWait "start and read the conversion inline" 2 '\s(out\s+%ax,\(%dx\)|in\s+\(%dx\),%ax)'
expect ProbeTriggerWait "status reads inline" 3 '\sin\s+\(%dx\),%al'
calls=$(body ProbeSamplePeriod; body ProbeOutputPeriod; body ProbeTriggerWait)
if grep -E '\scall' <<<"$calls" | grep -v -q 'KeepWaiting'; then
  echo "FAIL a paced-loop period calls something other than the long-wait check:"
  grep -E '\scall' <<<"$calls"
  fail=1
else
  echo "ok   paced-loop periods call nothing but the long-wait check"
fi
exit $fail
