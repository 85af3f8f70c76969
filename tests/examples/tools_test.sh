#!/usr/bin/env bash
# The example tools on a small tree whose names hold blanks, quotes and
# shell characters: their output, their exit codes, and a clean stderr
# when it is not a terminal.
# usage: tools_test.sh TOOLS_DIR (build/examples; REXX_INTERPRETER names the interpreter)
set -u
examples=$(cd "$1" && pwd)
manuals=$(cd "$(dirname "$0")/../../doc/man1" 2>/dev/null && pwd)
rexx=${REXX_INTERPRETER:-regina}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The checks that nothing is left look for names holding the tool's PID
# made since this test began: another run's leftovers in /tmp may hold the
# same PID (PIDs wrap at 32768).
: > "$work/began"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
is_regina=; "$rexx" -v 2>&1 | grep -q Regina && is_regina=yes
# The tools run as their first line starts them: under Regina with -a, which
# passes each argument as a word of its own (ooRexx keeps the words itself).
as_words=(); [ -n "$is_regina" ] && as_words=(-a)
as_user=()   # the checks of unreadable folders run as another user when run as root
# Under AddressSanitizer regina runs with the runtime preloaded, which the
# commands it starts do not get: a worker, regina itself, cannot load the
# instrumented library there. The workers' part is REXX, tested in the plain
# build under both hosts.
jobs_checks=
case $rexx in
  *regina_with_asan.sh) echo "skipped the -j checks: workers cannot load the AddressSanitizer build" ;;
  *) jobs_checks=1 ;;
esac

# expect WHAT STATUS EXPECTED_OUTPUT TOOL ARGUMENT...
expect() {
  local what=$1 status=$2 wanted=$3; shift 3
  local got=0
  "${as_user[@]}" timeout -s KILL 300 "$rexx" "${as_words[@]}" "$@" > out.txt 2> err.txt || got=$?
  if [ "$got" != "$status" ] || [ "$(cat out.txt)" != "$wanted" ]; then
    fail "$what: exit $got (wanted $status), output:"; cat out.txt
    echo "-- wanted:"; printf '%s\n' "$wanted"; cat err.txt
  elif [ "$status" != 2 ] && [ -s err.txt ]; then
    fail "$what: wrote to stderr:"; cat -A err.txt
  fi
}
# expect_problem WHAT STDERR_TEXT TOOL ARGUMENT...: exit 2 and the message.
expect_problem() {
  local what=$1 message=$2; shift 2
  local got=0
  "${as_user[@]}" timeout -s KILL 300 "$rexx" "${as_words[@]}" "$@" > out.txt 2> err.txt || got=$?
  if [ "$got" != 2 ] || ! grep -qF -- "$message" err.txt; then
    fail "$what: exit $got, stderr:"; cat err.txt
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

expect "compare_trees: like diff -rq --no-dereference" 1 \
  "$(diff -rq --no-dereference left right)" "$examples/compare_trees.rexx" left right
expect "compare_trees: a tree against itself" 0 "" "$examples/compare_trees.rexx" left left
expect "compare_trees: names with blanks" 1 \
"Only in left/sub dir: copy of it
Files left/sub dir/ten and right/sub dir/ten differ" \
  "$examples/compare_trees.rexx" "left/sub dir" "right/sub dir"
cp -a right 'right*?'
expect "compare_trees: a tree named with * and ?" 0 "" "$examples/compare_trees.rexx" right 'right*?'
rm -rf 'right*?'
expect "compare_trees: usage" 2 "" "$examples/compare_trees.rexx" left
expect_problem "compare_trees: usage line" "Usage: zantolix-compare-trees [OPTION]... TREE1 TREE2" \
  "$examples/compare_trees.rexx"
expect_problem "compare_trees: no such tree" "cannot list 'nowhere': No such file or directory" \
  "$examples/compare_trees.rexx" left nowhere
# Regina's listing goes through a temporary file: without a folder for it,
# the tool says so and stops. ooRexx's needs none.
if [ -n "$is_regina" ]; then
  TMPDIR=$work/nowhere expect_problem "compare_trees: no temporary folder" \
    "cannot list 'left': cannot make a temporary file in '$work/nowhere': No such file or directory" \
    "$examples/compare_trees.rexx" left right
else
  TMPDIR=$work/nowhere expect "compare_trees: no temporary folder" 1 "$(diff -rq --no-dereference left right)" \
    "$examples/compare_trees.rexx" left right
fi
# A listing cut short (here tr, as on a full disk) fails the run, under
# both hosts: no manifest of part of the tree.
mkdir -p failing
printf '#!/bin/sh\necho "tr: write error: No space left on device" >&2\nexit 1\n' > failing/tr
chmod +x failing/tr
PATH="$work/failing:$PATH" expect_problem "manifest create: a listing cut short" \
  "cannot list 'left': No space left on device" "$examples/manifest.rexx" create left cut.txt
[ ! -e cut.txt ] || fail "manifest create: a listing cut short wrote cut.txt"
PATH="$work/failing:$PATH" expect_problem "compare_trees: a listing cut short" \
  "cannot list 'left': No space left on device" "$examples/compare_trees.rexx" left right
# The second tree is listed at the same time as the first: its failure is
# its own.
# shellcheck disable=SC2016  # the script's own $PWD
printf '#!/bin/sh\ncase $PWD in */right) echo "tr: write error: No space left on device" >&2; exit 1;; esac\nexec /usr/bin/tr "$@"\n' > failing/tr
PATH="$work/failing:$PATH" expect_problem "compare_trees: the second tree's listing cut short" \
  "cannot list 'right': No space left on device" "$examples/compare_trees.rexx" left right
if grep -q "'left'" err.txt; then fail "compare_trees: the second tree's listing failed, the first named:"; cat err.txt; fi
rm -rf failing
# Regina's listing file lies in a tree that holds TMPDIR: it is no part of it.
# (ooRexx puts files of its own there.)
if [ -n "$is_regina" ]; then
  mkdir -p inner/tmp; printf 'a' > inner/a
  TMPDIR=$work/inner/tmp expect "find_duplicates: TMPDIR inside the tree" 0 \
    "1 files, 0 group(s) of duplicates, 0 duplicate file(s), 0 bytes could be freed" \
    "$examples/find_duplicates.rexx" inner
  rm -rf inner
fi

expect "manifest create" 0 "" "$examples/manifest.rexx" create left "list of left.txt"
wanted_manifest="# zantolix manifest: text-mode CRC-32, size in bytes, name with %XX escapes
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
  fail "manifest create wrote:"; cat "list of left.txt"
fi
expect "manifest verify: unchanged" 0 "" "$examples/manifest.rexx" verify left "list of left.txt"
# An empty line ends no read early, nor does a last line without its newline.
awk '{ print; print "" }' "list of left.txt" | head -c -2 > spaced.txt
expect "manifest verify: empty lines, no final newline" 0 "" "$examples/manifest.rexx" verify left spaced.txt
# Lines in any order count, a name recorded twice counts as its last line,
# and a CRC-32 may be in small letters: reversed with the wrong line first,
# in order with the wrong line just after the right one, and last.
grep -v '^#' "list of left.txt" | sed 's/^EF0790FB 4 marked$/ef0790fb 4 marked/' > lines.txt
{ echo "00000000 4 marked"; tac lines.txt; } > reversed.txt
sed 's/^ef0790fb 4 marked$/&\n00000000 4 marked/' lines.txt > twice.txt
{ cat lines.txt; echo "00000000 4 marked"; } > last.txt
expect "manifest verify: lines out of order, the right one last" 0 "" "$examples/manifest.rexx" verify left reversed.txt
for manifest in twice.txt last.txt; do
  expect "manifest verify: a name recorded twice, the wrong line last ($manifest)" 1 "changed: marked" \
    "$examples/manifest.rexx" verify left $manifest
done
printf 'changed\n' > left/"$odd"
rm left/only-left
printf 'new' > left/"new%file"
expect "manifest verify: changed, new and missing" 1 \
"changed: it's \"quoted\" \$(echo x);|&*
new: new%25file
missing: only-left" \
  "$examples/manifest.rexx" verify left "list of left.txt"
# A manifest from a pipe reads whole (ooRexx's probes of a stream take bytes
# from a pipe: it reads a copy, which goes at the end).
expect "manifest verify: FILE a pipe" 1 \
"changed: it's \"quoted\" \$(echo x);|&*
new: new%25file
missing: only-left" \
  "$examples/manifest.rexx" verify left <(cat "list of left.txt")
while IFS= read -r copy; do
  pid=${copy##*/zantolix-manifest.}
  # The copy of a run still going (another test's) is not left behind.
  [ -d "/proc/${pid%%.*}" ] || [ ! -e "$copy" ] || fail "manifest verify: FILE a pipe left $copy"
done < <(find "${TMPDIR:-/tmp}/" -maxdepth 1 -name 'zantolix-manifest.*' -newer began)
expect "manifest: a manifest inside the tree leaves itself out" 0 "" \
  "$examples/manifest.rexx" create right right/manifest.txt
expect "manifest: verify it there" 0 "" "$examples/manifest.rexx" verify right right/manifest.txt
# Not a line of a manifest: words of another kind, or a name holding a NUL,
# which no file's name holds (it would cut the name short where the lines
# are sorted).
for line in 'not a manifest' 'EF0790FB 4 marked%00x'; do
  printf '%s\n' "$line" > bad.txt
  expect_problem "manifest: a line that is not one ($line)" "'bad.txt' line 1 is not CRC-32, size and name" \
    "$examples/manifest.rexx" verify left bad.txt
done
expect_problem "manifest: usage line" "ACTION must be create or verify" \
  "$examples/manifest.rexx" check left bad.txt

cp "list of left.txt" kept.txt
expect_problem "manifest create: a wrong tree leaves the old manifest" "cannot list 'lefty': No such file or directory" \
  "$examples/manifest.rexx" create lefty "list of left.txt"
cmp -s kept.txt "list of left.txt" || fail "manifest create emptied the old manifest"

# A path longer than the library accepts cannot be read: a problem, exit 2,
# that names the reason.
deep=deep/$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..150})
mkdir -p "$(dirname "$deep")"
printf 'twin' > "$deep"
printf 'twin' > deep/short
expect_problem "find_duplicates: a name too long to read" "cannot read '$deep': its full name is" \
  "$examples/find_duplicates.rexx" deep
