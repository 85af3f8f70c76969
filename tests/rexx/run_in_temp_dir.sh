#!/usr/bin/env bash
# Runs a command in a fresh temporary directory and removes it afterwards.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$@"
