# The methods of a fit (lba_fit): its coefficients, covariance and
# log-likelihood, printout, summary and plot.

check_fit <- function(object) {
  if (!inherits(object, "lba_fit") || !is.list(object) || !is(object$model, "rt_model") ||
      !is.numeric(object$coefficients) || !is.list(object$trials))
    stop("object must be a fit made by fit_lba()", call. = FALSE)
}

coef.lba_fit <- function(object, ...) object$coefficients

vcov.lba_fit <- function(object, ...) object$vcov

# by_trial = TRUE: each trial's log-likelihood at the estimates, in the
# fitted data's row order, with the attribute "floored" (trials whose density
# lies below min_density).
logLik.lba_fit <- function(object, by_trial = FALSE, ...) {
  if (isTRUE(by_trial)) {
    if (is.null(object$trial_loglik)) stop("this fit holds no per-trial log-likelihoods; fit it again", call. = FALSE)
    # Trials that na.exclude dropped keep their rows, as NA.
    floored <- stats::naresid(object$na.action, seq_along(object$trial_loglik) %in% object$floored)
    return(structure(stats::naresid(object$na.action, object$trial_loglik), floored = floored & !is.na(floored)))
  }
  structure(object$loglik, df = object$npar, nobs = object$nobs, class = "logLik")
}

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

# The notes below the coefficients: estimates at a bound, the spread of the
# optima of several starts, trials dropped for missing values.
fit_notes <- function(object) {
  notes <- character()
  if (any(object$at_bound)) {
    which <- names(object$at_bound)[object$at_bound]
    value <- object$coefficients[which]
    side <- ifelse(abs(value - object$lower[object$at_bound]) <= abs(value - object$upper[object$at_bound]),
                   "lower", "upper")
    notes <- c(notes, paste0("At a bound (no standard error): ", paste0(which, " (", side, ")", collapse = ", ")))
  }
  optima <- object$starts$loglik
  if (length(optima) > 1) {
    behind <- max(optima) - optima
    far <- behind[behind > 0.01]
    notes <- c(notes, if (length(far)) {
      sprintf("%d starts: %d reached the best log-likelihood (within 0.01); the others stopped %s below it",
              length(optima), length(optima) - length(far),
              paste(unique(format(signif(range(far), 3))), collapse = " to "))
    } else {
      sprintf("%d starts: all reached the best log-likelihood (within 0.01)", length(optima))
    })
  }
  floored <- object$floored
  if (length(floored))
    notes <- c(notes, sprintf("%d trial%s at the min_density floor at the estimates (%s): the floor, not the model, gives %s",
                              length(floored), if (length(floored) > 1) "s" else "",
                              describe_rows(if (is.null(object$floored_rows)) floored else object$floored_rows),
                              if (length(floored) > 1) "their densities" else "its density"))
  c(notes, missing_values_note(object$na.action))
}

# "12 trials with missing values dropped (omit)", or nothing, from the
# na.action attribute of the data a fit or a sampler read.
missing_values_note <- function(na.action) {
  dropped <- length(na.action)
  if (dropped) sprintf("%d trial%s with missing values dropped (%s)", dropped, if (dropped > 1) "s" else "",
                       class(na.action)[1])
}

print.lba_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA model fitted by maximum likelihood\n")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  print(cbind(Estimate = x$coefficients, `Std. Error` = x$se), digits = digits)
  cat(sprintf("\nlog-likelihood %s with %d free parameters and %d trials; AIC %s, BIC %s\n",
              format(x$loglik, nsmall = 2), x$npar, x$nobs, format(x$aic, nsmall = 2), format(x$bic, nsmall = 2)))
  cat(convergence_line(x), "\n", sep = "")
  for (note in fit_notes(x)) cat(note, "\n", sep = "")
  invisible(x)
}

summary.lba_fit <- function(object, ...) {
  se <- object$se
  correlation <- object$vcov / outer(se, se)
  structure(list(call = object$call, coefficients = coefficient_table(object), correlation = correlation,
                 loglik = object$loglik, aic = object$aic, bic = object$bic, npar = object$npar,
                 nobs = object$nobs, convergence = object$convergence, min_density = object$min_density,
                 notes = fit_notes(object),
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
  for (note in x$notes) cat(note, "\n", sep = "")
  invisible(x)
}

# Defective densities of every response of one condition at the times t, from
# the standard family (st0 integrated out).
predicted_densities <- function(t, P, is_positive_drift, pc = 0, range = NULL) {
  arguments <- family_arguments(P, is_positive_drift)
  # Guesses add their uniform density, shared among the responses.
  guess <- if (pc > 0) pc / (ncol(P) * diff(range)) * (t >= range[1] & t <= range[2]) else 0
  lapply(seq_len(ncol(P)), function(r) (1 - pc) * do.call(dLBA, c(list(rt = t, response = r), arguments)) + guess)
}

plot.lba_fit <- function(x, type = c("density", "qp", "cdf"), breaks = 30, n_times = 200, ...) {
  type <- match.arg(type)
  check_fit(x)
  if (type != "density") {
    plot_fits(list(x), type, n_times = n_times, ...)
    return(invisible(x))
  }
  trials <- x$trials
  model <- x$model
  conditions <- trials$conditions
  responses <- trials$responses
  colours <- grDevices::hcl.colors(max(2, length(responses)), "Dark 3")[seq_along(responses)]
  matrices <- condition_matrices(model, x$coefficients)

  # Panels side by side first: 2 conditions in a row, 4 in a square.
  columns <- ceiling(sqrt(length(conditions)))
  old_par <- graphics::par(mfrow = c(ceiling(length(conditions) / columns), columns), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old_par), add = TRUE)

  observed_rt <- trials$rt[is.finite(trials$rt)]
  upper <- stats::quantile(observed_rt, 0.995, names = FALSE)
  lower <- max(0, min(observed_rt) - 0.05 * (upper - min(observed_rt)))
  edges <- seq(lower, upper, length.out = breaks + 1)
  width <- diff(edges)[1]
  times <- seq(lower, upper, length.out = n_times)

  pc <- condition_pc(model@model, x$coefficients)
  observed <- predicted <- vector("list", length(conditions))
  for (k in seq_along(conditions)) {
    in_condition <- trials$condition == k
    n_k <- sum(in_condition)
    observed[[k]] <- lapply(seq_along(responses), function(r) {
      rt <- trials$rt[in_condition & trials$response == r]
      counts <- tabulate(findInterval(rt, edges, rightmost.closed = TRUE), nbins = breaks)
      if (n_k > 0) counts / (n_k * width) else counts
    })
    predicted[[k]] <- predicted_densities(times, matrices[[conditions[k]]], model@is_positive_drift,
                                          pc[[conditions[k]]],
                                          trials$contaminant_range)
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
