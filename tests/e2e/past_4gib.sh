#!/usr/bin/env bash
# Sparse files of 5 GiB, past what 32 bits count (and off_t holds on a
# 32-bit system without large-file support): the checksum covers every byte,
# the compare finds a difference in the last one, and the manifest records
# the size in full while the checksum's answer gives its low 32 bits.
# usage: past_4gib.sh REXX_TEST_DIR TOOLS_DIR
set -u
rexx=$1 tools=$2
host=${REXX_INTERPRETER:-regina}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir tree
truncate -s 5368709120 tree/zeros || exit 1
truncate -s 5368709120 tree/last_differs
printf 'x' | dd of=tree/last_differs bs=1 seek=5368709119 conv=notrunc status=none || exit 1
status=0
# 193838C3 is the CRC-32 of 5 GiB of zeros; 1073741824 is 5 GiB modulo 2^32.
"$host" "$rexx/crc32x_of.rexx" tree/zeros 193838C31073741824 || status=1
"$host" "$rexx/compare_of.rexx" tree/zeros tree/zeros 0 || status=1
"$host" "$rexx/compare_of.rexx" tree/zeros tree/last_differs 1 || status=1
"$host" "$tools/manifest.rexx" create tree manifest.txt
for wanted in "47E6C1CD 5368709120 last_differs" "193838C3 5368709120 zeros"; do
  if grep -qxF "$wanted" manifest.txt; then echo "manifest: $wanted"
  else echo "FAILED: the manifest has no line '$wanted':"; cat manifest.txt; status=1
  fi
done
exit $status
