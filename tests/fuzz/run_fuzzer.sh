#!/usr/bin/env bash
# Runs one fuzz target for SECONDS from the corpus kept in the repository,
# adding what it finds to WORK_CORPUS (a folder of the build, kept between
# runs). A crash input lands in BUILD_DIR/crashes; once the fault is fixed,
# copy it into tests/fuzz/corpus/TARGET so every later run tries it again.
# usage: run_fuzzer.sh BUILD_DIR TARGET SECONDS [WORK_CORPUS]
set -u
build=$1 target=$2 seconds=$3
fuzzer=$build/tests/fuzz/zantolix_fuzz_$target
seeds=$(cd "$(dirname "$0")" && pwd)/corpus/$target
if [ ! -x "$fuzzer" ]; then
  echo "FAILED: $fuzzer is not built; make test and make fuzz build it"
  exit 1
fi
work=${4:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work" "$build/crashes"
log=$build/fuzz-$target.log
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$build/crashes/$target-" "$work" "$seeds" > "$log" 2>&1
status=$?
if [ "$status" -eq 0 ]; then
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log"
  echo "fuzz $target: ${seconds} s, no failure"
else
  cat "$log"  # the report, its stack and the input written
  echo "FAILED: fuzz $target (exit $status)"
fi
exit "$status"
