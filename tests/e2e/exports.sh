#!/usr/bin/env bash
# The dynamic symbol table holds the package's functions and nothing else.
# usage: exports.sh LIBRARY EXPECTED_NAME...
set -u
library=$1; shift
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" = "$expected" ]; then
  echo "exports: $(paste -sd ' ' <<<"$actual")"
  exit 0
fi
echo "FAILED: exported"; echo "$actual"; echo "wanted"; echo "$expected"
exit 1
