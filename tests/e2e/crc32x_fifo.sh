#!/usr/bin/env bash
# A FIFO that sends data, then 0x1A, then more: the checksum covers the data
# before the mark. usage: crc32x_fifo.sh REXX_PROGRAM
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkfifo fifo
( printf 'ab\032cd'; sleep 0.2; printf 'more' ) > fifo 2>/dev/null &
writer=$!
# CRC-32 of "ab"; a FIFO's stored size is 0.
"${REXX_INTERPRETER:-regina}" "$1" fifo 9E83486D0
status=$?
# A program that never opened the FIFO (the library did not load) leaves the
# writer waiting for a reader.
kill "$writer" 2>/dev/null
wait
exit $status
