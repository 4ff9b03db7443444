#!/usr/bin/env bash
# Usage: tools/valgrind.sh [LIBDIR] [TESTDIR]
# Runs the test suite under valgrind memcheck and fails (status 1) on any
# memory error valgrind reports: invalid reads and writes, uses of
# uninitialised values, invalid frees. Leaks are not checked (R keeps memory
# until it exits). Without LIBDIR the package is built and installed into a
# temporary library first; TESTDIR defaults to tests/testthat.
#
# Slow (about 15 minutes for the suite that takes 40 s without valgrind),
# so it is not part of CI. The valgrind log is kept in valgrind.log in the
# temporary directory printed at the start, and the summary is printed at
# the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tevrane-valgrind.XXXXXX")
echo "Working in $work"
if [ $# -ge 1 ]; then
  lib=$(cd "$1" && pwd)
else
  lib="$work/lib"
  bash tools/install.sh "$lib"
fi
tests=${2:-tests/testthat}

log="$work/valgrind.log"
set +e
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" R --vanilla --no-echo \
  -d "valgrind --tool=memcheck --error-exitcode=1 --leak-check=no --log-file=$log" \
  -f tools/run-tests.R --args "$tests"
status=$?
set -e

echo
grep -E "ERROR SUMMARY|Invalid|uninitialised|Mismatched" "$log" | sort | uniq -c | sort -rn | head -20 || true
if [ "$status" -ne 0 ]; then
  echo "valgrind or the test suite failed (status $status); the log is $log" >&2
  exit 1
fi
echo "valgrind: no memory error in the test suite"