expect_problem "manifest: a name too long to read" "cannot read '$deep': its full name is" \
  "$examples/manifest.rexx" create deep deep.txt

# The library drops white space at the end of a name when it opens the
# file, so "x " would be read as x: such a file is a problem, never checked.
mkdir -p blank/in blank/out
printf 'AAA' > blank/in/x; printf 'BBB' > blank/in/"x "; printf 'AAA' > blank/in/y
printf 'AAA' > blank/out/x; printf 'CCC' > blank/out/"x "; printf 'AAA' > blank/out/y
for ending in ' ' $'\t' $'\r'; do
  printf 'AAA' > blank/in/"y$ending"
  expect "find_duplicates: a name ending in white space ($(printf %q "$ending"))" 2 \
"2 files of 3 bytes:
   blank/in/x
   blank/in/y

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 3 bytes could be freed" \
    "$examples/find_duplicates.rexx" blank/in
  grep -qF "'blank/in/x ': cannot be checked: the name ends in white space" err.txt \
    || { fail "no problem reported for blank/in/x:"; cat err.txt; }
  rm blank/in/"y$ending"
done
expect "compare_trees: a name ending in white space" 2 "" \
  "$examples/compare_trees.rexx" blank/in blank/out
expect "manifest create: a name ending in white space" 2 "" \
  "$examples/manifest.rexx" create blank/in blank.txt
if [ "$(grep -c . blank.txt)" != 4 ] || ! grep -qx 'unchecked 3 x%20' blank.txt; then
  fail "blank.txt:"; cat blank.txt
fi
expect "manifest verify: a name ending in white space" 2 "unchecked: x%20" \
  "$examples/manifest.rexx" verify blank/in blank.txt
expect_problem "compare: a name ending in white space" "cannot be checked" \
  "$examples/compare.rexx" "blank/in/x " blank/out/x

# Each message names the file, in '...' (in "..." when the name holds a '
# and no "), and the reason, in the system's words where it has them.
mkdir -p messages/folder && printf 'x' > messages/file
expect_problem "compare: a folder" "cannot open 'messages/folder': Is a directory" \
  "$examples/compare.rexx" messages/folder messages/file
expect_problem "compare: a name below a file" "cannot open 'messages/file/x': Not a directory" \
  "$examples/compare.rexx" messages/file messages/file/x
expect_problem "compare: a name that holds a '" "cannot open \"messages/it's\": No such file or directory" \
  "$examples/compare.rexx" messages/file "messages/it's"
expect_problem "find_duplicates: a file for a tree" "cannot list 'messages/file': Not a directory" \
  "$examples/find_duplicates.rexx" messages/file
expect_problem "manifest create: FILE in no folder" "cannot write 'nowhere/m.txt': No such file or directory" \
  "$examples/manifest.rexx" create messages nowhere/m.txt
expect_problem "manifest create: FILE a folder" "cannot write 'messages/folder': Is a directory" \
  "$examples/manifest.rexx" create messages messages/folder
# A FILE that is no plain file: a symbolic link is written through and
# stays a link, a FIFO, a device and the tool's own standard output are
# written into (the manifest once made), and none is replaced by a file.
# The names are the test's own, or under /proc, so that a tool that
# replaced them could not replace the system's /dev/stdout or /dev/full.
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" create messages plain.txt > /dev/null 2>&1
mkdir -p targets && printf 'old' > targets/real.txt && mkfifo targets/fifo
ln -s real.txt targets/link; ln -s new.txt targets/dangling; ln -s ../nowhere/m.txt targets/nowhere
ln -s loop/m.txt targets/loop; ln -s /dev/full targets/full
for target in link dangling fifo; do
  got=0
  [ $target = fifo ] && { timeout 60 cat targets/fifo > fifo.txt & reader=$!; }
  "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create messages targets/$target > out.txt 2>&1 || got=$?
  [ $target = fifo ] && wait "$reader"
  written=targets/$target; [ $target = link ] && written=targets/real.txt
  [ $target = dangling ] && written=targets/new.txt; [ $target = fifo ] && written=fifo.txt
  if [ $got != 0 ] || ! cmp -s plain.txt "$written" || { [ $target = fifo ] && [ ! -p targets/fifo ]; } \
     || { [ $target != fifo ] && [ ! -L targets/$target ]; }; then
    fail "manifest create into a $target: exit $got, $(ls -l targets/$target)"; cat out.txt
  fi
done
# A link into no folder, and one that names a file below itself (which
# readlink -f never ends on).
for row in "nowhere:No such file or directory" "loop:Too many levels of symbolic links"; do
  expect_problem "manifest create into a link, $row" "cannot write 'targets/${row%%:*}': ${row#*:}" \
    "$examples/manifest.rexx" create messages "targets/${row%%:*}"
  [ -L "targets/${row%%:*}" ] || fail "manifest create: the link ${row%%:*} was replaced"
done
expect "manifest create into stdout, a file" 0 "$(cat plain.txt)" "$examples/manifest.rexx" create messages /dev/fd/1
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" create messages /proc/self/fd/1 2> err.txt | cat > piped.txt
cmp -s plain.txt piped.txt || { fail "manifest create into stdout, a pipe:"; cat piped.txt err.txt; }
expect_problem "manifest create into a full device" "cannot write 'targets/full': No space left on device" \
  "$examples/manifest.rexx" create messages targets/full
