#!/usr/bin/env bash
# make demo: a REXX program using the built library on files made here.
set -eu
build=$(cd "${1:-build}" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
export LD_LIBRARY_PATH="$build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
sample="$build/demo"
rm -rf "$sample"
mkdir -p "$sample"
cd "$sample"
printf 'line one\nline two\n' > notes.txt
cp notes.txt notes-copy.txt
printf 'line one\r\nline two\r\n' > notes-dos.txt
head -c 100000 /dev/urandom > data.bin
cp data.bin data-copy.bin
printf 'X' | dd of=data-copy.bin bs=1 seek=99999 conv=notrunc status=none

echo "== compare.rexx: pairs of files in $sample"
for pair in "notes.txt notes-copy.txt" "notes.txt notes-dos.txt" "data.bin data-copy.bin" \
            "data.bin data.bin" "missing.txt notes.txt" "notes.txt /proc/self/mem"; do
  regina "$examples/compare.rexx" $pair || true
done
