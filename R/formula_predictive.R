# What a formula model says of the trials of a data set, trial by trial
# from their covariates: simulated data, predicted response probabilities
# and quantiles, and the parameters themselves, per covariate row (a
# condition with one value of every covariate; trials that share a row share
# their parameters).

# Trials prepared for simulation or prediction: data need the factors and
# covariates only; RT and R, when absent, are placeholders (the first
# response, at 1 s) that no result reads.
formula_trials_for <- function(model, data) {
  if (inherits(data, "lba_formula_trials")) return(as_formula_trials(model, data))
  if (!is.data.frame(data)) stop("data must be a data frame of trials with the model's factors and covariates (",
                                 paste(c(names(model@model@factors), model@formula$covariates), collapse = ", "),
                                 "); it is ", what_data_is(data), call. = FALSE)
  if (!("RT" %in% names(data))) data$RT <- rep(1, nrow(data))
  if (!("R" %in% names(data))) data$R <- factor(rep(model@model@accumulators[1], nrow(data)),
                                                levels = model@model@accumulators)
  prepare_formula_trials(model, data)
}

# One parameter matrix per covariate row (rows A, b, t0, mean_v, sd_v, st0;
# columns the accumulators), as condition_matrices gives per condition, and
# each row's pc (0 without guesses).
formula_row_matrices <- function(model, coefficients, trials) {
  values <- formula_parameter_values(model, coefficients, trials)
  responses <- model@model@accumulators
  matrices <- lapply(seq_len(trials$n_covariate_rows), function(i)
    rbind(A = values$A[i, ], b = values$A[i, ] + values$B[i, ], t0 = values$t0[i, ], mean_v = values$mean_v[i, ],
          sd_v = values$sd_v[i, ], st0 = values$st0[i, ]))
  matrices <- lapply(matrices, `colnames<-`, responses)
  pc <- if (is.null(values$pc)) numeric(trials$n_covariate_rows) else values$pc
  list(matrices = matrices, pc = pc)
}

# Each covariate row's condition (its factors' levels) and covariates, in
# the order of the rows.
covariate_row_frame <- function(model, trials, data) {
  spec <- model@model
  labels <- model_cells(spec)$conditions[trials$row_condition]
  first <- trials$covariate_row
  covariates <- lapply(setNames(model@formula$covariates, model@formula$covariates), function(x) data[[x]][first])
  cbind(condition_levels(spec, labels), as.data.frame(covariates))
}

# nsim data sets, each one trial per row of data, drawn from the row's
# parameters by rLBA (R's generator): the data with RT and R replaced.
# Guesses (pc) are drawn over range; censoring records times beyond its
# bounds as the data would.
simulate_formula_data <- function(model, coefficients, data, trials, nsim, range) {
  spec <- model@model
  terms <- data_terms_of(spec)
  if (!is.null(terms$truncate))
    stop("simulate does not draw a truncated formula model (its trials would be drawn again until they fall in ",
         "the window, which changes their covariates)", call. = FALSE)
  rows <- formula_row_matrices(model, coefficients, trials)
  check_pc_values_by_row(rows$pc)
  row <- trials$data_row
  n <- length(row)
  responses <- spec@accumulators
  per_trial <- function(name) lapply(seq_along(responses), function(a)
    vapply(rows$matrices, function(P) P[name, a], 0)[rep(row, nsim)])
  st0 <- vapply(rows$matrices, function(P) P[["st0", 1]], 0)
  drawn <- rLBA(n * nsim, A = per_trial("A"), b = per_trial("b"), t0 = per_trial("t0"),
                mean_v = per_trial("mean_v"), sd_v = per_trial("sd_v"), st0 = st0[rep(row, nsim)],
                args.dist = list(posdrift = model@is_positive_drift[[1]]), silent = TRUE)
  rt <- drawn$rt
  response <- as.integer(drawn$response)
  pc <- rows$pc[rep(row, nsim)]
  if (any(pc > 0)) {
    if (is.null(range)) range <- guess_range(spec, pc, NULL)
    guess <- stats::runif(length(rt)) < pc
    rt[guess] <- stats::runif(sum(guess), range[1], range[2])
    response[guess] <- sample.int(length(responses), sum(guess), replace = TRUE)
  }
  if (!is.null(terms$censor)) {
    bounds <- terms$censor[trials$row_condition[rep(row, nsim)], , drop = FALSE]
    unfinished <- is.infinite(rt)
    response[unfinished] <- NA_integer_
    rt[which(unfinished | rt > bounds[, 2])] <- Inf
    rt[which(rt < bounds[, 1])] <- -Inf
  }
  lapply(seq_len(nsim), function(i) {
    take <- (i - 1) * n + seq_len(n)
    out <- data
    out$RT <- rt[take]
    out$R <- factor(responses[response[take]], levels = responses)
    rownames(out) <- NULL
    out
  })
}

