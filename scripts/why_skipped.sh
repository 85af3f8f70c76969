#!/usr/bin/env bash
# After ctest: for each test that skipped, the lines of its output that say
# so, from ctest's JUnit report (ctest --output-junit FILE).
# usage: why_skipped.sh JUNIT_FILE
[ -e "$1" ] || exit 0
awk '
  function unescape(text) {
    gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
    gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text); return text
  }
  /<testcase / { match($0, /name="[^"]*"/); name = unescape(substr($0, RSTART + 6, RLENGTH - 7)); skipped = 0 }
  /<skipped/ { skipped = 1 }
  /<system-out>/ { output = skipped; sub(/.*<system-out>/, "") }
  output {
    ended = sub(/<\/system-out>.*/, "")
    if (tolower($0) ~ /skip/) {
      if (!said++) print "Why tests skipped:"
      print "  " name ": " unescape($0)
    }
    if (ended) output = 0
  }' "$1"
