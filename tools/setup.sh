#!/usr/bin/env bash
# Installs the R packages that building, testing and benchmarking Tevrane need,
# from Debian's packages, when any is missing. Quiet when nothing is missing.
set -euo pipefail

# R package and the Debian package that provides it.
declare -A debian=(
  [Rcpp]=r-cran-rcpp
  [rtdists]=r-cran-rtdists
  [bench]=r-cran-bench
  [testthat]=r-cran-testthat
)

missing=$(Rscript --vanilla -e '
  p <- commandArgs(TRUE)
  cat(p[!nzchar(vapply(p, function(x) system.file(package = x), ""))])' "${!debian[@]}")
[ -z "$missing" ] && exit 0

packages=()
for p in $missing; do packages+=("${debian[$p]}"); done
echo "Installing ${packages[*]} (missing: $missing)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" </dev/null
