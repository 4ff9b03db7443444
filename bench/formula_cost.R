# Cost of a formula model's likelihood when a numeric covariate takes a new
# value on every trial (one formula cell per trial and response), against the
# parameter_map model with the same trials (four cells), on one thread.
#
#   Rscript bench/formula_cost.R     (Tevrane and bench installed)
#
# The recovery design of bench/helpers.R (S by response, drift by M,
# threshold by response), st0 = 0 and sd_v = 1 fixed; the formula model adds a
# slope of the drift on x (n distinct values spread over [-1, 1] in random order):
# mean_v ~ M * x, B ~ 0 + R, A ~ 1, t0 ~ 1. Both on trials prepared once (the
# path of an optimiser), value alone and value with the gradient, at
# n = 1e4 and 1e5 trials. Times are medians of interleaved rounds
# (mark_rounds); the ratio is formula / cell. Goal: at most 3.
source("bench/helpers.R")
suppressPackageStartupMessages(library(Tevrane))
lba_threads(1)

cell_model <- recovery_model()
formula_model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                             formula = list(mean_v ~ M * x, B ~ 0 + R, A ~ 1, t0 ~ 1), covariates = "x",
                             match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
coefficients <- c("A.(Intercept)" = log(0.5), B.Rr1 = log(0.6), B.Rr2 = log(0.8), "mean_v.(Intercept)" = 2.5,
                  mean_v.Mfalse = -1.5, mean_v.x = 0.3, "mean_v.Mfalse:x" = -0.2,
                  "t0.(Intercept)" = log(0.2))[free_parameters(formula_model)]

rows <- list()
for (n in c(1e4, 1e5)) {
  set.seed(1)
  data <- simulate(cell_model, nsim = n / 2, parameters = recovery_truth)
  data$x <- seq(-1, 1, length.out = nrow(data))[sample.int(nrow(data))]
  cell_trials <- prepare_trials(cell_model, data)
  formula_trials <- prepare_trials(formula_model, data)
  p <- recovery_truth[free_parameters(cell_model)]
  stopifnot(length(formula_trials$distinct$rt) == nrow(data), formula_trials$n_covariate_rows == nrow(data))
  times <- mark_rounds(list(
    cell_value = quote(Tevrane:::trials_log_likelihood(cell_model, p, cell_trials, 1e-10)),
    formula_value = quote(Tevrane:::formula_trials_log_likelihood(formula_model, coefficients, formula_trials, 1e-10)),
    cell_gradient = quote(Tevrane:::trials_log_likelihood(cell_model, p, cell_trials, 1e-10, gradient = TRUE)),
    formula_gradient = quote(Tevrane:::formula_trials_log_likelihood(formula_model, coefficients, formula_trials,
                                                                     1e-10, gradient = TRUE))), rounds = 15)
  m <- times$median
  rows[[length(rows) + 1]] <- data.frame(
    n = n, what = c("value", "value + gradient"),
    cell_ms = 1e3 * m[c("cell_value", "cell_gradient")], formula_ms = 1e3 * m[c("formula_value", "formula_gradient")],
    ratio = m[c("formula_value", "formula_gradient")] / m[c("cell_value", "cell_gradient")], row.names = NULL)
}
result <- do.call(rbind, rows)
print(result, digits = 3)
write.csv(result, "bench/formula_cost.csv", row.names = FALSE)
