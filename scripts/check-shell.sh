#!/usr/bin/env bash
# Runs shellcheck over every shell script that git tracks: the *.sh files
# and those whose first line names sh or bash (.ci/run).
set -eu
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null ||
  { echo "no shellcheck here: install it with apt-get install shellcheck"; exit 2; }
scripts=()
while IFS= read -r -d '' file; do
  case $file in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh([[:space:]]|$)' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
shellcheck "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no findings"
