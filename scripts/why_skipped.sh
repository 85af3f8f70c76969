#!/usr/bin/env bash
# After ctest: the line in which each test that skipped said why, from the
# log of the last run.
# usage: why_skipped.sh BUILD_DIR
log=$1/Testing/Temporary/LastTest.log
[ -e "$log" ] || exit 0
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /^Output:$/ { output = 1; next }
     /^<end of output>$/ { output = 0 }
     output && tolower($0) ~ /skipped/ { if (!said++) print "Why tests skipped:"; print "  " name ": " $0 }' "$log"
