#!/usr/bin/env bash
# The example tools' answers against the programs users would run instead,
# on one generated tree of duplicates, hard links, symbolic links, empty
# files, CR LF files and names with blanks, newlines, backslashes and
# non-UTF-8 bytes:
#   find_duplicates -0   the groups of jdupes -r -0, as sets of sets of names
#   compare_trees        diff -rq --no-dereference, byte for byte
#   manifest verify      the files sha256sum -c flags, for each kind of edit
# An anchor that is not installed is skipped, and says so (exit 77 when
# nothing failed).
# usage: anchors_test.sh TOOLS_DIR (build/examples; REXX_INTERPRETER names the interpreter)
set -u
# Byte order and English messages, as the tools use: diff sorts names by
# the locale's collation otherwise.
export LC_ALL=C
examples=$(cd "$1" && pwd)
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
rexx=${REXX_INTERPRETER:-regina}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0 skipped=()
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
skip() { echo "skipped $1"; skipped+=("$1"); }
is_regina=; "$rexx" -v 2>&1 | grep -q Regina && is_regina=yes
as_words=(); [ -n "$is_regina" ] && as_words=(-a)   # as the tools' first line runs them
nl=$'\n'

# make_tree DIR. No name ends in white space (the library cannot open such
# a name, which the tools report as a problem) or begins with a backslash
# (sha256sum -c marks an escaped name so).
make_tree() {
  local t=$1 i
  mkdir -p "$t/a b" "$t/deep/er/est" "$t/new${nl}folder" "$t/"$'\xc3\x28 bad' "$t/bulk" \
    "$t/crlf" "$t/hard" "$t/links" "$t/empty" "$t/empty folder"
  printf 'twin text\n' > "$t/a b/twin one"
  printf 'twin text\n' > "$t/new${nl}line"
  printf 'twin text\n' > "$t/deep/er/est/"$'\xff\xfe'
  printf 'other text\n' > "$t/new${nl}folder/inner"
  printf 'other text\n' > "$t/"$'\xc3\x28 bad/x'
  printf 'back\\slash\n' > "$t/back\\slash"
  printf 'back\\slash\n' > "$t/100%"
  printf 'upper' > "$t/B upper"
  printf 'lower' > "$t/a lower"
  # Many small files in groups of three or so, and large ones that differ
  # only in their last byte.
  for i in $(seq 1 40); do
    mkdir -p "$t/bulk/d$((i % 4))"
    printf 'file %d of the bulk\n' $((i % 13)) > "$t/bulk/d$((i % 4))/f $i"
  done
  yes 'zantolix large file' | head -c 70000 > "$t/bulk/big"
  cp "$t/bulk/big" "$t/bulk/big copy"
  { head -c 69999 "$t/bulk/big"; printf '#'; } > "$t/bulk/big but last"
  # Pairs of one size and one text-mode CRC-32 that hold other bytes.
  printf 'a\r\nb\n' > "$t/crlf/pair one"; printf 'a\nb\r\n' > "$t/crlf/pair two"
  printf 'ab\n\032' > "$t/crlf/mark"; printf 'ab\r\n' > "$t/crlf/no mark"
  printf 'a\r\nb\r\n' > "$t/crlf/dos"; printf 'a\r\nb\r\n' > "$t/crlf/dos copy"
  # A hard link beside a copy, and two names of one file alone.
  printf 'linked body' > "$t/hard/first"; ln "$t/hard/first" "$t/hard/second"
  printf 'linked body' > "$t/hard/copy"
  printf 'alone' > "$t/hard/only a"; ln "$t/hard/only a" "$t/hard/only b"
  ln -s "../a b/twin one" "$t/links/to file"; ln -s ../deep "$t/links/to folder"
  ln -s nowhere "$t/links/dangling"; ln -s .. "$t/links/loop"
  : > "$t/empty/one"; : > "$t/empty/two"; : > "$t/empty/in a b"
}
make_tree tree

# run OUT ERR TOOL ARGUMENT...: the tool's exit status in $status.
run() {
  local out=$1 err=$2; shift 2
  status=0
  timeout -s KILL 300 "$rexx" "${as_words[@]}" "$@" > "$out" 2> "$err" || status=$?
}

