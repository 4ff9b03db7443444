#!/usr/bin/env bash
# Usage: tools/r-cmd-check.sh
# R CMD build (vignettes included) into a temporary directory, then R CMD check
# --no-manual of the tarball with the network checks off. The test suite is left out (tools/check.sh
# runs it on its own); WITH_TESTS=1 runs it inside the check as well.
# Fails on any ERROR or WARNING; NOTEs are shown but accepted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tevrane-rcheck.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cd "$tmp"
R CMD build --no-manual "$root"
tests=--no-tests
[ "${WITH_TESTS:-0}" = 1 ] && tests=
status=0
_R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --no-manual $tests Tevrane_*.tar.gz || status=$?

log=Tevrane.Rcheck/00check.log
if [ "$status" -ne 0 ] || grep -q -E '^Status: .*(ERROR|WARNING)' "$log"; then
  for f in Tevrane.Rcheck/00install.out Tevrane.Rcheck/*.Rout.fail; do
    [ -f "$f" ] && { echo "---- $f"; tail -n 60 "$f"; }
  done
  echo "R CMD check found an ERROR or a WARNING" >&2
  exit 1
fi
