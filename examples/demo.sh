#!/usr/bin/env bash
# make demo: REXX programs using the built library on a sample tree made here.
set -eu
build=$(cd "${1:-build}" && pwd)
examples="$build/examples"   # the tools as the build makes them
export LD_LIBRARY_PATH="$build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
rexx=${REXX_INTERPRETER:-regina}
# The tools run as their first line runs them: regina -a passes each argument
# as a word of its own (ooRexx keeps the words itself).
as_words=(); "$rexx" -v 2>&1 | grep -q Regina && as_words=(-a)
sample="$build/demo"
rm -rf "$sample"
mkdir -p "$sample/docs" "$sample/backup/old" "$sample/data"
cd "$sample"
printf 'line one\nline two\n' > docs/notes.txt
cp docs/notes.txt backup/notes.txt
cp docs/notes.txt backup/old/notes-2025.txt
printf 'line one\r\nline two\r\n' > docs/notes-dos.txt
# Same text-mode bytes and size as a CR LF file, other stored bytes.
printf 'a\r\nb' > docs/crlf.txt
printf 'a\nb\032' > docs/marked.txt
# Random but for its last byte, which the edited copy changes for certain.
head -c 99999 /dev/urandom > data/sample.bin
printf 'a' >> data/sample.bin
cp data/sample.bin backup/sample.bin
cp data/sample.bin data/sample-edited.bin
printf 'X' | dd of=data/sample-edited.bin bs=1 seek=99999 conv=notrunc status=none
: > data/empty.log

# Each tool says in its exit code what it found: 0 nothing, 1 differences
# or duplicates, 2 a problem.
run() {
  local status=0
  "$rexx" "${as_words[@]}" "$@" || status=$?
  echo "(exit $status)"
}

echo "== compare.rexx: pairs of files"
for pair in "docs/notes.txt backup/notes.txt" "docs/notes.txt docs/notes-dos.txt" \
            "data/sample.bin data/sample-edited.bin" "missing.txt docs/notes.txt" \
            "docs/notes.txt /proc/self/mem"; do
  read -r first second <<<"$pair"
  "$rexx" "${as_words[@]}" "$examples/compare.rexx" "$first" "$second" 2>&1 || true
done
echo
echo "== find_duplicates.rexx $sample"
run "$examples/find_duplicates.rexx" "$sample"
echo
echo "== manifest.rexx create docs, then verify it after a change"
run "$examples/manifest.rexx" create docs "$build/demo-manifest.txt"
cat "$build/demo-manifest.txt"
printf 'line three\n' >> docs/notes.txt
run "$examples/manifest.rexx" verify docs "$build/demo-manifest.txt"
echo
echo "== compare_trees.rexx docs backup"
run "$examples/compare_trees.rexx" docs backup
