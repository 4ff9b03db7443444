#!/usr/bin/env bash
# Usage: tools/install.sh LIBDIR [R CMD INSTALL options]
# Builds Tevrane the standard way and installs it into LIBDIR: R CMD build
# makes a source tarball (it works on its own copy of the sources, so no object
# file lands in the work tree), then R CMD INSTALL installs the tarball.
# Vignettes are not built here (R CMD check builds them). The compiler output
# goes to a log that is shown whole when the build fails; on success only the
# compiler's warnings are shown.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 LIBDIR [R CMD INSTALL options]" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
lib=$(cd "$1" && pwd)
shift

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tevrane-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
if ! R CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1; then
  cat build.log
  echo "Building the Tevrane tarball failed" >&2
  exit 1
fi

echo "Installing Tevrane into $lib"
if ! R CMD INSTALL "$@" -l "$lib" Tevrane_*.tar.gz >install.log 2>&1; then
  cat install.log
  echo "Installing Tevrane failed" >&2
  exit 1
fi
grep -E 'warning:' install.log || true
