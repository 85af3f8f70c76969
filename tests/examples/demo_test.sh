#!/usr/bin/env bash
# make demo's programs on its sample tree: demo.sh must succeed and the
# duplicate finder must report what the sample holds.
# usage: demo_test.sh DEMO_SCRIPT BUILD_DIR
set -u
status=0
output=$("$1" "$2" 2>&1) || status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "FAILED: demo.sh exited $status"; exit 1
fi
wanted="10 files, 2 group(s) of duplicates, 3 duplicate file(s), 100036 bytes could be freed"
grep -qxF "$wanted" <<< "$output" || { echo "FAILED: no line: $wanted"; exit 1; }
