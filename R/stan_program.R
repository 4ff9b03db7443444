# The Stan program of the NUTS sampler, compiled once per installation: at
# first use it is compiled by rstan and kept under the user's cache
# directory, keyed by the package's version and the program's text, so that
# later sessions, and future workers, load it instead of compiling.

stan_program_files <- function() {
  files <- c(stan = "lba_hierarchical.stan", header = "tevrane_likelihood.hpp")
  paths <- vapply(files, function(f) system.file("stan", f, package = "Tevrane"), "")
  if (!all(nzchar(paths))) stop("the installation of Tevrane lacks its Stan program (inst/stan); reinstall it",
                                call. = FALSE)
  paths
}

# Where the compiled program is kept: a file named by the package's version,
# rstan's, and a hash of the program and its header, in
# getOption("Tevrane.stan_cache") or else tools::R_user_dir("Tevrane",
# "cache"). A new version or an edited program gets a file of its own.
stan_model_cache_file <- function(paths = stan_program_files()) {
  directory <- getOption("Tevrane.stan_cache", tools::R_user_dir("Tevrane", "cache"))
  hash <- substr(unname(tools::md5sum(paths)), 1, 10)
  file.path(directory, sprintf("lba_hierarchical-%s-rstan%s-%s-%s.rds", utils::packageVersion("Tevrane"),
                               utils::packageVersion("rstan"), hash[[1]], hash[[2]]))
}

# The compiled program in this session, so that one session loads it once.
stan_models <- new.env(parent = emptyenv())

# The compiled Stan program: this session's, the cache's, or compiled now
# (about a minute and a half, with a message saying so) and written to the
# cache. Written under a temporary name and renamed, so that two sessions
# compiling at once never read a half-written file.
lba_stan_model <- function(quiet = FALSE) {
  paths <- stan_program_files()
  file <- stan_model_cache_file(paths)
  if (!is.null(stan_models[[file]])) return(stan_models[[file]])
  model <- if (file.exists(file)) tryCatch(readRDS(file), error = function(e) NULL)
  if (is.null(model)) {
    if (!quiet) message("Compiling the Stan program of sampler = \"nuts\" once for this installation ",
                        "(about 90 seconds); it is kept in ", dirname(file))
    # The header is included by its full path, since rstan compiles elsewhere.
    include <- sprintf("\n#include \"%s\"\n", normalizePath(paths[["header"]]))
    model <- rstan::stan_model(file = paths[["stan"]], model_name = "lba_hierarchical", allow_undefined = TRUE,
                               includes = include, auto_write = FALSE)
    dir.create(dirname(file), recursive = TRUE, showWarnings = FALSE)
    partial <- tempfile("lba_hierarchical", tmpdir = dirname(file), fileext = ".rds")
    saved <- tryCatch({
      saveRDS(model, partial)
      file.rename(partial, file)
    }, error = function(e) FALSE)
    if (!isTRUE(saved)) {
      unlink(partial)
      warning("could not keep the compiled Stan program in ", dirname(file), "; the next session compiles it again",
              call. = FALSE)
    }
  }
  stan_models[[file]] <- model
  model
}
