#!/usr/bin/env bash
# Usage: tools/install.sh LIBDIR [R CMD INSTALL options]
# Builds Tevrane from a temporary copy of the work tree and installs it into
# LIBDIR, so that no object file lands in the work tree. The compiler output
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
bash "$root/tools/copy-tree.sh" "$tmp/Tevrane"

echo "Installing Tevrane into $lib"
if ! R CMD INSTALL "$@" -l "$lib" "$tmp/Tevrane" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "Installing Tevrane failed" >&2
  exit 1
fi
grep -E 'warning:' "$tmp/install.log" || true