left=(targets/* targets/.*[!.]*)
[ "${left[*]}" = "targets/dangling targets/fifo targets/full targets/link targets/loop targets/new.txt targets/nowhere targets/real.txt targets/.*[!.]*" ] \
  || fail "manifest create into links and a FIFO left: ${left[*]}"
rm -rf targets plain.txt piped.txt fifo.txt
expect_problem "manifest verify: no FILE" "cannot read 'nothing.txt': No such file or directory" \
  "$examples/manifest.rexx" verify messages nothing.txt
expect_problem "manifest verify: FILE a folder" "cannot read 'messages/folder': Is a directory" \
  "$examples/manifest.rexx" verify messages messages/folder
# A read that fails once the file opened: the system's reason, as cmp gives it.
if head -c 1 /proc/self/mem 2>&1 | grep -q 'Input/output error$'; then
  expect_problem "compare: a read error" "cannot read '/proc/self/mem': Input/output error" \
    "$examples/compare.rexx" /proc/self/mem messages/file
else
  echo "skipped the check of a read error: /proc/self/mem reads here"
fi
# A full disk: create says so and leaves no FILE (ooRexx tells of a failed
# write only when the stream is flushed). A small tmpfs of its own, filled
# first, in a user and mount namespace.
if unshare -rm true 2>/dev/null; then
  mkdir -p full; got=0
  # shellcheck disable=SC2016 # the inner shell expands them
  unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs full || exit 9; cat /dev/zero > full/fill 2>/dev/null
    "$0" "$@"; status=$?; ls -A full > full.txt; exit $status' \
    "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create left full/m.txt > out.txt 2> err.txt || got=$?
  if [ $got != 2 ] || [ "$(cat full.txt)" != fill ] \
     || ! grep -qxF "zantolix-manifest: cannot write 'full/m.txt': No space left on device" err.txt; then
    fail "manifest create on a full disk: exit $got, left $(cat full.txt)"; cat err.txt
  fi
else
  echo "skipped the check of a full disk: no user namespace for a tmpfs of its own"
fi

# compare.rexx: full names.
long="a name longer than twenty-four characters"
printf 'AAA' > "$long"
expect "compare: identical" 0 "Files $long and blank/in/x are identical" \
  "$examples/compare.rexx" "$long" blank/in/x
expect "compare: different" 1 "Files left/crlf and $long differ" \
  "$examples/compare.rexx" left/crlf "$long"
expect_problem "compare: cannot open, and why" "cannot open 'nothing here': No such file or directory" \
  "$examples/compare.rexx" blank/in/x "nothing here"
expect_problem "compare: the first file cannot be opened" "cannot open 'nothing': No such file or directory" \
  "$examples/compare.rexx" nothing blank/in/x
expect_problem "compare: usage" "zantolix-compare: missing operand" "$examples/compare.rexx" blank/in/x

# Tree names: empty, a leading quote, white space at the end, a leading
# comma, each taken as it stands.
expect_problem "find_duplicates: an empty tree name" "TREE is empty" \
  "$examples/find_duplicates.rexx" ""
expect_problem "compare_trees: an empty tree name" "TREE2 is empty" \
  "$examples/compare_trees.rexx" left ""
mkdir "'q" "tb " ",c"
for tree in "'q" "tb " ",c"; do printf 'AAA' > "$tree/one"; printf 'AAA' > "$tree/two"; done
expect "find_duplicates: a tree name with a leading comma" 1 \
"2 files of 3 bytes:
   ./,c/one
   ./,c/two

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 3 bytes could be freed" \
  "$examples/find_duplicates.rexx" ,c
for tree in "'q" "tb "; do
  expect "find_duplicates: the tree name $(printf %q "$tree") as it stands" 1 \
"2 files of 3 bytes:
   $tree/one
   $tree/two

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 3 bytes could be freed" \
    "$examples/find_duplicates.rexx" "$tree"
done
expect_problem "find_duplicates: the name tried, quoted" "cannot list 'tb  ': No such file or directory" \
  "$examples/find_duplicates.rexx" "tb  "

# Names of one file are not duplicates of one another, under both hosts.
mkdir links
head -c 1000 /dev/zero > links/a
ln links/a links/b
expect "find_duplicates: hard links alone" 0 \
"2 files, 0 group(s) of duplicates, 0 duplicate file(s), 0 bytes could be freed
1 name(s) left out: hard links of a file listed under another name" \
  "$examples/find_duplicates.rexx" links
cp links/a links/c
expect "find_duplicates: hard links and a copy" 1 \
"2 files of 1000 bytes:
   links/a
   links/c

3 files, 1 group(s) of duplicates, 1 duplicate file(s), 1000 bytes could be freed
1 name(s) left out: hard links of a file listed under another name" \
  "$examples/find_duplicates.rexx" links
# A tree named again, under another spelling or inside another named tree,
# adds no names: no file is taken for a copy of itself.
mkdir links/sub; printf 'one' > links/sub/e
expect "find_duplicates: trees named twice, or inside another" 1 \
"2 files of 1000 bytes:
   ./links/a
   ./links/c

4 files, 1 group(s) of duplicates, 1 duplicate file(s), 1000 bytes could be freed
1 name(s) left out: hard links of a file listed under another name" \
  "$examples/find_duplicates.rexx" links/sub ./links/ links

# A tree named - or found in $CDPATH as well is the folder here: cd takes -
# for $OLDPWD and looks a bare name up in $CDPATH first.
mkdir -p -- - elsewhere/- elsewhere/links/sub
printf 'x' > elsewhere/-/a; printf 'x' > elsewhere/-/b; printf 'x' > elsewhere/links/sub/other
printf 'once' > ./-/f
export OLDPWD="$work/elsewhere/-" CDPATH="$work/elsewhere"
expect "find_duplicates: a tree named -, with OLDPWD set" 0 \
"1 files, 0 group(s) of duplicates, 0 duplicate file(s), 0 bytes could be freed" \
  "$examples/find_duplicates.rexx" --quiet -- -
expect "manifest create: a tree found in CDPATH too" 0 "" "$examples/manifest.rexx" create links/sub cdpath.txt
grep -v '^#' cdpath.txt | grep -q ' e$' || { fail "manifest create listed another links/sub:"; cat cdpath.txt; }
unset CDPATH; export OLDPWD="$work"

# A folder that cannot be listed is a problem, and nothing below it counts
# as missing or as on one side only. Root reads any folder, so as root these
# checks run as nobody (setpriv), and without setpriv they are skipped.
if [ "$(id -u)" -ne 0 ]; then
  unreadable=yes
elif command -v setpriv > /dev/null && setpriv --reuid 65534 --regid 65534 --clear-groups true 2>/dev/null; then
  unreadable=yes
  # nobody may not be able to read the checkout (a folder of mode 0700, as
  # /root is): what it runs is copied to where it can.
  for_nobody=$work/for_nobody
  mkdir -p "$for_nobody/examples" "$for_nobody/lib"
  cp "$examples"/*.rexx "$for_nobody/examples/"
  for dir in ${LD_LIBRARY_PATH//:/ }; do
    [ -e "$dir/libzantolix.so" ] && cp -a "$dir"/libzantolix.so* "$for_nobody/lib/"
  done
  nobody_env=(LD_LIBRARY_PATH="$for_nobody/lib")
  if [ -f "$rexx" ] && ! grep -q '^.ELF' <(head -c 4 "$rexx"); then
    cp "$rexx" "$for_nobody/rexx"
    rexx_kept=$rexx
    rexx=$for_nobody/rexx
  elif [ -z "$is_regina" ] && [ -d "${rexx%/*}/../lib" ]; then
    # ooRexx finds its libraries beside its bin folder; the rxapi daemon
    # it starts for nobody is stopped below.
    mkdir "$for_nobody/oorexx"
    cp -a "${rexx%/*}" "$for_nobody/oorexx/bin"; cp -a "${rexx%/*}/../lib" "$for_nobody/oorexx/lib"
    rxapi_before=$(pgrep -u 65534 -x rxapi || true)
    rexx_kept=$rexx
    rexx=$for_nobody/oorexx/bin/rexx
  fi
  if [ -n "${ZANTOLIX_PRELOAD_CLEANER:-}" ]; then
    cp "$ZANTOLIX_PRELOAD_CLEANER" "$for_nobody/lib/preload_cleaner.so"
    nobody_env+=(ZANTOLIX_PRELOAD_CLEANER="$for_nobody/lib/preload_cleaner.so")
  fi
  chmod -R a+rX "$for_nobody"
  examples_kept=$examples
  examples=$for_nobody/examples
  as_user=(setpriv --reuid 65534 --regid 65534 --clear-groups env "${nobody_env[@]}")
else
  unreadable=
  echo "skipped the unreadable folder checks: running as root without setpriv"
fi
if [ -n "$unreadable" ]; then
  for tree in locked open; do
    mkdir -p $tree/"no access/deeper" $tree/"no search" $tree/ok
    printf 'AAA' > $tree/"no access/f"; printf 'AAA' > $tree/"no access/deeper/g"
    printf 'AAA' > $tree/"no search/f"; printf 'BBB' > $tree/ok/g
  done
  chmod 755 "$work"; chmod -R a+rwX locked open
  "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create open open.txt > /dev/null 2>&1
  chmod 000 locked/"no access"; chmod 600 locked/"no search"
  expect "find_duplicates: folders that cannot be listed" 2 \
    "1 files, 0 group(s) of duplicates, 0 duplicate file(s), 0 bytes could be freed" \
    "$examples/find_duplicates.rexx" locked
  for message in "cannot list 'locked/no access': Permission denied" \
                 "cannot list 'locked/no search': Permission denied"; do
    grep -qF "$message" err.txt || { fail "no $message:"; cat err.txt; }
  done
  # With one tree the listing goes to awk, not through the tool, with
  # workers and without: what it could not list, and a name it cannot
  # check, are told as list_tree tells them, and alike with -j 3.
  mkdir -p wide/"no access" wide/"no search"; printf 'AAA' > wide/"no access/f"; printf 'x' > wide/"trailing "
  for i in $(seq 1 130); do printf 'copy %s' $((i % 3)) > "wide/f$i"; done
  chmod -R a+rwX wide; chmod 000 wide/"no access"; chmod 600 wide/"no search"
  for jobs in 1 ${jobs_checks:+3}; do
    got=0; "${as_user[@]}" "$rexx" "${as_words[@]}" "$examples/find_duplicates.rexx" -j "$jobs" wide \
      > "wide.$jobs.out" 2> "wide.$jobs.err" || got=$?
    [ $got = 2 ] || fail "find_duplicates -j $jobs, what cannot be listed or checked: exit $got"
  done
  grep -qx '130 files, 3 group(s) of duplicates, 127 duplicate file(s), 762 bytes could be freed' wide.1.out \
    || { fail "find_duplicates -j 1, what cannot be listed or checked:"; tail -3 wide.1.out; }
  for message in "cannot list 'wide/no access': Permission denied" "cannot list 'wide/no search': Permission denied" \
                 "'wide/trailing ': cannot be checked: the name ends in white space"; do
    grep -qF "$message" wide.1.err || { fail "find_duplicates -j 1: no $message:"; cat wide.1.err; }
  done
  if [ -n "$jobs_checks" ] && { ! cmp -s wide.1.out wide.3.out || ! cmp -s wide.1.err wide.3.err; }; then
    fail "find_duplicates -j 3, what cannot be listed or checked: not as with -j 1"; diff wide.1.out wide.3.out | head
    diff wide.1.err wide.3.err
  fi
  chmod 755 wide/*
  expect "compare_trees: a folder that cannot be listed" 2 "" \
    "$examples/compare_trees.rexx" locked open
  expect "compare_trees: a folder that cannot be listed, second" 2 "" \
    "$examples/compare_trees.rexx" open locked
  expect "manifest verify: a folder that cannot be listed" 2 "" \
    "$examples/manifest.rexx" verify locked open.txt
  # What create could not list or read is recorded as such, and verify of
  # the unchanged tree reports it so, never as new.
  mkdir -m 777 incomplete
  printf 'CCC' > locked/ok/unread; chmod 000 locked/ok/unread
  expect "manifest create: what cannot be listed or read" 2 "" \
    "$examples/manifest.rexx" create locked incomplete/m.txt
  for line in 'unlisted - no access' 'unlisted - no search' 'unreadable 3 ok/unread'; do
    grep -qxF "$line" incomplete/m.txt || { fail "no \"$line\" in the manifest:"; cat incomplete/m.txt; }
  done
  expect "manifest verify: what create could not list or read" 2 \
    "unreadable: ok/unread
unlisted: no access
unlisted: no search" "$examples/manifest.rexx" verify locked incomplete/m.txt
  chmod 644 locked/ok/unread; chmod 755 locked/*
  expect "manifest verify: what create could not list, now listed" 1 \
    "unreadable: ok/unread
unlisted: no access
unlisted: no search" "$examples/manifest.rexx" verify locked incomplete/m.txt
  rm locked/ok/unread
  chmod 000 locked
  expect_problem "find_duplicates: a tree that cannot be listed" "cannot list 'locked': Permission denied" \
    "$examples/find_duplicates.rexx" locked
  chmod 755 locked; chmod 755 locked/*
  printf 'AAA' > locked/secret; chmod 000 locked/secret
  expect_problem "compare: a file that cannot be read" "cannot open 'locked/secret': Permission denied" \
    "$examples/compare.rexx" locked/secret locked/ok/g
  as_user=()
  examples=${examples_kept:-$examples}
  rexx=${rexx_kept:-$rexx}
  if [ -z "$is_regina" ]; then
    for daemon in $(pgrep -u 65534 -x rxapi); do
      grep -qx "$daemon" <<< "${rxapi_before:-}" || kill "$daemon"
    done
  fi
fi


# The conventions every tool keeps: --help on stdout within 80 columns,
# --version, unknown options and missing operands on stderr with exit 2,
# and -- before an operand that begins with -.
for tool in find_duplicates manifest compare_trees compare; do
  command=zantolix-${tool//_/-}
  got=0; "$rexx" "${as_words[@]}" "$examples/$tool.rexx" --help > out.txt 2> err.txt || got=$?
  if [ $got != 0 ] || [ -s err.txt ] || ! grep -q "^Usage: $command " out.txt \
     || ! grep -q "^Exit status: 0 " out.txt || ! grep -qi "symbolic links" out.txt \
     || [ "$(awk 'length > 80' out.txt)" != "" ]; then
    fail "$tool --help: exit $got:"; cat out.txt err.txt
  fi
  got=0; "$rexx" "${as_words[@]}" "$examples/$tool.rexx" --version > out.txt 2> err.txt || got=$?
  if [ $got != 0 ] || ! grep -qxE "$command [0-9]+\.[0-9]+\.[0-9]+" out.txt || [ "$(wc -l < out.txt)" != 1 ]; then
    fail "$tool --version: exit $got:"; cat out.txt err.txt
  fi
  expect_problem "$tool: an unknown option" "$command: unknown option '--frobnicate'" \
    "$examples/$tool.rexx" --frobnicate a b c
  # Run as a command, through its first line.
  [ "$(head -1 "$examples/$tool.rexx")" = '#!/usr/bin/regina -a' ] || fail "$tool: its first line"
  if [ "${rexx##*/}" = regina ] && [ -x /usr/bin/regina ] \
     && [ "$("$examples/$tool.rexx" --version 2>&1)" != "$("$rexx" "${as_words[@]}" "$examples/$tool.rexx" --version)" ]; then
    fail "$tool run as a command"
  fi
  # Its manual page: clean to man, and the options and exit codes of --help.
  page=$manuals/$command.1
  if [ -d "$manuals" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > page.txt)
    "$rexx" "${as_words[@]}" "$examples/$tool.rexx" --help > help.txt
    for word in "-0," --null --jobs --help --version "0 " "1 " "2 "; do
      grep -q -- "$word" help.txt && ! grep -q -- "$word" page.txt && warnings+=" no \"$word\" in the page"
    done
    [ -z "$warnings" ] || fail "$page: $warnings"
  fi
  [ -s out.txt ] && fail "$tool: a usage error wrote to stdout"
