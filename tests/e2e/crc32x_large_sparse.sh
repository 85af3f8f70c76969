#!/usr/bin/env bash
# A sparse file of 3,000,000,000 zero bytes: the size prints as a negative
# number. usage: crc32x_large_sparse.sh REXX_PROGRAM
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
truncate -s 3000000000 large || exit 1
# 38356B12 is the CRC-32 of 3,000,000,000 zero bytes.
"${REXX_INTERPRETER:-regina}" "$1" large 38356B12-1294967296
