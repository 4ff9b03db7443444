# Maximum-likelihood fitting of a model to observed trials, and the methods
# of the fit: print, summary, coef, vcov, logLik, nobs and plot.

# The parameter that an entry belongs to: the entry name up to its first dot.
entry_parameter <- function(entries) sub("[.].*$", "", entries)

# Start values from the data: the non-decision time t0 just below the fastest
# trial, the start-point range A and the distance B from A to the threshold
# each half of what an accumulator rising at speed 1.5 covers in the median
# decision time, drift means 2 for an accumulator that matches the stimulus
# (entries of M's level "true"), 1 otherwise, sd_v 1, st0 a fifth of the
# median decision time.
default_start <- function(model, rt) {
  free <- free_parameters(model)
  t0 <- 0.9 * min(rt)
  decision <- max(stats::median(rt) - t0, 0.05)
  half <- 0.75 * decision
  value <- c(A = half, B = half, b = 2 * half, sd_v = 1, st0 = decision / 5, t0 = t0)
  start <- unname(value[entry_parameter(free)])
  drift <- entry_parameter(free) == "mean_v"
  start[drift] <- ifelse(grepl("[.]true([.]|$)", free[drift]), 2, 1)
  start[is.na(start)] <- 1
  setNames(start, free)
}

# A bound per free parameter: one number recycled, or a vector in the model's
# order, or named by (some of) the free parameters, the others left open.
expand_bound <- function(bound, free, open, what) {
  if (!is.numeric(bound) || anyNA(bound)) stop(what, " must be numbers", call. = FALSE)
  if (!is.null(names(bound))) {
    unknown <- setdiff(names(bound), free)
    if (length(unknown)) stop(what, " names ", paste(unknown, collapse = ", "),
                              ", which are not free parameters", call. = FALSE)
    out <- setNames(rep(open, length(free)), free)
    out[names(bound)] <- bound
    return(unname(out))
  }
  if (length(bound) == 1) return(rep(bound, length(free)))
  if (length(bound) != length(free))
    stop(what, " must have one value, or one per free parameter (", length(free), ")", call. = FALSE)
  as.double(bound)
}

fit_lba <- function(model, data, start, lower = -Inf, upper = Inf, ..., min_density = 1e-10) {
  call <- match.call()
  check_model(model)
  min_density <- check_min_density(min_density)
  trials <- as_trials(model, data)
  free <- free_parameters(model)
  if (length(free) == 0) stop("the model has no free parameters to fit", call. = FALSE)
  if (missing(start)) start <- default_start(model, trials$rt)
  start <- order_parameters(model, start)
  if (length(start) != length(free))
    stop("Invalid parameter vector: Expected length ", length(free), ", but got ", length(start), call. = FALSE)
  lower <- expand_bound(lower, free, -Inf, "lower")
  upper <- expand_bound(upper, free, Inf, "upper")

  rt <- trials$rt
  # nlminb minimises; invalid parameters give +Inf, which makes it step back.
  objective <- function(p) {
    ll <- trials_log_likelihood(model, p, trials, min_density)
    if (is.finite(ll)) -ll else Inf
  }
  if (!is.finite(objective(start)))
    stop("the start values give invalid LBA parameters in some cell (see validate_lba_parameters)",
         call. = FALSE)

  opt <- stats::nlminb(start, objective, lower = lower, upper = upper, ...)
  estimate <- setNames(opt$par, free)

  # Standard errors from the Hessian of -log-likelihood at the optimum, by
  # central differences with steps relative to the estimates.
  step <- 1e-4 * pmax(abs(estimate), 1e-2)
  hessian <- stats::optimHess(estimate, objective, control = list(ndeps = step))
  dimnames(hessian) <- list(free, free)
  vcov <- matrix(NA_real_, length(free), length(free), dimnames = list(free, free))
  factor <- if (all(is.finite(hessian))) tryCatch(chol(hessian), error = function(e) NULL)
  if (is.null(factor)) {
    warning("the Hessian of the log-likelihood at the estimates is not positive definite; ",
            "standard errors are NA", call. = FALSE)
  } else {
    vcov[] <- chol2inv(factor)
  }

  loglik <- -opt$objective
  k <- length(free)
  n <- length(rt)
  structure(list(
    coefficients = estimate,
    se = setNames(sqrt(diag(vcov)), free),
    vcov = vcov,
    hessian = hessian,
    loglik = loglik,
    aic = -2 * loglik + 2 * k,
    bic = -2 * loglik + log(n) * k,
    npar = k,
    nobs = n,
    convergence = list(code = opt$convergence, message = opt$message,
                       iterations = opt$iterations, evaluations = opt$evaluations),
    start = setNames(start, free),
    lower = lower,
    upper = upper,
    min_density = min_density,
    model = model,
    trials = trials,
    call = call
  ), class = "lba_fit")
}

