# The number of threads of the compiled trial loops.

lba_threads <- function(n = NULL) {
  if (is.null(n)) return(.lba_threads(NA_integer_))
  # The limit is the compiled loops' (each thread gets its own scratch space).
  limit <- .lba_thread_limit()
  if (!is.numeric(n) || length(n) != 1 || is.na(n) || n < 0 || n != round(n) || n > limit)
    stop("n must be one whole number of threads from 1 to ", limit, ", or 0 for the default", call. = FALSE)
  invisible(.lba_threads(as.integer(n)))
}
