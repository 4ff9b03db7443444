# Methods for the fits of many participants (fit_lba(by = )): each works on
# the participants' fits and says which participant a row or a note is about.

fitted_participants <- function(fits) Filter(Negate(fit_failed), unclass(fits))

check_fits <- function(object) {
  if (!inherits(object, "lba_fits") || is.null(attr(object, "by")))
    stop("object must be fits made by fit_lba(by = )", call. = FALSE)
}

# A data frame per fitted participant, stacked under a first column named as
# the by column (a factor in the participants' order).
per_fit <- function(fits, table, ...) {
  check_fits(fits)
  fitted <- fitted_participants(fits)
  rows <- lapply(names(fitted), function(key) {
    part <- table(fitted[[key]], ...)
    cbind(setNames(data.frame(rep(key, nrow(part)), stringsAsFactors = FALSE), attr(fits, "by")), part)
  })
  out <- do.call(rbind, rows)
  out[[1]] <- factor(out[[1]], levels = names(fits))
  rownames(out) <- NULL
  out
}

predict.lba_fits <- function(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...)
  per_fit(object, predict, probs = probs, ...)

# Each participant's trials drawn from its fit, as many per condition as it
# had; one data frame with the by column (nsim = 1) or a list of them.
simulate.lba_fits <- function(object, nsim = 1, seed = NULL, ...) {
  check_fits(object)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  fitted <- fitted_participants(object)
  sets <- lapply(fitted, function(fit) {
    out <- simulate(fit, nsim = nsim)
    if (nsim == 1) list(out) else out
  })
  by <- attr(object, "by")
  out <- lapply(seq_len(nsim), function(i) {
    parts <- lapply(names(fitted), function(key) {
      # A formula fit's data sets keep every column of its data, by's too.
      set <- sets[[key]][[i]]
      set[[by]] <- NULL
      cbind(setNames(data.frame(rep(key, nrow(set)), stringsAsFactors = FALSE), by), set)
    })
    set <- do.call(rbind, parts)
    set[[1]] <- factor(set[[1]], levels = names(object))
    set
  })
  if (nsim == 1) out <- out[[1]]
  attr(out, "seed") <- state$attribute
  out
}

nobs.lba_fits <- function(object, ...) attr(logLik.lba_fits(object), "nobs")

# Summed over participants, as logLik: the AIC of the participants together,
# and the sum of their BICs (each with its own number of trials). NA when a
# fit failed.
AIC.lba_fits <- function(object, ..., k = 2) {
  if (...length()) return(information_table(list(object, ...), substitute(list(object, ...)), "AIC", k))
  ll <- logLik.lba_fits(object)
  -2 * as.numeric(ll) + k * attr(ll, "df")
}

BIC.lba_fits <- function(object, ...) {
  if (...length()) return(information_table(list(object, ...), substitute(list(object, ...)), "BIC"))
  if (any(vapply(object, fit_failed, NA))) return(NA_real_)
  sum(vapply(unclass(object), function(f) f$bic, 0))
}

# AIC(fits1, fits2) and BIC(fits1, fits2): R's table of df and criterion.
information_table <- function(objects, call, criterion, k = 2) {
  value <- vapply(objects, function(o) if (criterion == "AIC") AIC.lba_fits(o, k = k) else BIC.lba_fits(o), 0)
  df <- vapply(objects, function(o) attr(logLik.lba_fits(o), "df"), 0)
  setNames(data.frame(df = df, value, row.names = vapply(as.list(call)[-1], deparse1, "")), c("df", criterion))
}

# Per free parameter, its spread across the participants whose fits
# converged; the others are named.
summary.lba_fits <- function(object, ...) {
  check_fits(object)
  failed <- vapply(object, fit_failed, NA)
  converged <- vapply(object, function(f) !fit_failed(f) && f$convergence$code == 0, NA)
  estimates <- coef.lba_fits(object)[converged, , drop = FALSE]
  spread <- function(f) apply(estimates, 2, function(x) if (length(x)) f(x) else NA_real_)
  table <- cbind(mean = spread(mean), sd = spread(stats::sd), min = spread(min), max = spread(max))
  fitted <- fitted_participants(object)
  fit_statistics <- data.frame(names(fitted), logLik = vapply(fitted, function(f) f$loglik, 0),
                               npar = vapply(fitted, function(f) f$npar, 0L),
                               nobs = vapply(fitted, function(f) f$nobs, 0L),
                               AIC = vapply(fitted, function(f) f$aic, 0),
                               BIC = vapply(fitted, function(f) f$bic, 0),
                               converged = converged[names(fitted)], row.names = NULL)
  names(fit_statistics)[1] <- attr(object, "by")
  structure(list(call = attr(object, "call"), by = attr(object, "by"), parameters = table,
                 n_converged = sum(converged), fits = fit_statistics,
                 not_converged = vapply(fitted[!converged[names(fitted)]], convergence_line, ""),
                 failed = vapply(unclass(object)[failed], function(f) f$error, "")),
            class = "summary.lba_fits")
}

