# Speed of the standard family dLBA, pLBA, qLBA, rLBA against rtdists'
# functions of the same names, and the memory of rLBA(1e7).
#
#   Rscript bench/family.R            (Tevrane, rtdists and bench installed)
#
# One race throughout: 2 accumulators, A = 0.5, b = 1, t0 = 0.2,
# mean_v = c(2.4, 1.6), sd_v = 1, drifts truncated at 0. Both packages get the
# same trials in each comparison; where rtdists takes seconds per call the
# comparison runs on fewer trials (rtdists' cost grows linearly with them,
# as does Tevrane's). Figures are medians of interleaved rounds
# (mark_rounds) in one run; the ratio is rtdists' median over Tevrane's. Wall-clock times on a busy
# machine are noisy: the ratios matter, the absolute times less so.

suppressPackageStartupMessages({
  library(Tevrane)
  library(bench)
})
stopifnot(requireNamespace("rtdists", quietly = TRUE))
options(width = 200)
source(file.path("bench", "helpers.R"))

race <- list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1)
set.seed(20261216)
trials <- function(n) list(rt = runif(n, 0.25, 2.5), response = sample.int(2, n, replace = TRUE))

# One comparison: Tevrane's and rtdists' function on the same arguments,
# checked to agree to `tolerance` first, then timed.
compare <- function(label, n, ours, theirs, arguments, iterations, tolerance) {
  a <- do.call(ours, arguments)
  b <- suppressWarnings(do.call(theirs, c(arguments, silent = TRUE)))
  if (is.data.frame(a)) stopifnot(nrow(a) == nrow(b)) else stopifnot(isTRUE(all.equal(a, b, tolerance = tolerance)))
  medians <- mark_rounds(alist(Tevrane = do.call(ours, arguments),
                               rtdists = suppressWarnings(do.call(theirs, c(arguments, silent = TRUE)))),
                         rounds = iterations)$median
  data.frame(call = label, trials = n, "Tevrane (s)" = medians[["Tevrane"]], "rtdists (s)" = medians[["rtdists"]],
             "ratio" = medians[["rtdists"]] / medians[["Tevrane"]], check.names = FALSE)
}

rows <- list()
x <- trials(1e5)
rows[[1]] <- compare("dLBA, st0 = 0", 1e5, dLBA, rtdists::dLBA, c(x, race), 5, 1e-10)
x <- trials(1e4)
rows[[2]] <- compare("dLBA, st0 = 0.2", 1e4, dLBA, rtdists::dLBA, c(x, race, st0 = 0.2), 3, 1e-6)
x <- trials(1e3)
rows[[3]] <- compare("pLBA, st0 = 0", 1e3, pLBA, rtdists::pLBA, c(x, race), 3, 1e-4)
# At small sizes the fixed cost of a call (checks, setup) weighs most.
x <- trials(500)
rows[[length(rows) + 1]] <- compare("pLBA, st0 = 0", 500, pLBA, rtdists::pLBA, c(x, race), 9, 1e-4)
p <- list(p = runif(100, 0.05, 0.95), response = sample.int(2, 100, replace = TRUE))
rows[[length(rows) + 1]] <- compare("qLBA, st0 = 0, scale_p", 100, qLBA, rtdists::qLBA, c(p, race, scale_p = TRUE), 3, 1e-3)
rows[[length(rows) + 1]] <- compare("rLBA, st0 = 0.1", 1e5, rLBA, rtdists::rLBA, c(n = 1e5, race, st0 = 0.1), 5, NA)
cat("== Tevrane against rtdists (median seconds per call; ratio = rtdists / Tevrane) ==\n")
print(format(do.call(rbind, rows), digits = 3), row.names = FALSE)

# Memory allocated by R during rLBA(1e7), beside the size of its result (two
# columns: 8 bytes of rt and 4 of response per trial).
cat("\n== Memory of rLBA(n = 1e7) ==\n")
m <- bench::mark(result <- do.call(rLBA, c(n = 1e7, race, st0 = 0.1)),
                 iterations = 1, check = FALSE, memory = TRUE, filter_gc = FALSE)
size <- as.numeric(object.size(result))
allocated <- as.numeric(m$mem_alloc)
print(format(data.frame("allocated (MB)" = allocated / 2^20, "result object.size (MB)" = size / 2^20,
                        "allocated / result" = allocated / size, "time (s)" = as.numeric(m$median),
                        check.names = FALSE), digits = 3), row.names = FALSE)
