#!/usr/bin/env bash
# Usage: tools/copy-tree.sh DEST
# Copies the package sources of the work tree into DEST (created if needed),
# leaving out git data, local libraries, check folders, tarballs and objects,
# so that builds run on the copy and never write into the work tree.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
tar -C "$root" --exclude=./.git --exclude=./.lib --exclude='*.Rcheck' \
    --exclude='*.o' --exclude='*.so' --exclude='*.tar.gz' -cf - . | tar -C "$1" -xf -
