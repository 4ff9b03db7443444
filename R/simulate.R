# simulate() methods: data sets drawn from the standard model, per trial.

simulate.rt_model <- function(object, nsim = 1, seed = NULL, parameters, data = NULL, ...) {
  if (is_formula_model(object)) return(simulate_formula_model(object, nsim, seed, parameters, data))
  check_coherent_model(object)
  if (missing(parameters)) stop("simulate(model) needs parameters, named by free_parameters(model)", call. = FALSE)
  check_count(nsim, "nsim", 0, n = 1, counting = "trials per condition")
  state <- simulation_seed(seed)
  on.exit(state$restore())
  labels <- model_cells(object@model)$conditions
  out <- simulate_conditions(object, parameters, setNames(rep(nsim, length(labels)), labels))[[1]]
  attr(out, "seed") <- state$attribute
  out
}

# The number of trials of every condition of prepared trials, named by the
# conditions: censored trials without a response count in their conditions
# too.
trial_counts <- function(trials) {
  counts <- tabulate(trials$condition, length(trials$conditions))
  if (!is.null(trials$no_response)) counts <- counts + rowSums(trials$no_response)
  setNames(counts, trials$conditions)
}

simulate.lba_fit <- function(object, nsim = 1, seed = NULL, ...) {
  check_fit(object)
  check_count(nsim, "nsim", 1, n = 1, counting = "data sets")
  # A list of data frames costs tens of microseconds per data set.
  if (nsim > 1e5) stop("nsim must be at most 1e5 data sets per call; it is ", nsim, call. = FALSE)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  form <- object$data_form
  sets <- simulate_conditions(object$model, object$coefficients, trial_counts(object$trials), nsim, form$condition_columns,
                              form$numeric_responses, object$trials$contaminant_range)
  out <- if (nsim == 1) sets[[1]] else sets
  attr(out, "seed") <- state$attribute
  out
}
