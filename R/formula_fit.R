# Maximum-likelihood fits of formula models: nlminb on the free
# coefficients with the exact gradient, from a start that the data give
# (each parameter's start rule, as for a parameter_map model, solved for
# the coefficients by least squares), and from starts with t0 moved.

fit_formula_lba <- function(model, data, start, starts, min_density, call, lower = NULL, upper = NULL, ...) {
  min_density <- check_min_density(min_density)
  trials <- as_formula_trials(model, data)
  free <- formula_free_parameters(model)
  if (!length(free)) stop("the model has no free parameters to fit", call. = FALSE)
  if (is.null(start)) start <- formula_start(model, trials) else start <- order_formula_parameters(model, start)
  if (is.null(starts)) starts <- 3
  check_count(starts, "starts", 1, n = 1)
  objective <- function(p) {
    value <- formula_trials_log_likelihood(model, p, trials, min_density)
    if (is.finite(value)) -value else Inf
  }
  gradient <- function(p) {
    value <- formula_trials_log_likelihood(model, p, trials, min_density, gradient = TRUE)
    if (is.finite(value)) -attr(value, "gradient") else rep(NaN, length(p))
  }
  if (!is.finite(objective(start)))
    stop("the start values give invalid LBA parameters for some trials; give start values (start = )",
         call. = FALSE)
  unbounded <- setNames(rep(Inf, length(free)), free)
  lower <- setNames(expand_bound(lower, -unbounded, "lower"), free)
  upper <- setNames(pmin(expand_bound(upper, unbounded, "upper"), formula_upper(model, trials, free)), free)
  if (any(lower > upper))
    stop("lower must lie below upper; it does not for ", paste(free[lower > upper], collapse = ", "), call. = FALSE)
  origins <- formula_origins(start, free, starts)
  searches <- lapply(seq_len(ncol(origins)), function(i) {
    origin <- pmin(pmax(origins[, i], lower), upper)
    if (!is.finite(objective(origin))) origin <- start
    stats::nlminb(origin, objective, gradient, lower = lower, upper = upper, ...)
  })
  best <- searches[[which.min(vapply(searches, `[[`, 0, "objective"))]]
  estimate <- setNames(best$par, free)
  # Standard errors and the verdict on the search as for a cell fit: the
  # Hessian by central differences of the exact gradient, none for an
  # estimate at a bound, NA (with a warning) where it is not positive
  # definite; a warning when the search did not converge.
  objectives <- function(P) {
    value <- formula_trials_log_likelihood(model, P, trials, min_density)
    ifelse(is.finite(value), -value, Inf)
  }
  gradients <- function(P) -as.matrix(attr(formula_trials_log_likelihood(model, P, trials, min_density,
                                                                          gradient = TRUE), "gradient"))
  curvature <- standard_errors(objectives, estimate, lower, upper, gradients)
  convergence <- search_convergence(best, objectives, estimate, curvature)
  # The fields, and their names, of a fit of a parameter_map model, so that
  # the methods of many participants' fits read either.
  loglik <- -best$objective
  n <- length(trials$rt)
  k <- length(free)
  structure(list(coefficients = estimate, vcov = curvature$vcov, se = curvature$se, loglik = loglik, npar = k, nobs = n,
                 aic = -2 * loglik + 2 * k, bic = -2 * loglik + log(n) * k,
                 convergence = convergence,
                 starts = list(loglik = -vapply(searches, `[[`, 0, "objective")), start = start, lower = lower,
                 upper = upper, at_bound = curvature$at_bound, min_density = min_density, model = model,
                 trials = trials,
                 data = if (is.data.frame(data)) data,
                 call = call),
            class = "lba_formula_fit")
}

# Upper bounds of the searches: with t0 ~ 1 on the log scale (and no
# contaminant), t0 stays at or below the fastest trial, as in a fit of a
# parameter_map model; no bound on any other coefficient.
formula_upper <- function(model, trials, free) {
  upper <- setNames(rep(Inf, length(free)), free)
  t0 <- model@formula$parameters$t0
  if (identical(t0$coefficients, "t0.(Intercept)") && t0$link == "log" && "t0.(Intercept)" %in% free &&
      is.null(trials$pc_x))
    upper["t0.(Intercept)"] <- log(min(trials$rt[is.finite(trials$rt)]))
  upper
}

# The origins of the searches (columns): the start, then the start with
# t0's intercept lower by 0.3 and 0.6 on its log scale, and so on.
formula_origins <- function(start, free, starts) {
  origins <- matrix(start, length(start), starts, dimnames = list(free, NULL))
  t0 <- match("t0.(Intercept)", free)
  if (!is.na(t0)) for (i in seq_len(starts - 1)) origins[t0, i + 1] <- start[t0] - 0.3 * i
  origins
}

