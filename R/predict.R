# Predictions of a fit: response probabilities and quantiles of every
# condition from the standard model at the estimates, and the
# quantile-probability plot.

predict.lba_fit <- function(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...) {
  check_fit(object)
  if (!is.numeric(probs) || anyNA(probs) || any(probs <= 0 | probs >= 1))
    stop("probs must be numbers strictly between 0 and 1", call. = FALSE)
  # Each quantile is a root search over integrals: a table, not a curve.
  if (length(probs) > 1000)
    stop("probs must hold at most 1000 probabilities; it holds ", length(probs), call. = FALSE)
  model <- object$model
  spec <- model@model
  responses <- spec@accumulators
  matrices <- condition_matrices(model, object$coefficients)
  rows <- lapply(names(matrices), function(label) {
    arguments <- family_arguments(matrices[[label]], model@is_positive_drift)
    probability <- vapply(seq_along(responses), function(r)
      do.call(pLBA, c(list(rt = Inf, response = r), arguments)), 0)
    quantiles <- t(vapply(seq_along(responses), function(r)
      if (probability[r] > 0) do.call(qLBA, c(list(p = probs, response = r, scale_p = TRUE), arguments))
      else rep(NA_real_, length(probs)), numeric(length(probs))))
    dim(quantiles) <- c(length(responses), length(probs))
    colnames(quantiles) <- quantile_names(probs)
    data.frame(condition = label, R = factor(responses, levels = responses), probability = probability,
               quantiles, check.names = FALSE, stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  cbind(condition_levels(spec, out$condition), out[-1])
}

# "q10", "q30", ... for probs 0.1, 0.3, ...
quantile_names <- function(probs) paste0("q", format(100 * probs, trim = TRUE, drop0trailing = TRUE))

# Observed response proportions and quantiles of every condition and response
# of the fitted data, in the layout of predict().
observed_quantiles <- function(object, probs) {
  trials <- object$trials
  responses <- trials$responses
  rows <- lapply(seq_along(trials$conditions), function(k) {
    in_condition <- trials$condition == k
    quantiles <- t(vapply(seq_along(responses), function(r) {
      rt <- trials$rt[in_condition & trials$response == r]
      if (length(rt)) stats::quantile(rt, probs, names = FALSE, type = 8) else rep(NA_real_, length(probs))
    }, numeric(length(probs))))
    dim(quantiles) <- c(length(responses), length(probs))
    colnames(quantiles) <- quantile_names(probs)
    counts <- tabulate(trials$response[in_condition], length(responses))
    data.frame(condition = trials$conditions[k], R = factor(responses, levels = responses),
               probability = if (sum(counts)) counts / sum(counts) else NA_real_, n = counts,
               quantiles, check.names = FALSE, stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

# Quantile-probability plot: per condition, the response-time quantiles of
# each response against that response's probability; observed as points,
# predicted as lines joining the responses at the same quantile.
plot_quantile_probability <- function(x, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...) {
  predicted <- predict(x, probs)
  predicted$condition <- rep(names(condition_matrices(x$model, x$coefficients)), each = length(x$trials$responses))
  observed <- observed_quantiles(x, probs)
  q <- quantile_names(probs)
  conditions <- x$trials$conditions
  colours <- grDevices::hcl.colors(max(2, length(probs)), "Dark 3")[seq_along(probs)]
  columns <- ceiling(sqrt(length(conditions)))
  old_par <- graphics::par(mfrow = c(ceiling(length(conditions) / columns), columns), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old_par), add = TRUE)
  range_rt <- range(unlist(observed[q]), unlist(predicted[q]), na.rm = TRUE)
  for (condition in conditions) {
    o <- observed[observed$condition == condition, ]
    p <- predicted[predicted$condition == condition, ]
    p <- p[order(p$probability), ]
    graphics::plot(NA, xlim = c(0, 1), ylim = range_rt, xlab = "response probability", ylab = "RT quantile (s)",
                   main = condition, ...)
    for (j in seq_along(q)) {
      graphics::lines(p$probability, p[[q[j]]], col = colours[j], lwd = 2)
      graphics::points(o$probability, o[[q[j]]], col = colours[j], pch = 19)
    }
    graphics::text(o$probability, o[[q[length(q)]]], labels = as.character(o$R), pos = 3, cex = 0.8)
    if (condition == conditions[1])
      graphics::legend("topleft", legend = q, col = colours, lwd = 2, pch = 19, bty = "n", title = "quantile")
  }
  invisible(x)
}
