#!/usr/bin/env bash
# make bench: throughput of both functions and the peak memory of the run.
set -eu
build=$(cd "${1:-build}" && pwd)
"$build/bench/zantolix_bench"
