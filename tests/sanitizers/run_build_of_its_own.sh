#!/usr/bin/env bash
# Runs the whole test suite of a build of its own (a sanitizer build that
# make test makes under the plain one) with the machine to itself.
# usage: run_build_of_its_own.sh BUILD_DIR (named after its preset in
# CMakePresets.json)
set -u
dir=$1
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
  echo "FAILED: $dir is not built; make test builds it (make variants:" \
       "cmake --preset $(basename "$dir") -B $dir)"
  exit 1
fi
exec ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