# ---- find_duplicates against jdupes
# least_name.NAME: the least name of a hard-linked file, for each of its names.
declare -A least_name
while IFS= read -r -d '' entry; do
  key=${entry%% *} name=${entry#* }
  least=${least_name[$key]:-$name}
  [[ $name < $least ]] && least=$name
  least_name[$key]=$least
done < <(find tree -type f -links +1 -printf '%D:%i %p\0')
while IFS= read -r -d '' entry; do
  least_name[${entry#* }]=${least_name[${entry%% *}]}
done < <(find tree -type f -links +1 -printf '%D:%i %p\0')

# groups [least|least-once]: a -0 listing on stdin (names NUL-ended, one
# more NUL after each group) as one line a group, its names quoted and in
# byte order, the lines in byte order. With least, each name of a
# hard-linked file stands as its least name; least-once keeps it once.
# jdupes 1.21 writes no NUL after the last group: the end ends one too.
groups() {
  local name group=() more=0 unique=
  [ "${1:-}" = least-once ] && unique=-u
  while [ $more = 0 ]; do
    IFS= read -r -d '' name || { more=1 name=; }
    if [ -n "$name" ]; then
      [ -n "${1:-}" ] && name=${least_name[$name]:-$name}
      group+=("$name")
    elif [ ${#group[@]} -gt 0 ]; then
      printf '%q\n' "${group[@]}" | sort $unique | paste -sd ' '
      group=()
    fi
  done | sort
}

if command -v jdupes > /dev/null; then
  # jdupes leaves out empty files and symbolic links by default, as the
  # tool does. Hard links: the tool counts the names of one file as one
  # file and lists one of them; jdupes by default matches no two names of
  # one file, but lists both when each matches a copy, as the order it
  # meets them in decides.
  jdupes_options=(-r -q -0) anchor_names=least-once tool_names=least
  jdupes "${jdupes_options[@]}" tree 2> jdupes.err | groups $anchor_names > jdupes.txt
  run dups.bin dups.err "$examples/find_duplicates.rexx" -0 tree
  groups $tool_names < dups.bin > dups.txt
  if [ $status != 1 ] || ! cmp -s jdupes.txt dups.txt; then
    fail "find_duplicates -0 (exit $status) against jdupes ${jdupes_options[*]}:"
    diff jdupes.txt dups.txt; cat dups.err
  fi
  # The fixture's cases are all there: groups through names with newlines
  # and non-UTF-8 bytes, hard links beside a copy, CR LF twins, the bulk.
  for wanted in "\$'tree/deep/er/est/\\377\\376'" "\$'tree/new\\nline'" tree/hard/copy \
                "tree/crlf/dos\\ copy" "tree/bulk/big\\ copy" "tree/bulk/d1/f\\ 13"; do
    grep -qF -- "$wanted" jdupes.txt || fail "no group of jdupes holds $wanted:$nl$(cat jdupes.txt)"
  done
  # Several trees at once, as jdupes -r A B takes them.
  jdupes "${jdupes_options[@]}" tree/bulk tree/crlf "tree/a b" 2> jdupes.err | groups $anchor_names > jdupes.txt
  run dups.bin dups.err "$examples/find_duplicates.rexx" -0 tree/bulk tree/crlf "tree/a b"
  groups $tool_names < dups.bin > dups.txt
  if [ $status != 1 ] || ! cmp -s jdupes.txt dups.txt; then
    fail "find_duplicates -0 over three trees (exit $status) against jdupes:"; diff jdupes.txt dups.txt; cat dups.err
  fi
else
  skip "the duplicate groups against jdupes: jdupes is not installed"
fi

# ---- compare_trees against diff -rq --no-dereference
# The tree against a copy with each kind of edit, on both sides.
cp -a tree left; cp -a tree right
printf '#' | dd of="right/new${nl}line" bs=1 seek=3 conv=notrunc status=none  # same size
printf '#' | dd of="right/bulk/big copy" bs=1 seek=69999 conv=notrunc status=none
truncate -s -1 right/"a b/twin one"; truncate -s 0 right/bulk/big
printf 'more' >> right/deep/er/est/$'\xff\xfe'; printf 'now full' >> right/empty/one
rm right/"back\\slash" right/"new${nl}folder/inner"; rm -r right/"empty folder"
rm right/"100%"; ln -s "back\\slash" right/"100%"       # a file become a link
rm right/"B upper"; mkdir right/"B upper"                 # a file become a folder
rm left/"a lower"; mkdir left/"a lower"; printf 'in it' > left/"a lower/f"
printf 'a\nb\r\n' > right/crlf/dos                       # CR LF moved: other bytes
ln -sfn "../deep" right/links/"to file"                   # a link pointing elsewhere
rm right/links/dangling; printf 'dangling' > right/links/dangling
printf 'new' > right/$'new\xfe'; mkdir -p right/"only here/deeper"
printf 'new' > right/"only here/deeper/f"; printf 'new' > right/"b new"
printf 'left only' > left/"new${nl}folder/only left"
if command -v diff > /dev/null; then
  diff_status=0; diff -rq --no-dereference left right > diff.txt 2> diff.err || diff_status=$?
  run trees.txt trees.err "$examples/compare_trees.rexx" left right
  if [ $status != $diff_status ] || ! cmp -s diff.txt trees.txt || [ -s trees.err ]; then
    fail "compare_trees (exit $status) against diff -rq --no-dereference (exit $diff_status):"
    diff diff.txt trees.txt; cat trees.err diff.err
  fi
  [ "$(grep -c . diff.txt)" -ge 20 ] || { fail "diff found too few differences:"; cat diff.txt; }
  # -x: a name whose last part matches is left out, a folder with all below.
  for patterns in "-x bulk" "-x *copy* --exclude=[ab]?*" "-x B?upper -x new*"; do
    read -ra options <<< "$patterns"
    diff_status=0; diff -rq --no-dereference "${options[@]}" left right > diff.txt 2> diff.err || diff_status=$?
    run trees.txt trees.err "$examples/compare_trees.rexx" "${options[@]}" left right
    if [ $status != $diff_status ] || ! cmp -s diff.txt trees.txt || [ -s trees.err ]; then
      fail "compare_trees $patterns (exit $status) against diff (exit $diff_status):"
      diff diff.txt trees.txt; cat trees.err diff.err
    fi
  done
  cp -a tree copy
  run trees.txt trees.err "$examples/compare_trees.rexx" tree copy
  if [ $status != 0 ] || [ -s trees.txt ]; then
    fail "compare_trees: a tree against its copy: exit $status"; cat trees.txt
  fi
else
  skip "compare_trees against diff -rq --no-dereference: diff is not installed"
fi

# ---- manifest verify against sha256sum -c
# Each kind of edit on a fresh copy of the tree: the files the tool flags
# (changed, missing, or that it cannot read) are those sha256sum -c flags.
# Both record regular files only, never a symbolic link.
# flagged_by_sha256sum: the names of sha256sum -c --quiet's lines on stdin,
# quoted, one a line. A name with a newline comes escaped, after a \.
flagged_by_sha256sum() {
  local line
  while IFS= read -r line; do
    line=${line%: FAILED*}
    [ "${line:0:1}" = "\\" ] && printf -v line '%b' "${line:1}"
    printf '%q\n' "$line"
  done | sort
}
# flagged_by_tool TREE: in tool.txt the names of verify -0's changed and
# missing lines (out.bin) and of the files it says it cannot read
# (err.txt), in new.txt those of its new lines; quoted, one a line, sorted.
flagged_by_tool() {
  local entry line
  : > tool.txt; : > new.txt
  while IFS= read -r -d '' entry; do
    case $entry in
      "changed: "* | "missing: "*) printf '%q\n' "${entry#*: }" >> tool.txt ;;
      "new: "*) printf '%q\n' "${entry#new: }" >> new.txt ;;
      *) fail "manifest verify wrote: $(printf '%q' "$entry")" ;;
    esac
  done < out.bin
  while IFS= read -r line; do
    case $line in
      "zantolix-manifest: cannot read '$1/"* | "zantolix-manifest: cannot read \"$1/"*)
        # The name in quotes, ' or " (for a name that holds a '), then the reason.
        line=${line#*cannot read }; quote=${line:0:1}; line=${line#?"$1/"}
        printf '%q\n' "${line%"$quote: "*}" >> tool.txt ;;
      *) fail "manifest verify wrote on stderr: $line" ;;
    esac
  done < err.txt
  sort -o tool.txt tool.txt; sort -o new.txt new.txt
}
# edit KIND FILE
edit() {
  case $1 in
    same-size) printf '#' | dd of="$2" bs=1 seek=$(($(stat -c %s "$2") - 1)) conv=notrunc status=none ;;
    truncated) truncate -s -1 "$2" ;;
    grown) printf 'more' >> "$2" ;;
    deleted) rm "$2" ;;
    chmod-000) chmod 000 "$2" ;;
    symlink) rm "$2"; ln -s "$work/elsewhere" "$2" ;;
    symlink-to-same) cp "$2" "$work/same bytes"; rm "$2"; ln -s "$work/same bytes" "$2" ;;
    folder) rm "$2"; mkdir "$2"; printf 'inside' > "$2/inside" ;;
    crlf-moved) printf 'a\nb\r\n' > "$2" ;;  # was a CR LF b LF
  esac
}
printf 'elsewhere' > elsewhere
# As root every file can be read: the checks run without the capabilities
# that let root read a file of mode 000.
as_checker=()
if [ "$(id -u)" -eq 0 ]; then
  as_checker=(setpriv "--bounding-set=-dac_override,-dac_read_search")
  printf 'x' > unreadable; chmod 000 unreadable
  if ! command -v setpriv > /dev/null || "${as_checker[@]}" cat unreadable > /dev/null 2>&1; then
    as_checker=()
  fi
  rm -f unreadable
