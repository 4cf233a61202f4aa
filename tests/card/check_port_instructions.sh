#!/usr/bin/env bash
# Checks the machine code of the probe functions: each single access is one
# IN or OUT at its constant port, and a paced-loop period calls nothing on the
# way but the out-of-line check of a long wait and, once, the machine's clock
# (clock_gettime, answered in the vDSO), with no instruction that traps; nor
# does a period of the wait for a trigger, but for the out-of-line room made in
# a full list of gaps. Each period reads the stop flag a signal sets, with a
# plain load: no call.
set -euo pipefail
objdump=$1
object=$2
# With the relocations, so that each call names its target.
listing=$("$objdump" -d -r --no-show-raw-insn "$object")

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
for period in ProbeSamplePeriod ProbeOutputPeriod ProbeTriggerWait; do
  expect $period "one call" 1 '\scall\s'
  expect $period "the one call reads the clock" 1 'R_X86_64_PLT32\s+clock_gettime'
  expect $period "reads the stop flag" 1 'R_X86_64_\w+\s+_ZN7carvelo10StopSignalE'
  expect $period "no instruction that traps or enters the kernel" 0 \
    '\s(rdtscp?|rdpid|syscall|sysenter|int|int3|cpuid|hlt)(\s|$)'
done
targets=$( (body ProbeSamplePeriod; body ProbeOutputPeriod; body ProbeTriggerWait) |
  grep -E 'R_X86_64_PLT32' || true)
if grep -v -E 'clock_gettime|KeepWaiting|ForgetBefore' <<<"$targets" | grep -q .; then
  echo "FAIL a paced-loop period reaches something other than the clock and the long-wait check:"
  echo "$targets"
  fail=1
else
  echo "ok   paced-loop periods reach nothing but the clock and the long-wait check"
fi
exit $fail