done
# A library that cannot be loaded is a problem, on both hosts (ooRexx
# registers a function without loading it).
if ! /sbin/ldconfig -p 2>/dev/null | grep -q libzantolix; then
  got=0
  env LD_LIBRARY_PATH=/nonexistent "$rexx" "${as_words[@]}" "$examples/compare.rexx" left/crlf left/crlf > out.txt 2> err.txt || got=$?
  if [ $got != 2 ] || ! grep -qF "zantolix-compare: cannot load ZANTOLIXFILECOMPARE from libzantolix.so: the loader finds none that loads (see LD_LIBRARY_PATH and ldconfig)" err.txt; then
    fail "a library that cannot be loaded: exit $got"; cat out.txt err.txt
  fi
fi
mkdir -p ./-dash && printf 'AAA' > ./-dash/one && printf 'AAA' > ./-dash/two
expect "find_duplicates: -- before a tree that begins with -" 1 \
"2 files of 3 bytes:
   -dash/one
   -dash/two

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 3 bytes could be freed" \
  "$examples/find_duplicates.rexx" -- -dash
expect "compare: -- before names that begin with -" 0 "Files -dash/one and -dash/two are identical" \
  "$examples/compare.rexx" -- -dash/one -dash/two

# Operands are the shell's words, whatever they hold: blanks, quotes, a
# leading - after --. Options come anywhere before --, and one operand too
# many or too few is a usage error.
mkdir words && cd words || exit 1
mkdir -- "a b" "it's \"q\"" -d
for tree in "a b" "it's \"q\"" -d; do printf 'same' > "$tree/f g"; done
cp "it's \"q\"/f g" "it's \"q\"/f g 2"
expect "compare: blanks and quotes" 0 "Files a b/f g and it's \"q\"/f g are identical" \
  "$examples/compare.rexx" "a b/f g" "it's \"q\"/f g"
expect "compare: an option between the names, a leading - after --" 0 \
  "Files a b/f g and -d/f g are identical" "$examples/compare.rexx" "a b/f g" --quiet -- "-d/f g"
expect "compare_trees: blanks, quotes, a leading - after --" 1 "Only in it's \"q\": f g 2" \
  "$examples/compare_trees.rexx" --quiet "it's \"q\"" -- -d
expect "find_duplicates: quotes, an option after the tree" 1 \
"2 files of 4 bytes:
   it's \"q\"/f g
   it's \"q\"/f g 2

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 4 bytes could be freed" \
  "$examples/find_duplicates.rexx" "it's \"q\"" --quiet
expect "find_duplicates: --help after -- is a tree's name" 2 "" "$examples/find_duplicates.rexx" -- --help
expect "manifest create: blanks, a leading - after --" 0 "" \
  "$examples/manifest.rexx" create --quiet -- "a b" "-m n.txt"
printf 'other' > "a b/f g"
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" verify -0 -- "a b" "-m n.txt" > out.bin 2> err.txt
printf 'changed: f g\0' | cmp -s - out.bin || { fail "manifest verify -0 after the action:"; od -c out.bin; cat err.txt; }
# -x PATTERN / --exclude=PATTERN: a name whose last part matches is left
# out, and a folder with all below it.
mkdir -p xt/a/.git xt/b/node xt/c
for f in xt/a/.git/x xt/b/node/y xt/c/z xt/c/z.o; do printf 'same' > "$f"; done
expect "find_duplicates -x" 1 \
"2 files of 4 bytes:
   xt/b/node/y
   xt/c/z

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 4 bytes could be freed" \
  "$examples/find_duplicates.rexx" -x .git --exclude='*.o' xt
expect "manifest create -x" 0 "" "$examples/manifest.rexx" --exclude=.git create xt -x '[n]ode' xt.txt
[ "$(grep -vc '^#' xt.txt)" = 2 ] || { fail "xt.txt:"; cat xt.txt; }
expect "manifest verify -x" 0 "" "$examples/manifest.rexx" verify -x .git -x node xt xt.txt
expect "manifest verify without -x" 1 "new: a/.git/x
new: b/node/y" "$examples/manifest.rexx" verify xt xt.txt
expect_problem "-x without a pattern" "option '-x' needs a pattern" "$examples/compare_trees.rexx" xt xt -x

# find_duplicates takes one tree or more; the others a fixed number.
mkdir -- "t one" "-t two"; printf 'dup' > "t one/f"; printf 'dup' > "-t two/f"
expect "find_duplicates: two trees, blanks and a leading - after --" 1 \
"2 files of 3 bytes:
   -t two/f
   t one/f

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 3 bytes could be freed" \
  "$examples/find_duplicates.rexx" --quiet -- "t one" "-t two"
expect_problem "find_duplicates: no tree" "zantolix-find-duplicates: missing operand" \
  "$examples/find_duplicates.rexx" --quiet
for row in "compare a b" "compare_trees a b" "manifest verify a b"; do
  read -ra operands <<< "$row"
  tool=${operands[0]}; operands=("${operands[@]:1}")
  expect_problem "$tool: an operand too many" "zantolix-${tool//_/-}: extra operand 'x y'" \
    "$examples/$tool.rexx" "${operands[@]}" "x y"
  expect_problem "$tool: an operand too few" "zantolix-${tool//_/-}: missing operand" \
    "$examples/$tool.rexx" "${operands[@]:1}"
