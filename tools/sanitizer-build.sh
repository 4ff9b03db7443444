#!/usr/bin/env bash
# Usage: tools/sanitizer-build.sh LIBDIR
# Installs Tevrane built with AddressSanitizer and UndefinedBehaviorSanitizer
# into LIBDIR. The library can only be loaded with the sanitizer runtime
# preloaded: run R code on it with tools/sanitizer-run.sh LIBDIR COMMAND...
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 LIBDIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
R_MAKEVARS_USER="$here/sanitizer.mk" bash "$here/install.sh" "$1" --no-test-load
