# Maximum-likelihood fits of formula models: nlminb on the free
# coefficients with the exact gradient, from a start that the data give
# (each parameter's start rule, as for a parameter_map model, solved for
# the coefficients by least squares), and from starts with t0 moved.

fit_formula_lba <- function(model, data, start, starts, min_density, call, ...) {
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
  upper <- formula_upper(model, trials, free)
  origins <- formula_origins(start, free, starts)
  searches <- lapply(seq_len(ncol(origins)), function(i) {
    origin <- origins[, i]
    if (!is.finite(objective(origin))) origin <- start
    stats::nlminb(origin, objective, gradient, upper = upper, ...)
  })
  best <- searches[[which.min(vapply(searches, `[[`, 0, "objective"))]]
  estimate <- setNames(best$par, free)
  # Standard errors and the verdict on the search as for fits of cell
  # models: none at a bound, NA with a warning where the Hessian is not
  # positive definite, a warning when the search did not converge.
  objectives <- function(P) {
    value <- formula_trials_log_likelihood(model, P, trials, min_density)
    ifelse(is.finite(value), -value, Inf)
  }
  gradients <- function(P) -as.matrix(attr(formula_trials_log_likelihood(model, P, trials, min_density,
                                                                          gradient = TRUE), "gradient"))
  curvature <- standard_errors(objectives, estimate, setNames(rep(-Inf, length(free)), free), upper, gradients)
  convergence <- search_convergence(best, objectives, estimate, curvature)
  structure(list(coefficients = estimate, vcov = curvature$vcov, se = curvature$se, at_bound = curvature$at_bound,
                 log_likelihood = -best$objective, n = length(trials$rt), convergence = convergence$code,
                 message = convergence$message,
                 optima = -vapply(searches, `[[`, 0, "objective"), start = start, model = model, trials = trials,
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
nobs.lba_formula_fit <- function(object, ...) object$n
logLik.lba_formula_fit <- function(object, ...)
  structure(object$log_likelihood, df = length(object$coefficients), nobs = object$n, class = "logLik")

print.lba_formula_fit <- function(x, ...) {
  cat("LBA formula model fitted to ", x$n, " trials: log-likelihood ", format(x$log_likelihood, digits = 8),
      if (x$convergence != 0) paste0(" (the search did not converge: ", x$message, ")"), "\n", sep = "")
  table <- data.frame(estimate = x$coefficients, se = x$se,
                      note = ifelse(x$at_bound, "at its bound (no standard error)", ""))
  if (!any(x$at_bound)) table$note <- NULL
  print(table)
  invisible(x)
}
