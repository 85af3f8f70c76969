#!/usr/bin/env bash
# make bench: the duplicate finder example against fdupes -r and
# rdfind -dryrun true on a generated tree of BENCH_FILES files (default
# 12000) with many duplicates and many same-size files that differ; checks
# that all three find the same groups. Installs fdupes and rdfind when
# missing (as root).
set -eu
build=$(cd "${1:-build}" && pwd)
examples="$build/examples"
files=${BENCH_FILES:-12000}

missing=()
for tool in fdupes rdfind; do command -v $tool >/dev/null || missing+=($tool); done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing ${missing[*]}; install with: sudo apt-get install ${missing[*]}"; exit 1
  fi
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null \
    || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A file's content is a function of its content number; about a third of
# the files copy an earlier content, and sizes repeat across contents.
awk -v files="$files" 'BEGIN {
  srand(20250101)
  for (d = 0; d < 100; d++) system("mkdir -p \"tree/d" d "/sub dir\"")
  contents = 0
  for (i = 0; i < files; i++) {
    if (contents > 0 && rand() < 0.35) id = int(rand() * contents)
    else id = contents++
    size = 64 + (id * 7919) % 12000
    line = sprintf("content %07d ", id)
    text = ""
    while (length(text) < size) text = text line
    d = int(rand() * 100)
    name = (i % 5 == 0) ? "tree/d" d "/sub dir/file " i ".txt" : "tree/d" d "/f" i
    printf "%s", substr(text, 1, size) > name
    close(name)
  }
}'
echo "tree: $(find tree -type f | wc -l) files, $(du -sh tree | cut -f1)"

export LD_LIBRARY_PATH="$build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
TIMEFORMAT=%R
# Each tool's groups as lines of tab-separated sorted names, sorted.
groups_of() { awk -v RS= -F'\n' '{ n = 0; for (i = 1; i <= NF; i++) if ($i != "") names[++n] = $i
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
  line = ""
  for (i = 1; i <= n; i++) line = line (i > 1 ? "\t" : "") names[i]; print line; delete names }' | sort; }

# The fastest of three runs of each, on a tree the page cache holds.
fastest() {
  local best=
  for _ in 1 2 3; do
    local t
    t=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
regina "$examples/find_duplicates.rexx" tree > zantolix.out || true
fdupes -r -q tree > fdupes.out
rdfind -dryrun true -outputname rdfind.out tree > /dev/null
zantolix=$(fastest regina "$examples/find_duplicates.rexx" tree)
fdupes=$(fastest fdupes -r -q tree)
rdfind=$(fastest rdfind -dryrun true -outputname rdfind.timed tree)

awk '/^   / { print substr($0, 4); next } /^$/ { print "" }' zantolix.out | groups_of > zantolix.groups
groups_of < fdupes.out > fdupes.groups
# rdfind: "DUPTYPE id depth size device inode priority name"; a group shares |id|.
awk '!/^#/ { id = $2 < 0 ? -$2 : $2; name = $0; for (f = 1; f <= 7; f++) sub(/^[^ ]+ /, "", name)
  group[id] = (id in group) ? group[id] "\n" name : name }
  END { for (id in group) print group[id] "\n" }' rdfind.out | groups_of > rdfind.groups

echo "duplicate finder (zantolix, regina): ${zantolix}s"
echo "  $(tail -1 zantolix.out)"
echo "fdupes -r:                           ${fdupes}s"
echo "rdfind -dryrun true:                 ${rdfind}s"
echo "groups: zantolix $(wc -l < zantolix.groups), fdupes $(wc -l < fdupes.groups), rdfind $(wc -l < rdfind.groups)"
if cmp -s zantolix.groups fdupes.groups && cmp -s zantolix.groups rdfind.groups; then
  echo "all three found the same duplicate groups"
else
  echo "FAILED: the duplicate groups differ"; diff zantolix.groups fdupes.groups | head; diff zantolix.groups rdfind.groups | head
  exit 1
fi
