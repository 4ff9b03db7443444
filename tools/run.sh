#!/usr/bin/env bash
# Usage: tools/run.sh
# Installs what is missing, builds and installs Tevrane into the project's own
# library .lib/, and runs the demonstration tools/demo.R.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
bash tools/install.sh .lib
R_LIBS="$root/.lib${R_LIBS:+:$R_LIBS}" Rscript tools/demo.R
