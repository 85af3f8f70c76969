#!/usr/bin/env bash
# Checks the C and C++ files that git tracks against .clang-format, and
# lists each file that clang-format would change. --fix rewrites them.
#
#   scripts/check-format.sh          # exits 1 when a file differs
#   scripts/check-format.sh --fix    # formats those files in place
set -eu
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null ||
  { echo "no clang-format here: install it with apt-get install clang-format"; exit 2; }
fix=false
[ "${1:-}" = --fix ] && fix=true
differ=()
while IFS= read -r -d '' file; do
  clang-format --style=file "$file" | cmp -s - "$file" || differ+=("$file")
done < <(git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp' '*.cc')
if [ ${#differ[@]} -eq 0 ]; then
  echo "clang-format: every C and C++ file is formatted"
  exit 0
fi
if $fix; then
  clang-format --style=file -i "${differ[@]}"
  echo "clang-format: formatted ${#differ[@]} files"
  exit 0
fi
echo "clang-format would change ${#differ[@]} files (scripts/check-format.sh --fix formats them):"
printf '  %s\n' "${differ[@]}"
exit 1
