#!/usr/bin/env bash
# SIGINT sent while a call runs ends the call with the answer for a failed
# read, and the program's HALT trap runs after it has answered.
# usage: signal_during_call.sh REXX_PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkfifo silent
exec 3<>silent            # a writer that never writes
mkfifo nowriter           # no writer at all: a read waits for one
printf 'x' > other
failures=0

# interrupt WANT FILE STATE ARGUMENTS...: once regina has FILE open (and, when
# STATE is given, is in that process state), sends SIGINT. WANT is a pattern:
# a compare of two endless files fails on whichever one it was reading.
interrupt() {
  local want=$1 file=$2 state=$3; shift 3
  "${REXX_INTERPRETER:-regina}" "$program" "$@" > out.txt 2>&1 &
  local pid=$!
  # A call that never ends fails the test instead of hanging it.
  ( for _ in $(seq 200); do sleep 0.1; kill -0 "$pid" 2>/dev/null || exit 0; done
    kill -KILL "$pid" ) >/dev/null 2>&1 &
  for _ in $(seq 400); do
    kill -0 "$pid" 2>/dev/null || break
    if find "/proc/$pid/fd" -lname "$file" 2>/dev/null | grep -q . &&
       { [ -z "$state" ] || [ "$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f1)" = "$state" ]; }; then
      break
    fi
    sleep 0.01
  done
  sleep 0.05
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  if [ $status -eq 0 ] && grep -qx "halted, answer $want" out.txt; then
    echo "ok: $* answered $want, then HALT"
  else
    echo "FAILED: $* (status $status):"; cat out.txt
    failures=$((failures + 1))
  fi
}

interrupt 4 "$work/silent" S ZANTOLIXFILECOMPARE silent other
interrupt 4 "$work/nowriter" S ZANTOLIXFILECOMPARE nowriter other
interrupt 5 "$work/nowriter" S ZANTOLIXFILECOMPARE other nowriter
interrupt 000000000 "$work/silent" S ZANTOLIXFILECRC32X silent
interrupt 000000000 "$work/nowriter" S ZANTOLIXFILECRC32X nowriter
interrupt "[45]" /dev/zero "" ZANTOLIXFILECOMPARE /dev/zero /dev/zero
interrupt 000000000 /dev/zero "" ZANTOLIXFILECRC32X /dev/zero

[ $failures -eq 0 ] && echo "signal during a call: all checks passed"
exit $failures
