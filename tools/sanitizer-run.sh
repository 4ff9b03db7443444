#!/usr/bin/env bash
# Usage: tools/sanitizer-run.sh LIBDIR COMMAND [ARGS...]
# Runs COMMAND (for example Rscript tools/run-tests.R) with the sanitizer
# build in LIBDIR first on the library path and the sanitizer runtime
# preloaded. Fails when COMMAND fails or when its output holds any sanitizer
# report: a report from UndefinedBehaviorSanitizer inside R does not always
# end the process with a non-zero status.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 LIBDIR COMMAND [ARGS...]" >&2; exit 2; }
lib=$(cd "$1" && pwd)
shift

asan=$(g++ -print-file-name=libasan.so)
[ -f "$asan" ] || { echo "libasan.so not found (g++ -print-file-name=libasan.so gave $asan)" >&2; exit 1; }

log=$(mktemp "${TMPDIR:-/tmp}/tevrane-sanitizer.XXXXXX")
trap 'rm -f "$log"' EXIT

set +e
env R_LIBS="$lib${R_LIBS:+:$R_LIBS}" \
    LD_PRELOAD="$asan" \
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

if grep -q -E 'runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY: (Address|UndefinedBehavior)Sanitizer' "$log"; then
  echo "Sanitizer report found in the output of: $*" >&2
  exit 1
fi
exit "$status"
