# Participants as the Stan program's likelihood reads them: each one's
# prepared trials registered once with the compiled side, which then gives
# the log-likelihood and its gradient at a free-parameter vector through C
# functions registered with R_RegisterCCallable (one participant,
# Tevrane_participant_log_likelihood; the program's sum over all of them on
# threads, Tevrane_participants_log_likelihood) without calling R.

# What sampler = "nuts" cannot take, with the reason, or NULL. Derived
# entries are R formulas, evaluated (and differentiated) in R on every call;
# censored or truncated trials in cells whose accumulators differ in st0
# have no exact gradient.
nuts_refusal <- function(model) {
  if (is_formula_model(model)) return(formula_nuts_refusal(model))
  derived <- derived_of(model_spec_of(model))
  if (length(derived))
    return(paste0("its derived entries (", paste(names(derived), collapse = ", "), ") are R formulas, which ",
                  "would be evaluated in R at every gradient"))
  if (!has_exact_gradient(model))
    return(paste0("its censored or truncated trials have no exact gradient where the accumulators of a cell ",
                  "differ in st0"))
  NULL
}

check_nuts_model <- function(model) {
  reason <- nuts_refusal(model)
  if (!is.null(reason)) stop("sampler = \"nuts\" cannot sample this model: ", reason, "; use sampler = \"pmwg\"",
                             call. = FALSE)
}

# Where each cell's pc comes from, for the compiled side: the free parameter
# (counted from 0) that is its pc entry, or -1 and the entry's constant
# (NA, an invalid pc, for an entry neither free nor constant).
pc_sources <- function(spec, trials) {
  if (is.null(trials$pc_of_cell)) return(list(parameter = integer(), constant = double()))
  terms <- data_terms_of(spec)
  entry <- terms$pc_entries[trials$pc_of_cell]
  parameter <- match(entry, free_parameters(spec)) - 1L
  constant <- unname(as.double(terms$pc_constants[entry]))
  list(parameter = ifelse(is.na(parameter), -1L, parameter), constant = ifelse(is.na(parameter), constant, 0))
}

# One participant registered from its prepared trials: a handle whose
# attribute "id" is the participant's number in the Stan program's data.
# The participant stays registered while the handle is kept.
nuts_participant <- function(model, trials, min_density) {
  if (is_formula_model(model)) return(formula_nuts_participant(model, trials, min_density))
  if (is.null(.likelihood_model(model))) stop("the model cannot serve the likelihood", call. = FALSE)
  distinct <- trials$distinct
  pc <- pc_sources(model_spec_of(model), trials)
  .register_participant(model, distinct$cell_start, distinct$rt, distinct$weight, min_density, trials$terms,
                        pc$parameter, pc$constant)
}

# Censored or truncated trials of a formula model have no exact gradient
# where st0 differs between accumulators.
formula_nuts_refusal <- function(model) {
  f <- model@formula
  terms <- data_terms_of(model@model)
  st0 <- f$parameters$st0
  if ((!is.null(terms$censor) || !is.null(terms$truncate)) &&
      !all(st0$coefficients %in% names(f$fixed)) && any(c("M", "R") %in% all.vars(st0$terms)))
    return("its censored or truncated trials have no exact gradient where st0 differs between accumulators")
  NULL
}

# One participant of a formula model registered from its prepared trials:
# the design matrices, the formula cells and their terms, evaluated by the
# compiled linear predictors; the handle as nuts_participant's.
formula_nuts_participant <- function(model, trials, min_density) {
  f <- model@formula
  full <- full_coefficients(model, numeric(length(formula_free_parameters(model))))[, 1]
  free <- which(!(f$coefficients %in% names(f$fixed))) - 1L
  pc <- if (!is.null(trials$pc_x))
    list(x = trials$pc_x, offset = match(f$parameters$pc$coefficients[1], f$coefficients) - 1L,
         link = f$parameters$pc$link, cell_row = trials$pc_cell_row - 1L)
  distinct <- trials$distinct
  .register_formula_participant(trials$base_model, trials$formula_cells, full, free, distinct$cell_start,
                                distinct$rt, distinct$weight, min_density, trials$terms, pc)
}
