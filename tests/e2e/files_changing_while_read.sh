#!/usr/bin/env bash
# A file removed, replaced, truncated or rewritten while a call reads it. The
# call is stopped (SIGSTOP) in the middle of a large sparse file, the change is
# made, and the call goes on (SIGCONT): no timing decides what it has read.
# The checksum of a file that changed is eight zeros and the size queried
# before; the compare answers for the bytes it read, so a file that is still
# there under its open descriptor compares equal, and a shortened or rewritten
# one different. usage: files_changing_while_read.sh
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
size=$((512 * 1024 * 1024))
checksum=6DB88320                 # CRC-32 of 512 MiB of zero bytes
cat > call.rexx <<'EOF'
parse arg function first second
rc = RxFuncAdd(function, 'zantolix', function)
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
if second = '' then interpret 'answer =' function'(first)'
else interpret 'answer =' function'(first, second)'
say 'answer' answer
EOF
failures=0

# read_by PID: the bytes PID has read so far. Regular files are read with
# pread, which leaves a descriptor's offset where it is, so the process's
# count of read bytes tells where the call has got to.
read_by() {
  sed -n 's/^rchar:[[:space:]]*//p' "/proc/$1/io" 2>/dev/null
}

# stop_inside PID: stops PID once it has read more of the files than the
# program and its interpreter need and not yet all of big (a compare reads
# its two files in step); fails when the call ended or passed the end before
# it could be stopped.
stop_inside() {
  local pid=$1 at started=$((4 * 1024 * 1024))
  for _ in $(seq 20000); do
    kill -0 "$pid" 2>/dev/null || return 1
    at=$(read_by "$pid")
    [ -n "$at" ] && [ "$at" -gt "$started" ] && break
  done
  kill -STOP "$pid" 2>/dev/null || return 1
  for _ in $(seq 500); do
    [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" = T ] && break
    sleep 0.01
  done
  at=$(read_by "$pid")
  [ -n "$at" ] && [ "$at" -gt "$started" ] && [ "$at" -lt "$size" ]
}

# changed WANT CHANGE FUNCTION FILES...: runs FUNCTION on FILES, makes the
# CHANGE to $work/big once the call is inside it, and expects WANT.
changed() {
  local want=$1 change=$2; shift 2
  local attempt status
  for attempt in 1 2 3; do
    rm -f big same other
    truncate -s "$size" big && truncate -s "$size" same && printf 'other' > other || exit 1
    "${REXX_INTERPRETER:-regina}" ./call.rexx "$@" > out.txt 2>&1 &
    local pid=$!
    # A call that never ends fails the test instead of hanging it.
    ( for _ in $(seq 600); do sleep 0.1; kill -0 "$pid" 2>/dev/null || exit 0; done
      kill -KILL "$pid" ) >/dev/null 2>&1 &
    local watchdog=$!
    if stop_inside "$pid"; then
      eval "${changes[$change]}"
      kill -CONT "$pid"
      wait "$pid"; status=$?
      kill "$watchdog" 2>/dev/null; wait "$watchdog" 2>/dev/null
      if [ $status -eq 0 ] && grep -qx "answer $want" out.txt; then
        echo "ok: $* with big $change answered $want"
      else
        echo "FAILED: $* with big $change (status $status, wanted $want):"; cat out.txt
        failures=$((failures + 1))
      fi
      return
    fi
    kill -CONT "$pid" 2>/dev/null; wait "$pid"
    kill "$watchdog" 2>/dev/null; wait "$watchdog" 2>/dev/null
    echo "note: $* was not stopped inside big (attempt $attempt)"
  done
  echo "FAILED: $* could not be stopped inside big"; cat out.txt
  failures=$((failures + 1))
}

declare -A changes=(
  [unchanged]=:
  [removed]='rm big'
  [replaced]='mv other big'
  [truncated]='truncate -s 4096 big'
  [rewritten]="printf x | dd of=big bs=1 seek=$((size - 1)) conv=notrunc status=none"
)

changed "$checksum$size" unchanged ZANTOLIXFILECRC32X big
changed "00000000$size"  removed   ZANTOLIXFILECRC32X big
changed "00000000$size"  replaced  ZANTOLIXFILECRC32X big
changed "00000000$size"  truncated ZANTOLIXFILECRC32X big
changed "00000000$size"  rewritten ZANTOLIXFILECRC32X big
changed 0 unchanged ZANTOLIXFILECOMPARE big same
changed 0 removed   ZANTOLIXFILECOMPARE big same
changed 0 replaced  ZANTOLIXFILECOMPARE same big
changed 1 truncated ZANTOLIXFILECOMPARE big same
changed 1 truncated ZANTOLIXFILECOMPARE same big
changed 1 rewritten ZANTOLIXFILECOMPARE big same

[ $failures -eq 0 ] && echo "files changing while read: all checks passed"
exit $failures