done
if [ "${rexx##*/}" = regina ] && [ -x /usr/bin/regina ]; then
  got=0; "$examples/compare.rexx" -- "a b/f g" "-d/f g" > out.txt 2>&1 || got=$?
  if [ $got != 1 ] || [ "$(cat out.txt)" != "Files a b/f g and -d/f g differ" ]; then
    fail "compare run as a command, names with blanks: exit $got"; cat out.txt
  fi
fi
# Regina without -a passes the command line as one string: it is split at
# blanks, a quoted name keeps its blanks, the last operand takes the rest of
# the line, and options may follow an operand.
if [ -n "$is_regina" ]; then
  as_words=()
  expect "one string: a quoted name with blanks" 0 "" "$examples/compare_trees.rexx" "'a b'" a b
  expect "one string: the last name takes the rest of the line" 0 "Files -d/f g and it's \"q\"/f g are identical" \
    "$examples/compare.rexx" --quiet -- "'-d/f g'" "it's \"q\"/f g"
  expect "one string: an option after the action" 1 "changed: f g" \
    "$examples/manifest.rexx" verify --quiet "'a b'" -- "-m n.txt"
  as_words=(-a)
fi
cd "$work" || exit 1

# -0: names raw and NUL-ended, a newline in a name kept whole.
mkdir -p nul && printf 'AAA' > nul/"new
line" && printf 'AAA' > nul/plain
"$rexx" "${as_words[@]}" "$examples/find_duplicates.rexx" -0 nul > out.bin 2> err.txt
if [ "$(od -An -c out.bin | tr -s ' ' | tr -d '\n')" != " n u l / n e w \n l i n e \0 n u l / p l a i n \0 \0" ]; then
  fail "find_duplicates -0:"; od -c out.bin
fi
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" create nul nul.txt > /dev/null 2>&1
rm nul/plain
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" --null verify nul nul.txt > out.bin 2> err.txt
if [ "$(od -An -c out.bin | tr -s ' ' | tr -d '\n')" != " m i s s i n g : p l a i n \0" ]; then
  fail "manifest verify -0:"; od -c out.bin
fi

