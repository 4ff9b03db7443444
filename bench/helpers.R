# What the benchmarks share; each script in bench/ sources this file (run the
# scripts from the package root: Rscript bench/NAME.R).

# Parameter matrices: unequal accumulators, truncated drifts, st0 = 0 (so that
# rtdists, which has no per-call non-decision draw, computes the same
# densities and draws from the same race).
models <- list(
  "2 acc" = rbind(A = c(0.5, 0.6), b = c(1.0, 1.1), mean_v = c(2.4, 1.2), sd_v = c(1.0, 0.8),
                  st0 = 0, t0 = c(0.20, 0.25)),
  "4 acc" = rbind(A = c(0.5, 0.6, 0.4, 0.5), b = c(1.0, 1.1, 0.9, 1.2),
                  mean_v = c(2.4, 1.6, 1.2, 0.8), sd_v = c(1.0, 0.8, 1.2, 0.9),
                  st0 = 0, t0 = c(0.20, 0.25, 0.22, 0.18))
)

# A parameter matrix as rtdists' LBA functions take it: A, b and t0 per
# accumulator in lists, the drift parameters as vectors.
rtdists_args <- function(pm) list(A = as.list(pm["A", ]), b = as.list(pm["b", ]), t0 = as.list(pm["t0", ]),
                                  mean_v = unname(pm["mean_v", ]), sd_v = unname(pm["sd_v", ]), silent = TRUE)

# bench::mark run in rounds, one iteration of every expression per round and
# the order reversed every other round, so that a change in the machine's load
# falls on all of them alike. With shuffle = TRUE each round takes its own
# random order instead: on a loaded machine, whose other processes take the
# cores in regular time slices, a fixed pattern can put one expression in
# the same phase of them round after round. The median, mean and fastest
# time of each expression over the rounds, in seconds.
mark_rounds <- function(exprs, rounds, env = parent.frame(), shuffle = FALSE) {
  times <- matrix(NA_real_, rounds, length(exprs), dimnames = list(NULL, names(exprs)))
  for (r in seq_len(rounds)) {
    order <- if (shuffle) sample.int(length(exprs)) else if (r %% 2 == 1) seq_along(exprs) else rev(seq_along(exprs))
    m <- bench::mark(exprs = unname(exprs[order]), iterations = 1, check = FALSE, memory = FALSE,
                     filter_gc = FALSE, env = env)
    times[r, order] <- vapply(m$time, function(x) as.numeric(x)[1], 0)
  }
  list(median = apply(times, 2, median), mean = colMeans(times), min = apply(times, 2, min))
}

# The recovery design of tests/testthat/test-fit.R: stimulus S (s1, s2) by
# response (r1, r2), the drift by match, the threshold distance by response,
# and the parameters its data are drawn from.
recovery_model <- function(constants = c(sd_v = 1, st0 = 0))
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = constants)
recovery_truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)

# The Forstmann data (pmwg's copy; condition 1 accuracy, 3 speed emphasis)
# with EMC2's model of them: drift by match, sd_v free for the matching
# accumulator (sd_v.false = 1), B by emphasis, A and t0 shared, st0 = 0.
forstmann_emc2 <- function() {
  f <- pmwg::forstmann
  emphasis <- c("accuracy", "neutral", "speed")
  data <- data.frame(subject = f$subject, E = factor(emphasis[f$condition], emphasis),
                     S = factor(paste0("s", f$stim), c("s1", "s2")), R = factor(paste0("r", f$resp), c("r1", "r2")),
                     RT = f$rt)
  model <- Tevrane::build_model(factors = list(S = c("s1", "s2"), E = emphasis), responses = c("r1", "r2"),
                                parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "M", st0 = "1", t0 = "1"),
                                match_map = list(M = list(s1 = "r1", s2 = "r2")),
                                constants = c(sd_v.false = 1, st0 = 0))
  list(data = data, model = model)
}