fi
# check_edit KIND FILE [NEW...]: FILE below the tree, NEW the names the
# tool reports new, which sha256sum -c cannot know of.
check_edit() {
  local kind=$1 name=$2 sha_status=0 wanted; shift 2
  if [ "$kind" = chmod-000 ] && [ "$(id -u)" -eq 0 ] && [ ${#as_checker[@]} = 0 ]; then
    skip "the manifest check of a file of mode 000: root reads it, and setpriv cannot drop that"
    return
  fi
  rm -rf edited; cp -a tree edited
  edit "$kind" "edited/$name"
  (cd edited && "${as_checker[@]}" sha256sum -c --quiet ../sums.txt 2> /dev/null) > sha.txt || sha_status=$?
  status=0
  "${as_checker[@]}" timeout -s KILL 300 "$rexx" "${as_words[@]}" "$examples/manifest.rexx" -0 verify edited manifest.txt \
    > out.bin 2> err.txt || status=$?
  flagged_by_sha256sum < sha.txt > anchor.txt
  flagged_by_tool edited
  wanted=
  [ $# -gt 0 ] && wanted=$(printf '%q\n' "$@" | sort)
  if [ "$kind" = crlf-moved ]; then
    # The text-mode CRC-32 is the same: the tool cannot see this edit, and
    # README says so.
    if [ -s tool.txt ] || [ "$(cat anchor.txt)" != "$(printf '%q' "$name")" ]; then
      fail "manifest verify, CR LF moved in $name: the tool flags <$(cat tool.txt)>, sha256sum <$(cat anchor.txt)>"
    else
      echo "as README says, manifest verify cannot see CR LF pairs moved in $name: sha256sum -c flags it"
    fi
    tr -s ' \n' '  ' < "$readme" | grep -qF "misses a change that keeps the size and only moves CR LF pairs" \
      || fail "README does not say that the manifest misses CR LF pairs moved"
  elif [ "$kind" = symlink-to-same ]; then
    # A link is never recorded or checked: the file is missing, though
    # sha256sum, which follows the link, reads the same bytes.
    if [ -s anchor.txt ] || [ "$(cat tool.txt)" != "$(printf '%q' "$name")" ]; then
      fail "manifest verify, $name become a link to its bytes: the tool flags <$(cat tool.txt)>, sha256sum <$(cat anchor.txt)>"
    fi
  elif ! cmp -s anchor.txt tool.txt; then
    fail "manifest verify, $kind $name: flagged by sha256sum -c, then by the tool:"; diff anchor.txt tool.txt
  fi
  [ "$(cat new.txt)" = "$wanted" ] || fail "manifest verify, $kind $name: new <$(cat new.txt)>, wanted <$wanted>"
  if [ -s err.txt ]; then wanted=2; elif [ -s out.bin ]; then wanted=1; else wanted=0; fi
  [ $status = $wanted ] || fail "manifest verify, $kind $name: exit $status, wanted $wanted"
  if [ -s anchor.txt ]; then wanted=1; else wanted=0; fi
  [ $sha_status = $wanted ] || fail "sha256sum -c, $kind $name: exit $sha_status, wanted $wanted"
}
if command -v sha256sum > /dev/null; then
  (cd tree && find . -type f -printf '%P\0' | sort -z | xargs -0 sha256sum --) > sums.txt
  run out.bin err.txt "$examples/manifest.rexx" create tree manifest.txt
  if [ $status != 0 ] || [ -s err.txt ]; then fail "manifest create: exit $status"; cat err.txt; fi
  check_edit none "a b/twin one"
  check_edit same-size "hard/second"
  check_edit same-size "bulk/big copy"
  check_edit truncated "new${nl}line"
  check_edit truncated "bulk/big"
  check_edit grown $'deep/er/est/\xff\xfe'
  check_edit grown "empty/one"
  check_edit deleted "a b/twin one"
  check_edit deleted "back\\slash"
  check_edit chmod-000 $'\xc3\x28 bad/x'
  check_edit symlink "100%"
  check_edit folder "new${nl}folder/inner" "new${nl}folder/inner/inside"
  check_edit crlf-moved "crlf/pair one"
  check_edit symlink-to-same "B upper"
else
  skip "manifest verify against sha256sum -c: sha256sum is not installed"
fi

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
if [ ${#skipped[@]} -gt 0 ]; then echo "anchors: the other checks passed"; exit 77; fi
echo "anchors: all checks passed"
