# Predictions of a fit: response probabilities and quantiles of every
# condition from the standard model at the estimates.

predict.lba_fit <- function(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...) {
  check_fit(object)
  check_probs(probs)
  # Each quantile is a root search over integrals: a table, not a curve.
  if (length(probs) > 1000)
    stop("probs must hold at most 1000 probabilities; it holds ", length(probs), call. = FALSE)
  model <- object$model
  spec <- model@model
  responses <- spec@accumulators
  matrices <- condition_matrices(model, object$coefficients)
  pc <- condition_pc(spec, object$coefficients)
  rows <- lapply(names(matrices), function(label)
    cbind(condition = label, predicted_responses(family_arguments(matrices[[label]], model@is_positive_drift),
                                                 pc[[label]], object$trials$contaminant_range, responses, probs),
          stringsAsFactors = FALSE))
  out <- do.call(rbind, rows)
  cbind(condition_levels(spec, out$condition), out[-1])
}

# Each response's probability and RT quantiles under one set of rLBA-style
# arguments, with a share pc of guesses over range.
predicted_responses <- function(arguments, pc, range, responses, probs) {
  probability <- vapply(seq_along(responses), function(r)
    do.call(pLBA, c(list(rt = Inf, response = r), arguments)), 0)
  quantiles <- t(vapply(seq_along(responses), function(r)
    if (pc > 0) {
      guess_quantiles(arguments, r, probs, pc, range, length(responses))
    } else if (probability[r] > 0) {
      do.call(qLBA, c(list(p = probs, response = r, scale_p = TRUE), arguments))
    } else {
      rep(NA_real_, length(probs))
    }, numeric(length(probs))))
  # With guesses a response is the race's with probability 1 - pc and any
  # response with probability pc.
  probability <- (1 - pc) * probability + pc / length(responses)
  dim(quantiles) <- c(length(responses), length(probs))
  colnames(quantiles) <- quantile_names(probs)
  data.frame(R = factor(responses, levels = responses), probability = probability, quantiles, check.names = FALSE)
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
      rt <- rt[is.finite(rt)]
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

# Quantiles of response r's times when a share pc of the trials are guesses
# (uniform over range, each response alike): the roots of the mixed
# distribution at probs times the response's probability.
guess_quantiles <- function(arguments, r, probs, pc, range, n_responses) {
  guessed <- function(t) pc / n_responses * pmin(1, pmax(0, (t - range[1]) / (range[2] - range[1])))
  mixed <- function(t) (1 - pc) * do.call(pLBA, c(list(rt = t, response = r), arguments)) + guessed(t)
  total <- mixed(Inf)
  upper <- max(range[2], do.call(qLBA, c(list(p = 0.9999, response = r, scale_p = TRUE), arguments)), na.rm = TRUE)
  vapply(probs, function(p) {
    target <- p * total
    if (!(target > 0) || mixed(upper) < target) return(NA_real_)
    stats::uniroot(function(t) mixed(t) - target, c(0, upper), tol = 1e-10)$root
  }, 0)
}
