# Parameters of a formula model, trial by trial, from the covariates of
# prepared trials.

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
