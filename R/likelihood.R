# The log-likelihood of observed trials under a model: the data frame is
# turned once into one cell number and one response time per trial
# (prepare_trials), identical (cell, response time) pairs are counted rather
# than repeated, and the compiled routine sums the log densities cell by
# cell, for one parameter vector or a matrix of them.

# A matrix of free-parameter vectors, one per column, in the model's order:
# row names, when given, must be the free parameters (in any order).
order_parameter_rows <- function(model, parameters) {
  if (!is.numeric(parameters))
    stop("parameters must be a numeric vector, or a numeric matrix with one parameter vector per column",
         call. = FALSE)
  free <- free_parameters(model)
  check_vector_length(model, NROW(parameters), free)
  given <- rownames(parameters)
  if (!is.null(given) && nrow(parameters) == length(free)) {
    if (!setequal(given, free) || anyDuplicated(given))
      stop("the rows of parameters are named, but not by the model's free parameters (",
           paste(free, collapse = ", "), ")", call. = FALSE)
    parameters <- parameters[free, , drop = FALSE]
  }
  storage.mode(parameters) <- "double"
  dimnames(parameters) <- NULL
  parameters
}

# The floor of every trial's density, as each front end takes it (the
# compiled likelihood refuses only a floor it cannot apply).
check_min_density <- function(min_density) {
  if (!is.numeric(min_density) || length(min_density) != 1 || !is.finite(min_density) || min_density < 0)
    stop("min_density must be one finite number >= 0", call. = FALSE)
  as.double(min_density)
}

# The model read by the compiled side once, kept with trials prepared for it
# so that an optimiser's or sampler's calls do not read it again; NULL when
# the model cannot serve the likelihood (the call then says why).
compile_likelihood_model <- function(model) tryCatch(.likelihood_model(model), error = function(e) NULL)

# The one R caller of the compiled likelihood, on trials prepared for the
# model: parameters are free parameters in the model's order, a vector or a
# matrix with one vector per column. Derived entries and pc's values are
# worked out here; a caller that has found once that the model has neither
# and the trials no terms (as_is) hands the vector over untouched, so that
# an optimiser's or sampler's call costs the compiled routine and little
# else. The routine uses the kept model only for a model identical to the
# one it was read from; otherwise, and for trials read back from a file
# (whose pointer is then empty), it reads the model.
trials_log_likelihood <- function(model, parameters, trials, min_density, contributions = FALSE, gradient = FALSE,
                                  as_is = FALSE) {
  terms <- NULL
  if (!as_is) {
    values <- complete_parameters(model, parameters)
    terms <- call_terms(model, parameters, trials)
    parameters <- values
  }
  # .Call and .subset2 rather than the exported wrapper and `$` on the
  # classed trials: on the fast paths these are a measurable share of a call.
  distinct <- .subset2(trials, "distinct")
  .Call(`_Tevrane_log_likelihood`, model, parameters, .subset2(distinct, "cell_start"), .subset2(distinct, "rt"),
        .subset2(distinct, "weight"), min_density, .subset2(trials, "compiled_model"), terms, contributions, gradient)
}

# The compiled likelihood's terms for one call: the trials' own, with pc of
# every cell under each parameter vector. A missing pc is an invalid value
# like one outside [0, 1], which the compiled likelihood answers with -Inf,
# as it answers a missing LBA parameter.
call_terms <- function(model, parameters, trials) {
  terms <- trials$terms
  if (is.null(terms)) return(NULL)
  if (!is.null(trials$pc_of_cell)) {
    pc <- as.double(pc_entry_values(model_spec_of(model), parameters)[trials$pc_of_cell, , drop = FALSE])
    terms$pc <- replace(pc, is.na(pc), -1)
  }
  terms
}

log_likelihood <- function(model, parameters, data, min_density = 1e-10, by_trial = FALSE, gradient = FALSE) {
  check_model(model)
  min_density <- check_min_density(min_density)
  check_flag(by_trial, "by_trial")
  check_flag(gradient, "gradient")
  if (gradient && by_trial) stop("gradient = TRUE gives the gradient of the total; by_trial must be FALSE",
                                 call. = FALSE)
  if (is_formula_model(model)) {
    if (by_trial) {
      if (is.matrix(parameters) && ncol(parameters) != 1)
        stop("by_trial = TRUE takes one parameter vector, not a matrix of them", call. = FALSE)
      return(trial_log_likelihoods(model, order_formula_parameters(model, parameters)[seq_along(
        formula_free_parameters(model))], as_formula_trials(model, data), min_density))
    }
    return(formula_log_likelihood(model, parameters, data, min_density, gradient))
  }
  trials <- as_trials(model, data)
  if (gradient) return(log_likelihood_with_gradient(model, parameters, trials, min_density))
  if (by_trial) {
    if (is.matrix(parameters) && ncol(parameters) != 1)
      stop("by_trial = TRUE takes one parameter vector, not a matrix of them", call. = FALSE)
    vector <- if (is.matrix(parameters)) order_parameter_rows(model, parameters)[, 1] else
      order_parameters(model, parameters)
    return(trial_log_likelihoods(model, vector, trials, min_density))
  }
  if (is.matrix(parameters)) {
    setNames(trials_log_likelihood(model, order_parameter_rows(model, parameters), trials, min_density),
             colnames(parameters))
  } else {
    trials_log_likelihood(model, order_parameters(model, parameters), trials, min_density)
  }
}

# Each trial's log-likelihood, log(max(contribution, min_density)), in the
# data's row order, with the attribute "floored": the trials whose
# contribution lies below min_density, so that the floor, not the model,
# gives their value. All NA when the parameters are invalid.
trial_log_likelihoods <- function(model, parameters, trials, min_density) {
  distinct <- trials$distinct
  if (is.null(distinct$pair)) stop("these trials were prepared by an older version; prepare them again with ",
                                   "prepare_trials(model, data)", call. = FALSE)
  total <- if (is_formula_model(model))
    formula_trials_log_likelihood(model, parameters, trials, min_density, contributions = TRUE) else
    trials_log_likelihood(model, parameters, trials, min_density, contributions = TRUE)
  contribution <- attr(total, "contributions")[distinct$pair]
  if (!is.finite(total)) contribution[] <- NA_real_
  # Censored trials without a response have no share of their own (their
  # probabilities are summed per condition): NA.
  out <- rep(NA_real_, trials$n_rows)
  floored <- logical(trials$n_rows)
  out[trials$rows] <- log(pmax(contribution, min_density))
  floored[trials$rows] <- !is.na(contribution) & contribution < min_density
  structure(out, floored = floored)
}