# Start values: each parameter's start rule (parameter_table, in the
# quantities of default_start) on its link scale, the drift means 0.5 + 2.5
# times how often the accumulator wins in the trial's condition, solved for
# the free coefficients by least squares over the design rows.
formula_start <- function(model, trials) {
  f <- model@formula
  rt <- trials$rt[is.finite(trials$rt)]
  t0 <- 0.9 * if (is.null(trials$pc_x)) min(rt) else stats::quantile(rt, 0.02, names = FALSE)
  decision <- max(stats::median(rt) - t0, 0.05)
  at <- list(half = 0.75 * decision, decision = decision, t0 = t0)
  n_accumulators <- length(model@model@accumulators)
  cells <- trials$formula_cells
  won <- won_shares(trials, n_accumulators)
  full <- setNames(numeric(length(f$coefficients)), f$coefficients)
  full[names(f$fixed)] <- f$fixed
  for (p in names(f$parameters)) {
    par <- f$parameters[[p]]
    x <- if (p == "pc") trials$pc_x else cells$x[[match(p, formula_rows)]]
    target <- if (p == "mean_v") 0.5 + 2.5 * as.vector(t(won)) else
      rep(eval(str2lang(parameter_fact(p, "start", "1")), at, baseenv()), nrow(x))
    eta <- link_scale(par$link, target)
    fixed <- par$coefficients %in% names(f$fixed)
    if (!all(fixed)) {
      rest <- eta - x[, fixed, drop = FALSE] %*% full[par$coefficients[fixed]]
      full[par$coefficients[!fixed]] <- qr.coef(qr(x[, !fixed, drop = FALSE]), rest)
    }
  }
  full[formula_free_parameters(model)]
}

# For each covariate row (rows) and accumulator (columns), the share of the
# trials of the row's condition that the accumulator wins.
won_shares <- function(trials, n_accumulators) {
  n_conditions <- length(trials$base_model@model@cell_names) / n_accumulators
  counts <- table(factor(trials$row_condition[trials$row], levels = seq_len(n_conditions)),
                  factor(trials$response, levels = seq_len(n_accumulators)))
  shares <- counts / pmax(rowSums(counts), 1)
  matrix(shares[trials$row_condition, ], ncol = n_accumulators)
}

coef.lba_formula_fit <- function(object, ...) object$coefficients
vcov.lba_formula_fit <- function(object, ...) object$vcov
nobs.lba_formula_fit <- function(object, ...) object$nobs
# by_trial = TRUE: each fitted trial's log-likelihood at the estimates, as
# log_likelihood(by_trial = TRUE) gives them.
logLik.lba_formula_fit <- function(object, by_trial = FALSE, ...) {
  if (isTRUE(by_trial))
    return(trial_log_likelihoods(object$model, object$coefficients, object$trials, object$min_density))
  structure(object$loglik, df = object$npar, nobs = object$nobs, class = "logLik")
}

print.lba_formula_fit <- function(x, ...) {
  cat("LBA formula model fitted to ", x$nobs, " trials: log-likelihood ", format(x$loglik, digits = 8),
      if (x$convergence$code != 0) paste0(" (the search did not converge: ", x$convergence$message, ")"), "\n",
      sep = "")
  table <- data.frame(estimate = x$coefficients, se = x$se,
                      note = ifelse(x$at_bound, "at its bound (no standard error)", ""))
  if (!any(x$at_bound)) table$note <- NULL
  print(table)
  invisible(x)
}

# The coefficients with their standard errors and 95% intervals, and the
# fit's log-likelihood, AIC and BIC, as summary() of a cell fit gives them.
summary.lba_formula_fit <- function(object, ...) {
  structure(list(call = object$call, coefficients = coefficient_table(object), loglik = object$loglik,
                 npar = object$npar, nobs = object$nobs, aic = object$aic, bic = object$bic,
                 convergence = convergence_line(object)),
            class = "summary.lba_formula_fit")
}

print.summary.lba_formula_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA formula model fitted by maximum likelihood\n")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  print(x$coefficients, digits = digits)
  cat(sprintf("\nLog-likelihood %s with %d free coefficients and %d trials; AIC %s, BIC %s\n%s\n",
              format(x$loglik, nsmall = 2), x$npar, x$nobs, format(x$aic, nsmall = 2), format(x$bic, nsmall = 2),
              x$convergence))
  invisible(x)
}
