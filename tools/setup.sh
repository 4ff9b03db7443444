#!/usr/bin/env bash
# Usage: tools/setup.sh [LIBDIR]
# Installs what building, testing, benchmarking and checking Tevrane need when
# any of it is missing; quiet when nothing is missing.
#
# - With apt-get (Debian, Ubuntu) and no LIBDIR: the Debian packages
#   r-cran-* and pandoc; the R packages Debian does not package (pmwg and its
#   condMVNorm) with install.packages() from CRAN into R's default library.
# - Otherwise (other Linux, macOS, or a LIBDIR given): the R packages with
#   install.packages() from CRAN into LIBDIR, or into the user library
#   (R_LIBS_USER) when none is given; pandoc cannot be installed this way, so
#   the script says how to get it (only the vignette needs it).
set -euo pipefail
[ $# -le 1 ] || { echo "usage: $0 [LIBDIR]" >&2; exit 2; }
lib=${1:-}

# The R packages; Debian's package for each is r-cran- and its name in lower
# case. (A plain list: macOS still ships bash 3.2, without associative arrays.)
r_packages="Rcpp parallelly processx rtdists bench testthat future future.apply progressr knitr rmarkdown posterior loo rstan"
# The R packages Debian has no package for: always from CRAN. Debian's
# r-cran-bh is an empty stand-in without Boost's headers, which rstan's
# compiler needs, so BH counts as missing until its headers are there.
cran_only="condMVNorm pmwg BH"

# R packages not found on the library path (with LIBDIR first on it).
missing=$(R_LIBS="${lib:+$lib:}${R_LIBS:-}" Rscript --vanilla -e '
  p <- commandArgs(TRUE)
  found <- function(x) if (x == "BH") system.file("include", "boost", package = x) else system.file(package = x)
  cat(p[!nzchar(vapply(p, found, ""))])' $r_packages $cran_only)
pandoc_missing=""
command -v pandoc >/dev/null || pandoc_missing=pandoc
[ -z "$missing" ] && [ -z "$pandoc_missing" ] && exit 0

# install.packages() from CRAN into LIBDIR (the first writable library when
# empty: R's default library, else the user library).
install_from_cran() {
  echo "Installing ${*:2} with install.packages() into ${1:-the default library}"
  Rscript --vanilla -e '
    args <- commandArgs(TRUE)
    lib <- args[[1]]
    if (!nzchar(lib)) {
      writable <- .libPaths()[file.access(.libPaths(), 2) == 0]
      lib <- if (length(writable)) writable[[1]] else Sys.getenv("R_LIBS_USER")
    }
    dir.create(lib, recursive = TRUE, showWarnings = FALSE)
    repos <- getOption("repos")
    if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) repos <- c(CRAN = "https://cloud.r-project.org")
    install.packages(args[-1], lib = lib, repos = repos, quiet = TRUE)
    gone <- args[-1][!vapply(args[-1], requireNamespace, logical(1), lib.loc = c(lib, .libPaths()), quietly = TRUE)]
    if (length(gone)) stop("could not install: ", paste(gone, collapse = " "))' "$1" "${@:2}"
}

if [ -z "$lib" ] && command -v apt-get >/dev/null; then
  packages=()
  from_cran=()
  for p in $missing; do
    case " $cran_only " in
      *" $p "*) from_cran+=("$p") ;;
      *) packages+=("r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')") ;;
    esac
  done
  [ -n "$pandoc_missing" ] && packages+=(pandoc)
  if [ ${#packages[@]} -gt 0 ]; then
    echo "Installing ${packages[*]} with apt-get"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" </dev/null
  fi
  [ ${#from_cran[@]} -eq 0 ] || install_from_cran "" "${from_cran[@]}"
  exit 0
fi

if [ -n "$missing" ]; then
  install_from_cran "${lib:-$(Rscript --vanilla -e 'cat(Sys.getenv("R_LIBS_USER"))')}" $missing
  [ -z "$lib" ] || echo "Put $lib on the library path to use them: export R_LIBS=$lib"
fi

if [ -n "$pandoc_missing" ]; then
  echo "pandoc is missing: building the vignette (R CMD check) needs it. Install it with the" \
       "system's package manager (macOS: brew install pandoc; Fedora: dnf install pandoc)" \
       "or from the pandoc project's release page. Building, installing and testing do not need it." >&2
fi
