#!/usr/bin/env bash
# Usage: tools/check.sh
# Everything CI checks, in order: install what is missing, check the floors of
# src/ (tools/check-layers.R), build and install
# the package into a temporary library, run the test suite, build it again with
# AddressSanitizer + UndefinedBehaviorSanitizer and run the suite and a short
# fuzz on that build, and finally R CMD check. Stops at the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

start=$SECONDS
step() { printf '\n==> %s [%ds]\n' "$1" $((SECONDS - start)); }

step "Installing what is missing"
bash tools/setup.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/tevrane-check.XXXXXX")
# Kept after a failure, for replaying what failed on the same builds.
trap 'status=$?; if [ $status -eq 0 ]; then rm -rf "$work"; else echo "Builds kept in $work" >&2; fi' EXIT

step "Layers of src/: includes go down, no cycle"
Rscript tools/check-layers.R

step "Building and installing the package"
bash tools/install.sh "$work/lib"

step "Test suite"
R_LIBS="$work/lib${R_LIBS:+:$R_LIBS}" Rscript tools/run-tests.R tests/testthat "$work/summary"

step "Building with AddressSanitizer and UndefinedBehaviorSanitizer"
bash tools/sanitizer-build.sh "$work/sanlib"

step "Test suite on the sanitizer build"
bash tools/sanitizer-run.sh "$work/sanlib" Rscript tools/run-tests.R tests/testthat

if [ -f tools/fuzz.R ]; then
  step "Fuzz on the sanitizer build"
  bash tools/sanitizer-run.sh "$work/sanlib" \
    Rscript tools/fuzz.R --calls 2000 --lib "$work/sanlib" --sanitizer
else
  step "Fuzz skipped: tools/fuzz.R is not there yet"
fi

step "R CMD check"
bash tools/r-cmd-check.sh

step "All checks passed"
cat "$work/summary"
