#!/usr/bin/env bash
# A held signal ends a read that waits for data: the compare answers "4" and
# the program's HALT trap runs afterwards.
# usage: signal_during_read.sh REXX_PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkfifo silent
exec 3<>silent            # a writer that never writes
printf 'x' > other

"${REXX_INTERPRETER:-regina}" "$program" silent other > out.txt 2>&1 &
pid=$!
# Send the signal only once the read waits in poll.
for _ in $(seq 200); do
  if [ "$(cut -d' ' -f1 /proc/$pid/syscall 2>/dev/null)" = 7 ]; then break; fi
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
status=$?
cat out.txt
if [ $status -eq 0 ] && grep -qx 'halted, answer 4' out.txt; then
  echo "signal during read: all checks passed"
  exit 0
fi
echo "FAILED: status $status"
exit 1
