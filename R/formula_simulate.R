# Parameters and simulated trials of a formula model, trial by trial, from
# the covariates of prepared trials.

# Every parameter's value for each covariate row (rows) and accumulator
# (columns), under one coefficient vector: a list by parameter, pc a
# vector by row.
formula_parameter_values <- function(model, parameters, trials) {
  f <- model@formula
  full <- setNames(full_coefficients(model, parameters)[, 1], f$coefficients)
  n_accumulators <- length(model@model@accumulators)
  values <- Map(function(name, p) {
    x <- if (name == "pc") trials$pc_x else trials$formula_cells$x[[match(name, formula_rows)]]
    eta <- as.vector(x %*% full[p$coefficients])
    value <- inverse_link(p$link, eta)
    if (name == "pc") value else matrix(value, ncol = n_accumulators, byrow = TRUE)
  }, names(f$parameters), f$parameters)
  values
}

# One simulated trial per prepared trial, from its covariate row, by rLBA
# (R's generator): data with the simulated RT and R (response names). st0 is
# the first accumulator's; a contaminant is not simulated.
simulate_formula_trials <- function(model, parameters, trials) {
  values <- formula_parameter_values(model, parameters, trials)
  responses <- model@model@accumulators
  row <- trials$row
  by_accumulator <- function(p) lapply(seq_along(responses), function(a) values[[p]][row, a])
  drawn <- rLBA(length(row), A = by_accumulator("A"),
                b = lapply(seq_along(responses), function(a) values$A[row, a] + values$B[row, a]),
                t0 = by_accumulator("t0"), mean_v = by_accumulator("mean_v"), sd_v = by_accumulator("sd_v"),
                st0 = values$st0[row, 1], silent = TRUE)
  data.frame(RT = drawn$rt, R = factor(responses[drawn$response], levels = responses))
}
