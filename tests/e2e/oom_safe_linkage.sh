#!/usr/bin/env bash
# What the library links shows that a call with no memory left can answer:
# its thread-local data is in the static reserve (initial-exec, small), so
# no thread's first call has to allocate it, and it calls neither operator
# new nor anything of the C++ runtime that throws bad_alloc or, as a
# failed std::mutex lock does, system_error. A throw would
# allocate libstdc++'s thread-local exception state, and glibc aborts the
# host when it cannot.
# usage: oom_safe_linkage.sh LIBRARY
set -u
library=$1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

dynamic_tls=$(readelf -rW "$library" | grep -E 'R_X86_64_(DTPMOD64|DTPOFF64|TLSDESC)')
[ -z "$dynamic_tls" ] || fail "dynamic-model thread-local data:"$'\n'"$dynamic_tls"

imports=$(nm -D --undefined-only "$library" | awk '{print $NF}')
throwing=$(grep -E '^(__tls_get_addr|_Znw|_Zna|__cxa_throw|__cxa_allocate_exception|_ZSt(17__throw_bad_alloc|20__throw_length_error|28__throw_bad_array_new_length|20__throw_system_error))' <<<"$imports")
[ -z "$throwing" ] || fail "calls that allocate thread-local data or throw on no memory:"$'\n'"$throwing"

# The loader's reserve for libraries loaded later is a few hundred bytes.
tls_size=$(readelf -lW "$library" | awk '$1 == "TLS" {print $6}')
if [ -n "$tls_size" ] && (( tls_size > 64 )); then
  fail "thread-local data of $((tls_size)) bytes, more than 64"
fi

[ "$failed" = 0 ] && echo "out-of-memory linkage: $((${tls_size:-0})) bytes of thread-local data, static model; no throwing allocation"
exit "$failed"
