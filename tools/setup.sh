#!/usr/bin/env bash
# Usage: tools/setup.sh [LIBDIR]
# Installs what building, testing, benchmarking and checking Tevrane need when
# any of it is missing; quiet when nothing is missing.
#
# - With apt-get (Debian, Ubuntu) and no LIBDIR: the Debian packages
#   r-cran-* and pandoc.
# - Otherwise (other Linux, macOS, or a LIBDIR given): the R packages with
#   install.packages() from CRAN into LIBDIR, or into the user library
#   (R_LIBS_USER) when none is given; pandoc cannot be installed this way, so
#   the script says how to get it (only the vignette needs it).
set -euo pipefail
[ $# -le 1 ] || { echo "usage: $0 [LIBDIR]" >&2; exit 2; }
lib=${1:-}

# The R packages; Debian's package for each is r-cran- and its name in lower
# case. (A plain list: macOS still ships bash 3.2, without associative arrays.)
r_packages="Rcpp rtdists bench testthat future future.apply progressr knitr rmarkdown"

# R packages not found on the library path (with LIBDIR first on it).
missing=$(R_LIBS="${lib:+$lib:}${R_LIBS:-}" Rscript --vanilla -e '
  p <- commandArgs(TRUE)
  cat(p[!nzchar(vapply(p, function(x) system.file(package = x), ""))])' $r_packages)
pandoc_missing=""
command -v pandoc >/dev/null || pandoc_missing=pandoc
[ -z "$missing" ] && [ -z "$pandoc_missing" ] && exit 0

if [ -z "$lib" ] && command -v apt-get >/dev/null; then
  packages=()
  for p in $missing; do packages+=("r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"); done
  [ -n "$pandoc_missing" ] && packages+=(pandoc)
  echo "Installing ${packages[*]} with apt-get"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" </dev/null
  exit 0
fi

if [ -n "$missing" ]; then
  echo "Installing $missing with install.packages() into ${lib:-the user library}"
  Rscript --vanilla -e '
    args <- commandArgs(TRUE)
    lib <- if (nzchar(args[[1]])) args[[1]] else Sys.getenv("R_LIBS_USER")
    dir.create(lib, recursive = TRUE, showWarnings = FALSE)
    repos <- getOption("repos")
    if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) repos <- c(CRAN = "https://cloud.r-project.org")
    install.packages(args[-1], lib = lib, repos = repos, quiet = TRUE)
    gone <- args[-1][!vapply(args[-1], requireNamespace, logical(1), lib.loc = c(lib, .libPaths()), quietly = TRUE)]
    if (length(gone)) stop("could not install: ", paste(gone, collapse = " "))' "$lib" $missing
  [ -z "$lib" ] || echo "Put $lib on the library path to use them: export R_LIBS=$lib"
fi

if [ -n "$pandoc_missing" ]; then
  echo "pandoc is missing: building the vignette (R CMD check) needs it. Install it with the" \
       "system's package manager (macOS: brew install pandoc; Fedora: dnf install pandoc)" \
       "or from the pandoc project's release page. Building, installing and testing do not need it." >&2
fi
