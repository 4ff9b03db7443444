# Wall time of one likelihood call on an idle machine and on a loaded one,
# one thread against two and against the default.
#
#   Rscript bench/threads.R [LIBRARY]
#
# log_likelihood on trials prepared once (the recovery design: 2 x 2 cells,
# st0 = 0), the value alone and the value with its gradient, at 1e3, 1e4 and
# 1e5 trials. Each case is timed with lba_threads(1), lba_threads(2) and the
# default (lba_threads(0)), interleaved in rounds of random order
# (mark_rounds), first with
# the machine as it is and then with one busy R process per core started
# beside it (each an endless loop of arithmetic). Medians in microseconds,
# each count's ratio to one thread, and the default's ratio of mean times
# (which a long series of calls, an optimiser's, pays). The idle figures mean idle only on a
# machine with nothing else running.
#
# Then where a second thread starts to pay: the same calls from 500 to 4,000
# trials with every loop split (option Tevrane.throttle = 1), one thread
# against two, on the machine as it is. The default throttle (1,024 trials'
# work per thread, so two threads from 2,048 trials) sits above where the
# ratio falls below 1 (between 1,000 and 1,500 trials on a 2-core slice of
# the development machine), leaving room for machines whose threads wake
# more slowly.
#
# To measure a slice of a larger machine, run it under taskset (e.g.
# taskset -c 0,1 Rscript bench/threads.R): the cores loaded and the default
# count follow the affinity.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1) .libPaths(c(args[[1]], .libPaths()))
suppressPackageStartupMessages({
  library(Tevrane)
  library(bench)
})
options(width = 200)
source(file.path("bench", "helpers.R"))

# The cores this process may use (CPU affinity included: under taskset the
# bench measures the slice it is given).
cores <- parallelly::availableCores()
model <- recovery_model()
cases <- lapply(c(1e3, 1e4, 1e5), function(n) {
  set.seed(1)
  data <- simulate(model, nsim = n / 2, parameters = recovery_truth)
  list(n = n, trials = prepare_trials(model, data))
})

time_case <- function(case, gradient, rounds) {
  # The count is set by the compiled setter alone (lba_threads(0) also asks
  # parallelly for the cores, some milliseconds that an optimiser never pays).
  one <- quote({ set_threads(1L); log_likelihood(model, recovery_truth, trials, gradient = gradient) })
  two <- quote({ set_threads(2L); log_likelihood(model, recovery_truth, trials, gradient = gradient) })
  default <- quote({ set_threads(0L); log_likelihood(model, recovery_truth, trials, gradient = gradient) })
  env <- list2env(list(model = model, trials = case$trials, gradient = gradient, set_threads = Tevrane:::.lba_threads),
                  parent = globalenv())
  m <- mark_rounds(list(one = one, two = two, default = default), rounds, env = env, shuffle = TRUE)
  list(median = m$median * 1e6, mean = m$mean * 1e6)
}

run_all <- function(load) {
  rows <- list()
  for (case in cases) for (gradient in c(FALSE, TRUE)) {
    rounds <- if (case$n >= 1e5) 41 else 201
    timed <- time_case(case, gradient, rounds)
    t <- timed$median
    rows[[length(rows) + 1]] <- data.frame(
      machine = load, trials = case$n, call = if (gradient) "value + gradient" else "value",
      one_us = round(t[["one"]]), two_us = round(t[["two"]]), default_us = round(t[["default"]]),
      two_ratio = round(t[["two"]] / t[["one"]], 2), default_ratio = round(t[["default"]] / t[["one"]], 2),
      default_mean_ratio = round(timed$mean[["default"]] / timed$mean[["one"]], 2))
  }
  lba_threads(0)
  do.call(rbind, rows)
}

idle <- run_all("idle")

# One busy R process per core.
busy <- lapply(seq_len(cores), function(i)
  processx::process$new(file.path(R.home("bin"), "Rscript"), c("-e", "x <- 0; repeat x <- x + 1")))
Sys.sleep(2)
loaded <- tryCatch(run_all(sprintf("%d busy processes", cores)), finally = for (p in busy) p$kill())

cat(sprintf("Threads: default %d (lba_threads()), %d cores\n", lba_threads(), cores))
print(rbind(idle, loaded), row.names = FALSE)

options(Tevrane.throttle = 1)
crossover <- do.call(rbind, lapply(c(500, 1000, 1500, 2000, 3000, 4000), function(n) {
  set.seed(1)
  trials <- prepare_trials(model, simulate(model, nsim = n / 2, parameters = recovery_truth))
  do.call(rbind, lapply(c(FALSE, TRUE), function(gradient) {
    t <- time_case(list(trials = trials), gradient, 201)$median
    data.frame(trials = n, call = if (gradient) "value + gradient" else "value", one_us = round(t[["one"]]),
               two_us = round(t[["two"]]), two_ratio = round(t[["two"]] / t[["one"]], 2))
  }))
}))
options(Tevrane.throttle = NULL)
lba_threads(0)
cat("\nEvery loop split (Tevrane.throttle = 1), the machine as it is:\n")
print(crossover, row.names = FALSE)
