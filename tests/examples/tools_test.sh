#!/usr/bin/env bash
# The example tools on a small tree whose names hold blanks, quotes and
# shell characters: their output, their exit codes, and a clean stderr
# when it is not a terminal.
# usage: tools_test.sh TOOLS_DIR (build/examples; REXX_INTERPRETER names the interpreter)
set -u
examples=$(cd "$1" && pwd)
rexx=${REXX_INTERPRETER:-regina}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect WHAT STATUS EXPECTED_OUTPUT TOOL ARGUMENT...
expect() {
  local what=$1 status=$2 wanted=$3; shift 3
  local got=0
  "$rexx" "$@" > out.txt 2> err.txt || got=$?
  if [ "$got" != "$status" ] || [ "$(cat out.txt)" != "$wanted" ]; then
    echo "FAILED: $what: exit $got (wanted $status), output:"; cat out.txt
    echo "-- wanted:"; printf '%s\n' "$wanted"; cat err.txt
    failures=$((failures + 1))
  elif [ "$status" != 2 ] && [ -s err.txt ]; then
    echo "FAILED: $what: wrote to stderr:"; cat -A err.txt
    failures=$((failures + 1))
  fi
}
# expect_problem WHAT STDERR_TEXT TOOL ARGUMENT...: exit 2 and the message.
expect_problem() {
  local what=$1 message=$2; shift 2
  local got=0
  "$rexx" "$@" > out.txt 2> err.txt || got=$?
  if [ "$got" != 2 ] || ! grep -qF -- "$message" err.txt; then
    echo "FAILED: $what: exit $got, stderr:"; cat err.txt
    failures=$((failures + 1))
  fi
}

odd="it's \"quoted\" \$(echo x);|&*"
mkdir -p left/"sub dir" right/"sub dir"
printf 'same text\n' > left/"$odd"
printf 'same text\n' > left/"sub dir/copy of it"
printf 'same text\n' > right/"$odd"
printf 'ab\n' > left/" leading blank"
printf 'xy\n' > right/" leading blank"
printf 'one side' > left/only-left
printf 'other side' > right/"only right"
printf '0123456789' > left/"sub dir/ten"
printf '01234567890' > right/"sub dir/ten"
printf 'a\r\nb' > left/crlf
printf 'a\nb\032' > left/marked
printf 'per cent' > left/"100%"
cp left/"100%" right/
printf 'new\nline' > left/"line
break"
: > left/empty
: > left/empty2
ln -s "$odd" left/link

expect "find_duplicates: groups confirmed byte for byte" 1 \
"2 files of 10 bytes:
   left/it's \"quoted\" \$(echo x);|&*
   left/sub dir/copy of it

11 files, 1 group(s) of duplicates, 1 duplicate file(s), 10 bytes could be freed" \
  "$examples/find_duplicates.rexx" left
expect "find_duplicates: no duplicates" 0 \
  "5 files, 0 group(s) of duplicates, 0 duplicate file(s), 0 bytes could be freed" \
  "$examples/find_duplicates.rexx" right

expect "compare_trees: like diff -rq" 1 \
"Files left/ leading blank and right/ leading blank differ
Only in left: crlf
Only in left: empty
Only in left: empty2
Only in left: line
break
Only in left: marked
Only in left: only-left
Only in left: sub dir/copy of it
Files left/sub dir/ten and right/sub dir/ten differ
Only in right: only right" \
  "$examples/compare_trees.rexx" left right
expect "compare_trees: a tree against itself" 0 "" "$examples/compare_trees.rexx" left left
expect "compare_trees: a quoted name with blanks" 0 "" \
  "$examples/compare_trees.rexx" "'left/sub dir'" "left/sub dir"
if "$rexx" -v 2>&1 | grep -q Regina; then
  expect "compare_trees: separate arguments (regina -a)" 1 \
"Only in left/sub dir: copy of it
Files left/sub dir/ten and right/sub dir/ten differ" \
    -a "$examples/compare_trees.rexx" "left/sub dir" "right/sub dir"
fi
expect "compare_trees: usage" 2 "" "$examples/compare_trees.rexx" left
expect_problem "compare_trees: usage line" "usage: compare_trees.rexx TREE1 TREE2" \
  "$examples/compare_trees.rexx"
expect_problem "compare_trees: no such tree" "not a folder: nowhere" \
  "$examples/compare_trees.rexx" left nowhere

expect "manifest create" 0 "" "$examples/manifest.rexx" create left "list of left.txt"
wanted_manifest="# zantolix manifest: CRC-32 size name, one line a file
014A983E 3  leading blank
5C4E0C5F 8 100%25
EF0790FB 4 crlf
00000000 0 empty
00000000 0 empty2
D1EE3D2E 10 it's \"quoted\" \$(echo x);|&*
D50A4090 8 line%0Abreak
EF0790FB 4 marked
2C5D2F82 8 only-left
D1EE3D2E 10 sub dir/copy of it
A684C7C6 10 sub dir/ten"
if [ "$(cat "list of left.txt")" != "$wanted_manifest" ]; then
  echo "FAILED: manifest create wrote:"; cat "list of left.txt"
  failures=$((failures + 1))
fi
expect "manifest verify: unchanged" 0 "" "$examples/manifest.rexx" verify left "list of left.txt"
printf 'changed\n' > left/"$odd"
rm left/only-left
printf 'new' > left/"new file "
expect "manifest verify: changed, new and missing" 1 \
"changed: it's \"quoted\" \$(echo x);|&*
new: new file%20
missing: only-left" \
  "$examples/manifest.rexx" verify left "list of left.txt"
expect "manifest: a manifest inside the tree leaves itself out" 0 "" \
  "$examples/manifest.rexx" create right right/manifest.txt
expect "manifest: verify it there" 0 "" "$examples/manifest.rexx" verify right right/manifest.txt
printf 'not a manifest\n' > bad.txt
expect_problem "manifest: a line that is not one" "bad.txt line 1" \
  "$examples/manifest.rexx" verify left bad.txt
expect_problem "manifest: usage line" "usage: manifest.rexx create|verify TREE FILE" \
  "$examples/manifest.rexx" check left bad.txt

# A path longer than the library accepts cannot be read: a problem, exit 2.
deep=deep/$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..150})
mkdir -p "$(dirname "$deep")"
printf 'twin' > "$deep"
printf 'twin' > deep/short
expect_problem "find_duplicates: a file that cannot be read" "cannot read" \
  "$examples/find_duplicates.rexx" deep
expect_problem "manifest: a file that cannot be read" "cannot read" \
  "$examples/manifest.rexx" create deep deep.txt

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "example tools: all checks passed"