check_pc_values_by_row <- function(pc) {
  bad <- which(!(pc >= 0 & pc <= 1))
  if (length(bad)) stop("pc must be a probability from 0 to 1; it is ", format(pc[bad[1]]), " in covariate row ",
                        bad[1], call. = FALSE)
}

# simulate_formula_data under simulate()'s seed contract: the draws from
# seed, R's generator put back afterwards, the seed as attribute.
simulated_sets <- function(model, coefficients, data, trials, nsim, seed, range) {
  state <- simulation_seed(seed)
  on.exit(state$restore())
  sets <- simulate_formula_data(model, coefficients, data, trials, nsim, range)
  out <- if (nsim == 1) sets[[1]] else sets
  attr(out, "seed") <- state$attribute
  out
}

simulate_formula_model <- function(object, nsim, seed, parameters, data) {
  if (missing(parameters))
    stop("simulate(model) needs parameters, named by free_parameters(model)", call. = FALSE)
  if (missing(data) || is.null(data))
    stop("simulate(model) of a formula model needs data: the trials whose factors and covariates to simulate",
         call. = FALSE)
  check_count(nsim, "nsim", 1, n = 1, counting = "data sets")
  trials <- formula_trials_for(object, data)
  simulated_sets(object, order_formula_parameters(object, parameters), data, trials, nsim, seed, NULL)
}

simulate.lba_formula_fit <- function(object, nsim = 1, seed = NULL, ...) {
  check_formula_fit(object)
  check_count(nsim, "nsim", 1, n = 1, counting = "data sets")
  if (nsim > 1e5) stop("nsim must be at most 1e5 data sets per call; it is ", nsim, call. = FALSE)
  simulated_sets(object$model, object$coefficients, object$data, object$trials, nsim, seed,
                 object$trials$terms$contaminant_range)
}

check_formula_fit <- function(object) {
  if (!inherits(object, "lba_formula_fit") || !is_formula_model(object$model))
    stop("object must be a fit of a formula model made by fit_lba()", call. = FALSE)
  if (is.null(object$data))
    stop("this fit was made from prepared trials, which keep no covariate values by name: fit the data frame ",
         "itself to simulate, predict or plot", call. = FALSE)
}

# Per covariate row and response: the response's probability and RT
# quantiles, in the layout of predict() of a cell model with the covariates
# after the factors.
predict_formula <- function(model, coefficients, data, trials, probs, range) {
  check_probs(probs)
  if (length(probs) > 1000)
    stop("probs must hold at most 1000 probabilities; it holds ", length(probs), call. = FALSE)
  rows <- formula_row_matrices(model, coefficients, trials)
  responses <- model@model@accumulators
  if (any(rows$pc > 0) && is.null(range)) range <- guess_range(model@model, rows$pc, NULL)
  predicted <- lapply(seq_along(rows$matrices), function(i)
    predicted_responses(family_arguments(rows$matrices[[i]], model@is_positive_drift), rows$pc[i], range,
                        responses, probs))
  frame <- covariate_row_frame(model, trials, data)
  out <- cbind(frame[rep(seq_len(nrow(frame)), each = length(responses)), , drop = FALSE],
               do.call(rbind, predicted))
  rownames(out) <- NULL
  out
}

predict.lba_formula_fit <- function(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...) {
  check_formula_fit(object)
  predict_formula(object$model, object$coefficients, object$data, object$trials, probs,
                  object$trials$terms$contaminant_range)
}

predict.rt_formula_model <- function(object, parameters, data, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...) {
  if (missing(parameters))
    stop("predict(model) needs parameters, named by free_parameters(model)", call. = FALSE)
  if (missing(data)) stop("predict(model) of a formula model needs data: the trials whose factors and covariates ",
                          "to predict", call. = FALSE)
  trials <- formula_trials_for(model = object, data = data)
  predict_formula(object, order_formula_parameters(object, parameters), data, trials, probs, NULL)
}

# Per covariate row and accumulator: every parameter's value (and pc with
# guesses), in the layout of condition_parameters() of a cell model with the
# covariates after the factors.
formula_condition_parameters <- function(model, coefficients, data, trials) {
  rows <- formula_row_matrices(model, coefficients, trials)
  accumulators <- model@model@accumulators
  frame <- covariate_row_frame(model, trials, data)
  values <- do.call(rbind, lapply(rows$matrices, t))
  rownames(values) <- NULL
  index <- rep(seq_len(nrow(frame)), each = length(accumulators))
  out <- cbind(frame[index, , drop = FALSE],
               accumulator = factor(rep(accumulators, nrow(frame)), levels = accumulators), as.data.frame(values))
  if (!is.null(model@formula$parameters$pc)) out$pc <- rows$pc[index]
  rownames(out) <- NULL
  out
}

condition_parameters.lba_formula_fit <- function(x, ...) {
  check_formula_fit(x)
  formula_condition_parameters(x$model, x$coefficients, x$data, x$trials)
}