print.summary.lba_fits <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA model fitted by maximum likelihood to each level of ", x$by, "\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("Estimates across the ", x$n_converged, " converged fits:\n", sep = "")
  print(x$parameters, digits = digits)
  cat("\nFits:\n")
  print(x$fits, digits = digits, row.names = FALSE)
  total <- colSums(x$fits[c("logLik", "npar", "nobs", "AIC", "BIC")])
  cat(sprintf("\nSummed over the fits: log-likelihood %s with %d free parameters and %d trials; AIC %s, BIC %s\n",
              format(total[["logLik"]], nsmall = 2), as.integer(total[["npar"]]), as.integer(total[["nobs"]]),
              format(total[["AIC"]], nsmall = 2), format(total[["BIC"]], nsmall = 2)))
  for (key in names(x$not_converged))
    cat(x$by, " = ", key, " (left out of the estimates above): ", x$not_converged[[key]], "\n", sep = "")
  for (key in names(x$failed)) cat(x$by, " = ", key, " failed: ", x$failed[[key]], "\n", sep = "")
  invisible(x)
}

coef.lba_fits <- function(object, ...) {
  free <- free_parameters(attr(object, "model"))
  out <- matrix(NA_real_, length(object), length(free), dimnames = list(names(object), free))
  for (key in names(object)) if (!fit_failed(object[[key]])) out[key, ] <- coef(object[[key]])
  out
}

# The sum over participants, with the sum of their free parameters as df; NA
# when a fit failed.
logLik.lba_fits <- function(object, ...) {
  fitted <- Filter(Negate(fit_failed), unclass(object))
  value <- if (length(fitted) < length(object)) NA_real_ else sum(vapply(fitted, function(f) f$loglik, 0))
  structure(value, df = sum(vapply(fitted, function(f) f$npar, 0L)),
            nobs = sum(vapply(fitted, function(f) f$nobs, 0L)), class = "logLik")
}

# One row per participant and parameter; a failed fit keeps one row per
# parameter with NA and its error message.
as.data.frame.lba_fits <- function(x, ...) {
  by <- attr(x, "by")
  free <- free_parameters(attr(x, "model"))
  rows <- lapply(names(x), function(key) {
    fit <- x[[key]]
    failed <- fit_failed(fit)
    data.frame(by = key, parameter = free,
               estimate = if (failed) NA_real_ else unname(coef(fit)),
               se = if (failed) NA_real_ else unname(fit$se),
               at_bound = if (failed) NA else unname(fit$at_bound),
               converged = if (failed) NA else fit$convergence$code == 0,
               error = if (failed) fit$error else NA_character_,
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  names(out)[1] <- by
  out
}

print.lba_fits <- function(x, ...) {
  failed <- vapply(x, fit_failed, NA)
  converged <- vapply(x, function(f) !fit_failed(f) && f$convergence$code == 0, NA)
  cat("LBA model fitted by maximum likelihood to ", length(x), " levels of ", attr(x, "by"), "\n", sep = "")
  cat(sum(converged), " converged, ", sum(!failed & !converged), " did not converge, ", sum(failed), " failed\n",
      sep = "")
  for (key in names(x)[failed]) cat("  ", attr(x, "by"), " = ", key, ": ", x[[key]]$error, "\n", sep = "")
  cat("\nEstimates:\n")
  print(coef(x), ...)
  invisible(x)
}

plot.lba_fits <- function(x, type = c("qp", "cdf"), probs = c(0.1, 0.3, 0.5, 0.7, 0.9), panels = NULL,
                          min_trials = 5, n_times = 200, ...) {
  check_fits(x)
  type <- match.arg(type)
  fitted <- fitted_participants(x)
  if (!length(fitted)) stop("no participant's fit succeeded: nothing to plot", call. = FALSE)
  if (inherits(fitted[[1]], "lba_formula_fit"))
    stop("plot the fits of a formula model one participant at a time: plot(fits[[\"", names(fitted)[1], "\"]])",
         call. = FALSE)
  plot_fits(fitted, type, probs, panels, min_trials, n_times, ...)
  invisible(x)
}
