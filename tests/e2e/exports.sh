#!/usr/bin/env bash
# The dynamic symbol table holds the package's functions and nothing else,
# and the library carries its one-line description, bound at load (BIND_NOW).
# usage: exports.sh LIBRARY EXPECTED_NAME...
set -u
library=$1; shift
readelf -p .zantolix.description "$library" | grep -q 'ZANTOLIX: REXX functions' \
  || { echo "FAILED: no description in .zantolix.description"; exit 1; }
readelf -d "$library" | grep -q 'BIND_NOW' || { echo "FAILED: not linked with -z now"; exit 1; }
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" = "$expected" ]; then
  echo "exports: $(paste -sd ' ' <<<"$actual")"
  exit 0
fi
echo "FAILED: exported"; echo "$actual"; echo "wanted"; echo "$expected"
exit 1