coef.lba_fit <- function(object, ...) object$coefficients

vcov.lba_fit <- function(object, ...) object$vcov

logLik.lba_fit <- function(object, ...)
  structure(object$loglik, df = object$npar, nobs = object$nobs, class = "logLik")

nobs.lba_fit <- function(object, ...) object$nobs

coefficient_table <- function(object) {
  z <- stats::qnorm(0.975)
  est <- object$coefficients
  se <- object$se
  cbind(Estimate = est, `Std. Error` = se, `Lower 95%` = est - z * se, `Upper 95%` = est + z * se)
}

convergence_line <- function(object) {
  conv <- object$convergence
  sprintf("%s after %d iterations (nlminb: %s)",
          if (conv$code == 0) "Converged" else "Did not converge", conv$iterations, conv$message)
}

print.lba_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA model fitted by maximum likelihood\n")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  print(cbind(Estimate = x$coefficients, `Std. Error` = x$se), digits = digits)
  cat(sprintf("\nlog-likelihood %s with %d free parameters and %d trials; AIC %s, BIC %s\n",
              format(x$loglik, nsmall = 2), x$npar, x$nobs, format(x$aic, nsmall = 2), format(x$bic, nsmall = 2)))
  cat(convergence_line(x), "\n", sep = "")
  invisible(x)
}

summary.lba_fit <- function(object, ...) {
  se <- object$se
  correlation <- object$vcov / outer(se, se)
  structure(list(call = object$call, coefficients = coefficient_table(object), correlation = correlation,
                 loglik = object$loglik, aic = object$aic, bic = object$bic, npar = object$npar,
                 nobs = object$nobs, convergence = object$convergence, min_density = object$min_density,
                 trials_per_condition = table(factor(object$trials$conditions[object$trials$condition],
                                                     levels = object$trials$conditions))),
            class = "summary.lba_fit")
}

print.summary.lba_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA model fitted by maximum likelihood\n")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("Trials per condition:\n")
  print(x$trials_per_condition)
  cat("\nCoefficients (Wald intervals from the numerical Hessian):\n")
  print(x$coefficients, digits = digits)
  cat(sprintf("\nlog-likelihood: %s (df = %d), trials: %d, densities floored at %g\n",
              format(x$loglik, nsmall = 2), x$npar, x$nobs, x$min_density))
  cat(sprintf("AIC: %s, BIC: %s\n", format(x$aic, nsmall = 2), format(x$bic, nsmall = 2)))
  cat(convergence_line(x), "\n", sep = "")
  invisible(x)
}

# The parameter matrix of one condition for a free-parameter vector, one
# column per accumulator in the model's order (the fill rule, applied to any
# cell of the condition with its accumulators unpermuted): rows A, b, mean_v,
# sd_v, st0, t0.
condition_parameters <- function(model, parameters, condition) {
  spec <- model@model
  entries <- spec@parameter_x_condition_names
  value <- setNames(numeric(length(entries)), entries)
  fixed <- entries %in% names(spec@constants)
  value[fixed] <- spec@constants[entries[fixed]]
  value[!fixed] <- parameters
  cell <- match(condition, model_cells(spec)$condition)
  rows <- byte_sort(names(spec@parameter_map))
  P <- vapply(seq_along(spec@accumulators), function(a) value[spec@model_boolean[cell, , a]],
              numeric(length(rows)))
  P <- matrix(P, nrow = length(rows), dimnames = list(rows, spec@accumulators))
  threshold <- which(rows == "B")
  if (length(threshold)) P[threshold, ] <- P[threshold, ] + P[threshold - 1, ]
  rownames(P)[rownames(P) == "B"] <- "b"
  P
}