# On a terminal, control characters in names are shown escaped, never raw.
if command -v script > /dev/null; then
  printf 'AAA' > nul/"esc"$'\033'"[31m"
  printf '%s\n' "#!/bin/sh" "exec \"$rexx\" \"$examples/find_duplicates.rexx\" nul" > on_tty.sh
  chmod +x on_tty.sh
  script -qec ./on_tty.sh /dev/null > out.txt 2>&1 < /dev/null
  if grep -q $'\033\\[31m' out.txt || ! grep -qF 'nul/esc\033[31m' out.txt || ! grep -qF 'nul/new\nline' out.txt; then
    fail "names on a terminal:"; cat -A out.txt
  fi
  # And in messages on standard error.
  printf '%s\n' "#!/bin/sh" "LC_ALL=C.UTF-8 exec \"$rexx\" \"$examples/compare.rexx\" left/crlf \"\$NAME\"" > on_tty.sh
  NAME="it's-"$'\351' script -qec ./on_tty.sh /dev/null > out.txt 2>&1 < /dev/null
  grep -qF "zantolix-compare: cannot open \"it's-\\351\": No such file or directory" out.txt \
    || { fail "a message on a terminal:"; cat -A out.txt; }

  # Names as ls -b shows them, in a UTF-8 locale and in C: each byte from
  # 0x80 to 0xFF alone (between ASCII letters) and between two valid
  # characters (e acute), and sequences valid, overlong, surrogate, past
  # U+10FFFF, cut short, or C1 control characters (escaped, as ls does).
  # The valid ones are all printable: ls escapes unassigned characters too,
  # which the tools do not tell from the others.
  if [ "$(LC_ALL=C.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ]; then
    mkdir -p bytes/names bytes/none
    acute=$'\xc3\xa9'
    for code in $(seq 128 255); do
      byte=$(printf '%b' "\\0$(printf %03o "$code")")
      : > "bytes/names/a${byte}z"; : > "bytes/names/$acute$byte$acute"
    done
    for sequence in $'\302\200' $'\302\237' $'\302\240' $'\342\202\254' $'\360\237\230\200' $'\357\277\275' \
                    $'\300\200' $'\340\200\200' $'\340\237\277' $'\355\240\200' $'\355\237\273' \
                    $'\360\220\200\200' $'\360\217\277\277' $'\364\217\277\275' $'\364\220\200\200' \
                    $'\342\202' $'\342\202z'; do
      : > "bytes/names/s$sequence"
    done
    for locale in C.UTF-8 C; do
      (cd bytes/names && LC_ALL=$locale ls -b) | LC_ALL=C sort > bytes/wanted.txt
      # --quiet: on a slow machine the progress line, cleared at the end,
      # would stand before the first name on the terminal.
      printf '%s\n' "#!/bin/sh" "LC_ALL=$locale exec \"$rexx\" \"$examples/compare_trees.rexx\" --quiet bytes/names bytes/none" > on_tty.sh
      script -qec ./on_tty.sh /dev/null < /dev/null | tr -d '\r' | sed -n 's|^Only in bytes/names: ||p' \
        | LC_ALL=C sort > bytes/shown.txt
      if [ "$(wc -l < bytes/wanted.txt)" != 273 ] || ! cmp -s bytes/wanted.txt bytes/shown.txt; then
        fail "names on a terminal in $locale, not as ls -b shows them:"; diff bytes/wanted.txt bytes/shown.txt | head -20
      fi
    done
  else
    echo "skipped the check of names as ls -b shows them: no C.UTF-8 locale"
  fi
fi

# compare_trees against diff -rq --no-dereference itself: kinds that clash,
# folders and empty folders on one side, links, and the order of "a b"
# against "a/" (diff walks each folder in byte order).
mkdir -p kinds/one kinds/two
for t in one two; do
  mkdir -p kinds/$t/"a b" kinds/$t/a/deep kinds/$t/same kinds/$t/"common/empty"
  printf 'x%s' "$t" > kinds/$t/"a b/f"; printf 'y%s' "$t" > kinds/$t/a/deep/g; printf 'same' > kinds/$t/same/f
done
mkdir kinds/one/onlyfolder kinds/one/onlyempty kinds/two/zlast
printf 'in it' > kinds/one/onlyfolder/f
: > kinds/one/clash; mkdir kinds/two/clash; printf 'x' > kinds/two/clash/f
printf 'file' > kinds/one/clash2; ln -s same kinds/two/clash2
ln -s here kinds/one/link; ln -s there kinds/two/link
ln -s same kinds/one/samelink; ln -s same kinds/two/samelink
ln -s .. kinds/one/a/loop; ln -s .. kinds/two/a/loop
mkfifo kinds/one/pipe kinds/two/pipe  # one kind on both sides, not compared
expect "compare_trees: kinds, links and order as diff -rq --no-dereference" 1 \
  "$(diff -rq --no-dereference kinds/one kinds/two)" "$examples/compare_trees.rexx" kinds/one kinds/two
"$rexx" "${as_words[@]}" "$examples/compare_trees.rexx" -0 kinds/one kinds/two > out.bin 2> err.txt
diff -rq --no-dereference kinds/one kinds/two | tr '\n' '\0' | cmp -s - out.bin \
  || { fail "compare_trees -0:"; od -c out.bin | head; }
# Links whose names and targets hold line ends, CRs and %: one link a
# pair of trees, compared by where they point.
links=0
link_case() {  # NAME TARGET_IN_ONE TARGET_IN_TWO
  local d=links$((++links)) status=0
  mkdir -p $d/one $d/two && ln -s "$2" "$d/one/$1" && ln -s "$3" "$d/two/$1"
  [ "$2" = "$3" ] || status=1
  expect "compare_trees: link $(printf %q "$1") to $(printf %q "$2") and $(printf %q "$3")" $status \
    "$(diff -rq --no-dereference $d/one $d/two)" "$examples/compare_trees.rexx" $d/one $d/two
}
link_case $'l\nf' same same
link_case other $'a\nb' $'a\nc'
link_case cr $'t\r' t
link_case same $'x\r\n%y' $'x\r\n%y'

# One rule for symbolic links on both hosts: never followed, so a link to a
# file is no duplicate, a link to a folder is not entered and a loop of
# links ends.
mkdir -p symlinks/real
printf 'BBBB' > symlinks/real/f; printf 'BBBB' > symlinks/real/g
ln -s real/f symlinks/tofile; ln -s real symlinks/tofolder; ln -s .. symlinks/real/up
expect "find_duplicates: symbolic links are not followed" 1 \
"2 files of 4 bytes:
   symlinks/real/f
   symlinks/real/g

2 files, 1 group(s) of duplicates, 1 duplicate file(s), 4 bytes could be freed" \
  "$examples/find_duplicates.rexx" symlinks
expect "manifest: symbolic links are not recorded" 0 "" \
  "$examples/manifest.rexx" create symlinks symlinks.txt
[ "$(grep -vc '^#' symlinks.txt)" = 2 ] || { fail "symlinks.txt:"; cat symlinks.txt; }

# Sizes of 1,000,000,000 bytes and more, and of 2 GiB and more (which the
# function answers negative): recorded, verified and summed exactly.
mkdir -p big
truncate -s 2147483658 big/a big/b
truncate -s 1000000000 big/c
expect "find_duplicates: files of 2 GiB and more" 1 \
"2 files of 2147483658 bytes:
   big/a
   big/b

3 files, 1 group(s) of duplicates, 1 duplicate file(s), 2147483658 bytes could be freed" \
  "$examples/find_duplicates.rexx" big
expect "manifest create: files of 2 GiB and more" 0 "" "$examples/manifest.rexx" create big big.txt
grep -q ' 2147483658 a$' big.txt || { fail "big.txt:"; cat big.txt; }
expect "manifest verify: files of 2 GiB and more" 0 "" "$examples/manifest.rexx" verify big big.txt
sed 's/ 2147483658 / -2147483638 /' big.txt > big_negative.txt
expect "manifest verify: a size recorded negative, as the function answers it" 0 "" \
  "$examples/manifest.rexx" verify big big_negative.txt
truncate -s 1000000001 big/c
expect "manifest verify: a change beside files of 2 GiB" 1 "changed: c" \
  "$examples/manifest.rexx" verify big big.txt
rm -r big

# A file that cannot be read is never recorded as a checksum: a problem that
# says why, exit 2, and a line that records it as unreadable, which verify
# reports as such (never as new).
if [ -n "${HOLD_WRITE_LOCK:-}" ]; then
  mkdir -p locking && printf 'free' > locking/free
  got=0
  "$HOLD_WRITE_LOCK" locking/held "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create locking locking.txt \
    > out.txt 2> err.txt || got=$?
  if [ $got != 2 ] || [ "$(grep -c ' held$' locking.txt)" != 1 ] || ! grep -qx 'unreadable 6 held' locking.txt \
     || ! grep -q ' free$' locking.txt \
     || ! grep -qF "cannot read 'locking/held': another program holds a write lock on it" err.txt; then
    fail "manifest create of a file under a write lock: exit $got"; cat locking.txt err.txt
  fi
  expect "manifest verify of a file recorded as unreadable" 1 "unreadable: held" \
    "$examples/manifest.rexx" verify locking locking.txt
fi

# A file rewritten while manifest create reads it: the function answers a
# zero checksum, which is asked again rather than recorded. The tool is
# stopped (SIGSTOP) inside the file, so no timing decides what it read.
# fd_position PID FILE: the read position of PID's descriptor of FILE, if any.
fd_position() {
  local link
  for link in /proc/"$1"/fd/*; do
    if [ "$(readlink "$link" 2>/dev/null)" = "$2" ]; then
      sed -n 's/^pos:[[:space:]]*//p' "/proc/$1/fdinfo/${link##*/}" 2>/dev/null; return
    fi
  done
}
torn_size=$((256 * 1024 * 1024))
mkdir -p torn
for attempt in 1 2 3; do
  truncate -s 0 torn/big; truncate -s $torn_size torn/big
  "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create torn torn.txt > out.txt 2> err.txt &
  pid=$!
  at=
  for _ in $(seq 20000); do
    kill -0 $pid 2>/dev/null || break
    at=$(fd_position $pid "$work/torn/big")
    [ -n "$at" ] && [ "$at" -gt 0 ] && break
  done
  kill -STOP $pid 2>/dev/null
  sleep 0.2
  at=$(fd_position $pid "$work/torn/big")
  if [ -n "$at" ] && [ "$at" -gt 0 ] && [ "$at" -lt $torn_size ]; then
    printf 'X' | dd of=torn/big conv=notrunc status=none
    kill -CONT $pid; got=0; wait $pid || got=$?
    "$rexx" "${as_words[@]}" "$examples/manifest.rexx" create torn torn_still.txt > /dev/null 2>&1
    if [ $got != 0 ] || ! cmp -s torn.txt torn_still.txt; then
      fail "manifest create of a file rewritten while read: exit $got"; cat torn.txt torn_still.txt err.txt
    fi
    break
  fi
  kill -CONT $pid 2>/dev/null; wait $pid
  [ $attempt = 3 ] && echo "skipped the check of a file rewritten while read: could not stop the tool inside it"
done
rm -rf torn

# The workers' folder a run with -j N leaves behind, or the temporary file
# Regina's listing goes through, if any.
left_behind() {
  find "${TMPDIR:-/tmp}/" -maxdepth 1 \( -name "zantolix-jobs.$1.*" -o -name "zantolix-listing.$1.*" \) \
    -newer "$work/began" 2>/dev/null
}
if [ -n "$jobs_checks" ]; then
# -j N: the files to read are shared among worker processes, copies of the
# tool; the output is the same bytes whatever N. The trees hold more than
# 100 files to read, so that workers start, a number that neither 3 nor 4
# divides, and names with blanks, a newline, a tab, quotes, a leading -,
# a % and bytes that are not UTF-8. The workers' folder, zantolix-jobs.PID.* in /tmp, is
# removed.
mkdir -p jobs/one/"sub dir"
awkward=(" lead blank" "new
line" "it's \"quoted\" \$(x)" "-dash" $'\xff\xfe bytes' "100%" $'tab\tand %09')
for i in $(seq 1 160); do
  printf 'content %s' $((i % 40)) > "jobs/one/f$i"
  printf 'content %s' $((i % 37)) > "jobs/one/sub dir/g$i"
done
for name in "${awkward[@]}"; do printf 'content 1' > "jobs/one/$name"; printf 'x' > "jobs/one/sub dir/$name"; done
cp -a jobs/one jobs/two
for name in f3 f77 "sub dir/g120" "${awkward[1]}" "sub dir/${awkward[4]}"; do printf 'CONTENT 1' > "jobs/two/$name"; done
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" -j 1 create jobs/one jobs/recorded.txt > /dev/null 2>&1
# same_with_jobs TOOL OPERAND...: exit 1 with -j 1, and the same exit and
# bytes with -j 3 and --jobs=4.
same_with_jobs() {
  local tool=$1 single=0 got form jobs; shift
  "$rexx" "${as_words[@]}" "$examples/$tool" -j 1 "$@" > jobs/single.out 2>&1 || single=$?
  [ "$single" = 1 ] || fail "$tool -j 1 $*: exit $single"
  for form in "-j 3" "--jobs=4"; do
    read -ra jobs <<< "$form"
    got=0; "$rexx" "${as_words[@]}" "$examples/$tool" "${jobs[@]}" "$@" > jobs/many.out 2>&1 || got=$?
    if [ $got != "$single" ] || ! cmp -s jobs/single.out jobs/many.out; then
      fail "$tool $form $*: exit $got, not as with -j 1:"; diff jobs/single.out jobs/many.out | head -20
    fi
  done
}
same_with_jobs find_duplicates.rexx jobs/one
same_with_jobs find_duplicates.rexx -0 jobs/one
same_with_jobs compare_trees.rexx jobs/one jobs/two
same_with_jobs manifest.rexx verify jobs/two jobs/recorded.txt
for jobs in 3 4; do
  "$rexx" "${as_words[@]}" "$examples/manifest.rexx" -j $jobs create jobs/one jobs/made.txt > /dev/null 2>&1 &
  pid=$!; got=0; wait $pid || got=$?
  if [ $got != 0 ] || ! cmp -s jobs/recorded.txt jobs/made.txt || [ -n "$(left_behind $pid)" ]; then
    fail "manifest create -j $jobs: exit $got, not as with -j 1, or left $(left_behind $pid)"
  fi
done
# Under create and verify each worker takes a run of consecutive names and
# writes their lines itself, among them what the listing left out (names
# ending in a blank), records of what could not be read, and problems (a
# file under a write lock, told by the worker): stdout, stderr and the exit
# are each the same as with -j 1, and the manifest inside the tree is left
# out by both.
cp -a jobs/one jobs/odd
# Three copies of each of 150 sizes: find_duplicates' workers, which take
# whole sizes, get a share each.
mkdir jobs/odd/sizes
for i in $(seq 1 150); do
  for copy in a b c; do head -c "$i" /dev/zero > "jobs/odd/sizes/$copy$i"; done
done
printf 'x' > "jobs/odd/sub dir/trailing "
printf 'x' > "jobs/odd/a trailing "
held=()
# A worker's problem may span lines: a name holding a newline, or a CR
# (which Regina's linein also takes for a line's end).
[ -n "${HOLD_WRITE_LOCK:-}" ] && held=("$HOLD_WRITE_LOCK" "jobs/odd/sub dir/g50" "$HOLD_WRITE_LOCK" $'jobs/odd/held\nname'
  "$HOLD_WRITE_LOCK" $'jobs/odd/held\rcr')
# alike_with_jobs WHAT TOOL ARGUMENT...: exit, stdout and stderr with -j 3 as with -j 1.
alike_with_jobs() {
  local what=$1 tool=$2 single=0 got=0; shift 2
  "${held[@]}" "$rexx" "${as_words[@]}" "$examples/$tool" -j 1 "$@" > jobs/single.out 2> jobs/single.err || single=$?
  [ -z "${alike_file:-}" ] || cp "$alike_file" jobs/single.file
  "${held[@]}" "$rexx" "${as_words[@]}" "$examples/$tool" -j 3 "$@" > jobs/many.out 2> jobs/many.err || got=$?
  if [ $got != $single ] || ! cmp -s jobs/single.out jobs/many.out || ! cmp -s jobs/single.err jobs/many.err \
     || { [ -n "${alike_file:-}" ] && ! cmp -s jobs/single.file "$alike_file"; }; then
    fail "$what -j 3: exit $got (-j 1: $single), not as with -j 1:"
    diff jobs/single.out jobs/many.out | head; diff jobs/single.err jobs/many.err | head
    [ -z "${alike_file:-}" ] || diff jobs/single.file "$alike_file" | head
  fi
}
alike_file=jobs/odd/inside.txt alike_with_jobs "manifest create, odd names" manifest.rexx create jobs/odd jobs/odd/inside.txt
if ! grep -qx 'unchecked 1 a trailing%20' jobs/odd/inside.txt || ! grep -qx 'unchecked 1 sub dir/trailing%20' jobs/odd/inside.txt \
   || grep -q 'inside.txt' jobs/odd/inside.txt; then
  fail "manifest create, odd names: not recorded as wanted"
fi
if [ ${#held[@]} -gt 0 ]; then
  if ! grep -qxE 'unreadable [0-9]+ sub dir/g50' jobs/odd/inside.txt || ! grep -q "cannot read 'jobs/odd/sub dir/g50'" jobs/single.err; then
    fail "manifest create, a file under a write lock: not recorded or not told"
  fi
  # A worker's problem on a terminal shows the name escaped, as the tool's own.
  # script's shell may be sh, which takes no $'...': the name comes by the
  # environment.
  HELD_NAME=$'jobs/odd/\001held' script -qec "$(printf '%q ' "$HOLD_WRITE_LOCK") \"\$HELD_NAME\" $(printf '%q ' \
    "$rexx" "${as_words[@]}" "$examples/manifest.rexx" -j 3 --quiet create jobs/odd jobs/pty.txt) 2>&1 >/dev/null" \
    /dev/null > jobs/pty.out
  grep -qF "cannot read 'jobs/odd/\\001held'" jobs/pty.out || { fail "manifest create -j 3 on a terminal:"; cat -A jobs/pty.out; }
  rm -f $'jobs/odd/\001held'
  held=("$HOLD_WRITE_LOCK" "jobs/odd/f100")
fi
printf 'CONTENT 2' > jobs/odd/f7; rm jobs/odd/f9 "jobs/odd/sub dir/g9"; printf 'new' > "jobs/odd/sub dir/g9 new"
alike_with_jobs "manifest verify, odd names" manifest.rexx verify jobs/odd jobs/odd/inside.txt
alike_with_jobs "manifest verify -0, odd names" manifest.rexx -0 verify jobs/odd jobs/odd/inside.txt
grep -qax 'changed: f7' <(tr '\0' '\n' < jobs/single.out) || fail "manifest verify -0, odd names: f7 not changed"
printf 'x' > "jobs/two/a trailing "; printf 'x' > "jobs/two/sub dir/trailing "
alike_with_jobs "compare_trees, odd names" compare_trees.rexx jobs/odd jobs/two
if ! grep -qx 'Files jobs/odd/f7 and jobs/two/f7 differ' jobs/single.out || ! grep -q "'jobs/odd/a trailing '" jobs/single.err; then
  fail "compare_trees, odd names: f7 not told, or the name ending in a blank"
fi
alike_with_jobs "compare_trees -0, odd names" compare_trees.rexx -0 jobs/odd jobs/two
# find_duplicates' workers each take a run of sizes, hard links among them;
# the files of 10 bytes (f10-f39 and the like) are more than a run's share,
# so the workers checksum them in a round of their own first and then each
# confirms a share of their checksums: the hard link and the file under a
# lock are among them.
ln jobs/odd/f11 "jobs/odd/sub dir/hard link"
alike_with_jobs "find_duplicates, odd names" find_duplicates.rexx jobs/odd jobs/two
if ! grep -q '^1 name(s) left out: hard links' jobs/single.out || ! grep -q "cannot read 'jobs/odd/f100'" jobs/single.err; then
  fail "find_duplicates, odd names: the hard link or the file under a lock not told"; cat jobs/single.out jobs/single.err
fi
alike_with_jobs "find_duplicates -0, odd names" find_duplicates.rexx -0 jobs/odd
# With more than one job a tree is listed by up to four finds at once, each
# given a run of the tree's entries (the -j 1 runs above list by one): a
# part whose find fails (here each given a run of entries) fails the run,
# never a listing cut short.
mkdir -p failing
# shellcheck disable=SC2016  # the script's own $1 and $@
printf '#!/bin/sh\ncase " $1" in " ./"*) exit 2;; esac\nexec %s "$@"\n' "$(command -v find)" > failing/find
chmod +x failing/find
PATH="$work/failing:$PATH" expect_problem "manifest create -j 3, a part of the listing failed" \
  "cannot list 'jobs/one': the listing command failed" "$examples/manifest.rexx" -j 3 create jobs/one jobs/cut.txt
[ -e jobs/cut.txt ] && fail "manifest create -j 3, a part of the listing failed: jobs/cut.txt written"
rm -rf failing
# Without -j, a TMPDIR that takes no folder leaves the workers out, and the
# tool reads in its own process; -j 2 asks for them and stops. Under ooRexx
# only: Regina's listing needs TMPDIR.
if [ -z "$is_regina" ]; then
  mkdir -p jobs/many && (cd jobs/many && seq 1 8100 | xargs touch)
  TMPDIR=$work/nowhere expect "manifest create of 8,100 files, no TMPDIR" 0 "" \
    "$examples/manifest.rexx" create jobs/many jobs/many.txt
  [ "$(grep -c . jobs/many.txt)" = 8101 ] || fail "manifest create of 8,100 files, no TMPDIR: not all recorded"
  TMPDIR=$work/nowhere expect_problem "manifest create -j 2, no TMPDIR" "cannot make a folder for the workers in" \
    "$examples/manifest.rexx" -j 2 create jobs/many jobs/many.txt
  rm -r jobs/many
fi
expect_problem "find_duplicates -j 0" "invalid number of jobs '0'" "$examples/find_duplicates.rexx" -j 0 a
expect_problem "find_duplicates -j x" "invalid number of jobs 'x'" "$examples/find_duplicates.rexx" -j x a
expect_problem "find_duplicates --jobs=" "invalid number of jobs ''" "$examples/find_duplicates.rexx" --jobs= a
expect_problem "find_duplicates -j" "option '-j' needs a number of jobs" "$examples/find_duplicates.rexx" -j
expect_problem "compare_trees -j 0" "invalid number of jobs '0'" "$examples/compare_trees.rexx" -j 0 a b

# A worker that dies (killed here) fails the run: exit 2 and a message, no
# manifest written, no folder left. The one killed is inside a large
# sparse file (a second or so of reading), so it cannot have answered yet.
# kill_worker_in FILE TOOL ARGUMENT...: runs TOOL with -j 2 in the
# background and kills the worker that has FILE open (any with it open is
# this run's: only it reads it); sets ran, killed and got, its exit status.
kill_worker_in() {
  local file=$1 tool=$2 worker; shift 2
  "$rexx" "${as_words[@]}" "$examples/$tool" -j 2 "$@" > out.txt 2> err.txt &
  ran=$!
  killed=
  while kill -0 $ran 2> /dev/null; do
    for worker in $(pgrep -f -- ' --worker '); do
      [ -n "$(fd_position "$worker" "$file")" ] || continue
      kill -KILL "$worker" && killed=$worker && break 2
    done
  done
  got=0; wait $ran || got=$?
}
truncate -s 8G jobs/one/sparse
kill_worker_in "$work/jobs/one/sparse" manifest.rexx create jobs/one jobs/killed.txt
if [ -z "$killed" ]; then
  echo "skipped the check of a worker that dies: found none to kill"
elif [ $got != 2 ] || ! grep -q 'worker [12] of 2 stopped before it answered' err.txt \
     || [ -e jobs/killed.txt ] || [ -n "$(left_behind $ran)" ]; then
  fail "manifest create with a worker killed: exit $got"; cat err.txt; ls jobs
fi
# find_duplicates' second round, after the round that checksums the files
# of 9 and 10 bytes, more than a run's share: the two sparse files, alone
# of their size, are compared there. No group is printed.
truncate -s 8G jobs/one/sparse2
kill_worker_in "$work/jobs/one/sparse" find_duplicates.rexx jobs/one
if [ -z "$killed" ]; then
  echo "skipped the check of a worker that dies in the second round: found none to kill"
elif [ $got != 2 ] || ! grep -q 'worker [12] of 2 stopped before it answered' err.txt \
     || [ -s out.txt ] || [ -n "$(left_behind $ran)" ]; then
  fail "find_duplicates with a worker killed in the second round: exit $got"; cat out.txt err.txt
fi
rm jobs/one/sparse2
# The workers start while their runs are written, each waiting for its
# own: one whose tool is gone (killed, say), or whose folder is, ends
# with exit 2 instead of waiting on.
mkdir jobs/orphan
printf '=create\tjobs\t0 0 0\n' > jobs/orphan/tasks.1
sh -c 'exit 0' & gone=$!; wait $gone
sleep 30 & alive=$!
for case in "gone:$gone" "folder removed:$alive"; do
  what=${case%%:*}
  (sleep 0.5; [ "$what" = gone ] || rm -r jobs/orphan) &
  got=0
  ZANTOLIX_WORK=$work/jobs/orphan ZANTOLIX_RUNS='1 1' ZANTOLIX_PARENT=${case#*:} timeout 20 \
    "$rexx" "${as_words[@]}" "$examples/manifest.rexx" --worker 1 > /dev/null 2>&1 || got=$?
  wait $!
  [ $got = 2 ] || fail "a waiting worker, its tool's process $what: exit $got (124: it waited on)"
done
kill $alive
rm -rf jobs
fi

# Progress and interruption. The run must last a few seconds whatever the
# machine: files under a write lock (held by hold_write_lock, six deep) are
# asked again in short sleeps, half a second each, before they count as
# unreadable. 150 small files besides make work for two workers.
if [ -n "${HOLD_WRITE_LOCK:-}" ]; then
mkdir -p slow/small
for i in $(seq 1 150); do printf '%s' "$i" > "slow/small/f$i"; done
locks=()
for i in 1 2 3 4 5 6; do locks+=("$HOLD_WRITE_LOCK" "slow/locked$i"); done
# --progress to a file: the line is drawn in place and cleared at the end;
# without it stderr, not a terminal, holds only the problems; on a terminal
# (a pty from script) it is drawn unless --quiet.
progress_line=$'\r''zantolix-manifest: files read: [0-9]+ of 156, [0-9.]+ [KMG]?i?B of [0-9.]+ [KMG]?i?B, [0-9.]+ [KMG]?i?B/s, 0:[0-9][0-9]'$'\e''\[K'
for form in "--progress" "" "--quiet"; do
  read -ra flags <<< "$form"
  "${locks[@]}" "$rexx" "${as_words[@]}" "$examples/manifest.rexx" "${flags[@]}" create slow progress.txt > out.txt 2> err.txt
  if [ "$form" = --progress ]; then
    # The line is drawn, never run into by a problem told while it shows,
    # and cleared at the end.
    if ! grep -aqE "$progress_line" err.txt || grep -aq $'[^\r]\e\\[Kzantolix-manifest: cannot' err.txt \
       || [ "$(tail -c 4 err.txt)" != $'\r\e[K' ]; then
      fail "manifest --progress: no progress line, or not cleared:"; cat -A err.txt | tail -c 300
    fi
  elif grep -aq 'files read' err.txt; then
    fail "manifest $form, stderr not a terminal: a progress line:"; cat -A err.txt | tail -c 300
  fi
done
for form in "" "--quiet"; do
  script -qec "$(printf '%q ' "${locks[@]}" "$rexx" "${as_words[@]}" "$examples/manifest.rexx" $form create slow pty.txt) 2>&1 >/dev/null" /dev/null > pty.out
  if [ -z "$form" ] && ! grep -aqE "$progress_line" pty.out; then
    fail "manifest on a terminal: no progress line:"; cat -A pty.out | tail -c 300
  elif [ -n "$form" ] && grep -aq 'files read' pty.out; then
    fail "manifest --quiet on a terminal: a progress line:"; cat -A pty.out | tail -c 300
  fi
done
"$rexx" "${as_words[@]}" "$examples/manifest.rexx" create slow "list of slow.txt" > /dev/null 2>&1
# A run stopped by SIGINT or SIGTERM 0.7 s in: exit 130 or 143 (ooRexx
# cannot tell the two apart: 130 for both), one line saying what stopped,
# no manifest, no temporary file, no workers or their folder left. Both
# hosts catch SIGINT even in a job that a non-interactive shell started in
# the background (where it begins ignored), so a plain kill serves.
# workers_of PID: the workers still running of the tool PID (another test
# may run workers at the same time): their folder's name holds PID.
workers_of() {
  local worker
  for worker in $(pgrep -f -- ' --worker '); do
    tr '\0' '\n' < "/proc/$worker/environ" 2>/dev/null | grep -q "^ZANTOLIX_WORK=.*/zantolix-jobs\.$1\." && echo "$worker"
  done
}
# stopped WHAT SIGNAL STATUS MESSAGE_PATTERN TOOL ARGUMENT...
stopped() {
  local what=$1 signal=$2 status=$3 message=$4; shift 4
  "${locks[@]}" "$rexx" "${as_words[@]}" "$@" > out.txt 2> err.txt &
  local chain=$! pid=$! got=0 before after child
  sleep 0.7
  # The tool is the first process below the chain of lock holders.
  while [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = hold_write_lock ] && child=$(pgrep -P "$pid" | head -1); do
    pid=$child
  done
  before=$(date +%s%N); kill -"$signal" "$pid"
  for _ in $(seq 1 1000); do kill -0 "$chain" 2> /dev/null || break; sleep 0.01; done
  after=$(date +%s%N)
  wait "$chain" || got=$?
  echo "$what: ended $(( (after - before) / 1000000 )) ms after SIG$signal"
  # The stop's one line comes last; before it only the problems met on the way.
  if [ $got != "$status" ] || ! tail -n 1 err.txt | grep -qE "$message" \
     || head -n -1 err.txt | grep -qvE '^zantolix-[a-z-]+: cannot (read|open) '; then
    fail "$what, SIG$signal: exit $got (wanted $status), stderr:"; cat -A err.txt
  fi
  local partial=(.*.part)
  if [ -n "$(left_behind "$pid")" ] || [ -e "${partial[0]}" ] || [ -e halted.txt ] \
     || [ -n "$(workers_of "$pid")" ]; then
    fail "$what, SIG$signal: left"; left_behind "$pid"; ls -d ./*.part .*.part halted.txt; workers_of "$pid"
  fi
}
term_status=143; term_name=SIGTERM; int_name=SIGINT
[ -n "$is_regina" ] || { term_status=130; term_name=; int_name=; }
# The names of what a stopped run removes, given in its environment, are
# not taken for its own.
mkdir precious; : > precious/kept; : > precious/kept.1; echo "=0" > precious/kept.1.said
ZANTOLIX_WORK=$work/precious ZANTOLIX_LISTING=$work/precious/kept ZANTOLIX_KEPT=$work/precious/kept ZANTOLIX_KEPT1_TREE=./slow \
  stopped "manifest create" INT 130 "^zantolix-manifest: (stopped by $int_name|interrupted) after 0:0[0-9], at files read: [0-9]+ of 156.*; 'halted.txt' not written\$" \
  "$examples/manifest.rexx" create slow halted.txt
if [ ! -e precious/kept ] || [ ! -e precious/kept.1 ] || [ ! -e precious/kept.1.said ]; then
  fail "manifest create, stopped: removed what its environment named"
fi
rm -r precious
stopped "manifest create" TERM $term_status "^zantolix-manifest: (stopped by $term_name|interrupted) after" \
  "$examples/manifest.rexx" create slow halted.txt
if [ -n "${jobs_checks:-}" ]; then
  stopped "manifest create -j 2" INT 130 "^zantolix-manifest: (stopped by $int_name|interrupted) after .*, at 2 workers reading files: 156, .*; 'halted.txt' not written\$" \
    "$examples/manifest.rexx" -j 2 create slow halted.txt
fi
stopped "manifest verify" TERM $term_status "^zantolix-manifest: (stopped by $term_name|interrupted) after .*, at files checked: [0-9]+ of 156" \
  "$examples/manifest.rexx" verify slow "list of slow.txt"
stopped "find_duplicates" INT 130 "^zantolix-find-duplicates: (stopped by $int_name|interrupted) after .*, at files read: " \
  "$examples/find_duplicates.rexx" slow
# Stops while the tool waits for a listing of a tree, which runs in the
# background, and while it reads a command's output (the stat that asks
# why a file under a lock could not be read), each made slow by a find or
# stat on PATH that sleeps when its arguments hold SLOW_ON: either ends the
# run as any other (ooRexx failed the command instead), and a listing still
# running ends with it.
mkdir -p slowpath
for command in find stat; do
  # shellcheck disable=SC2016  # the script's own $SLOW_ON
  printf '#!/bin/sh\ncase " $* " in *"$SLOW_ON"*) sleep 3 ;; esac\nexec %s "$@"\n' "$(command -v $command)" > slowpath/$command
  chmod +x slowpath/$command
done
path=$PATH; export PATH="$work/slowpath:$PATH"
export SLOW_ON='%d %i'
stopped "manifest create, in a command" INT 130 "^zantolix-manifest: (stopped by $int_name|interrupted) after " \
  "$examples/manifest.rexx" create slow halted.txt
# The command, a signal sent to the tool alone, ends on its own (Ctrl-C
# would stop it too): its last words must not fall into the next check's
# stderr. The shell that runs it outlives the slow stat.
for _ in $(seq 1 100); do pgrep -f "$work/slowpath/stat|ZANTOLIX_FILE; set --" > /dev/null || break; sleep 0.1; done
export SLOW_ON=-mindepth
stopped "find_duplicates, its listing in the background" INT 130 \
  "^zantolix-find-duplicates: (stopped by $int_name|interrupted) after " "$examples/find_duplicates.rexx" slow
stopped "compare_trees, its listings in the background" INT 130 \
  "^zantolix-compare-trees: (stopped by $int_name|interrupted) after " "$examples/compare_trees.rexx" slow slow/small
# verify lists the tree while it reads the manifest.
stopped "manifest verify, its listing in the background" TERM $term_status \
  "^zantolix-manifest: (stopped by $term_name|interrupted) after " "$examples/manifest.rexx" verify slow "list of slow.txt"
if pgrep -f "$work/slowpath/find .*zantolix-listing" > /dev/null; then
  fail "manifest verify, stopped: its listing runs on:"; pgrep -af "$work/slowpath/find"
fi
unset SLOW_ON
export PATH="$path"
rm -rf slow
fi

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "example tools: all checks passed"
