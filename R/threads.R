# The number of threads of the compiled trial loops.

lba_threads <- function(n = NULL) {
  if (is.null(n)) return(.lba_threads(NA_integer_))
  # The limit is the compiled loops' (each thread gets its own scratch space).
  limit <- .lba_thread_limit()
  if (!whole_numbers(n, 0, limit, n = 1))
    stop("n must be one whole number of threads from 1 to ", limit, ", or 0 for the default", call. = FALSE)
  before <- .lba_threads(NA_integer_)
  if (n == 0) .lba_default_threads(available_threads())
  .lba_threads(as.integer(n))
  invisible(before)
}

# The cores this process may use by the rules of R's parallel ecosystem
# (parallelly::availableCores(): CPU affinity, cgroups limits, job schedulers
# such as Slurm, R CMD check's limit of two, the option mc.cores), and no more
# than OMP_NUM_THREADS when it is set (users of compiled packages set it to
# hold every threaded library to a count).
available_threads <- function() {
  n <- parallelly::availableCores()
  omp <- suppressWarnings(as.integer(Sys.getenv("OMP_NUM_THREADS", "")))
  if (!is.na(omp) && omp >= 1) n <- min(n, omp)
  max(1L, min(as.integer(n), .lba_thread_limit()))
}

# The likelihood on one thread until the calling function returns; then the
# setting comes back as it was (a count set with lba_threads(n), or the
# default, which keeps following mc.cores and forks).
one_thread_until_exit <- function(envir = parent.frame()) {
  setting <- .lba_thread_setting()
  .lba_threads(1L)
  do.call(on.exit, list(bquote(.lba_threads(.(setting))), add = TRUE), envir = envir)
}