# Defective densities of every accumulator winning at the times t, with the
# non-decision time integrated out: t0_k + st0_k * U for U on a midpoint grid
# of 50 points, each point evaluated by dlba with st0 = 0.
predicted_densities <- function(t, P, is_positive_drift) {
  if (all(P["st0", ] == 0)) return(dlba(t, P, is_positive_drift))
  U <- (seq_len(50) - 0.5) / 50
  shifted <- P
  shifted["st0", ] <- 0
  total <- NULL
  for (u in U) {
    shifted["t0", ] <- P["t0", ] + P["st0", ] * u
    d <- dlba(t, shifted, is_positive_drift)
    total <- if (is.null(total)) d else Map(`+`, total, d)
  }
  lapply(total, function(x) x / length(U))
}

plot.lba_fit <- function(x, breaks = 30, n_times = 200, ...) {
  trials <- x$trials
  model <- x$model
  conditions <- trials$conditions
  responses <- trials$responses
  colours <- grDevices::hcl.colors(max(2, length(responses)), "Dark 3")[seq_along(responses)]

  # dlba draws uniforms for its non-decision times; the picture should not
  # move R's random stream.
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (had_seed) seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    if (had_seed) assign(".Random.seed", seed, envir = globalenv())
    else if (exists(".Random.seed", envir = globalenv(), inherits = FALSE))
      rm(".Random.seed", envir = globalenv())
  }, add = TRUE)
  # Panels side by side first: 2 conditions in a row, 4 in a square.
  columns <- ceiling(sqrt(length(conditions)))
  old_par <- graphics::par(mfrow = c(ceiling(length(conditions) / columns), columns), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old_par), add = TRUE)

  upper <- stats::quantile(trials$rt, 0.995, names = FALSE)
  lower <- max(0, min(trials$rt) - 0.05 * (upper - min(trials$rt)))
  edges <- seq(lower, upper, length.out = breaks + 1)
  width <- diff(edges)[1]
  times <- seq(lower, upper, length.out = n_times)

  observed <- predicted <- vector("list", length(conditions))
  for (k in seq_along(conditions)) {
    in_condition <- trials$condition == k
    n_k <- sum(in_condition)
    observed[[k]] <- lapply(seq_along(responses), function(r) {
      rt <- trials$rt[in_condition & trials$response == r]
      counts <- tabulate(findInterval(rt, edges, rightmost.closed = TRUE), nbins = breaks)
      if (n_k > 0) counts / (n_k * width) else counts
    })
    P <- condition_parameters(model, x$coefficients, conditions[k])
    predicted[[k]] <- predicted_densities(times, P, model@is_positive_drift)
  }
  top <- max(unlist(observed), unlist(predicted), na.rm = TRUE)

  for (k in seq_along(conditions)) {
    graphics::plot(NA, xlim = c(lower, upper), ylim = c(0, top), xlab = "RT (s)", ylab = "defective density",
                   main = conditions[k], ...)
    for (r in seq_along(responses)) {
      graphics::rect(edges[-length(edges)], 0, edges[-1], observed[[k]][[r]],
                     col = grDevices::adjustcolor(colours[r], alpha.f = 0.3), border = NA)
      graphics::lines(times, predicted[[k]][[r]], col = colours[r], lwd = 2)
    }
    if (k == 1)
      graphics::legend("topright", legend = responses, col = colours, lwd = 2, bty = "n",
                       title = "response")
  }
  invisible(x)
}
