# The quantile-probability plot of a formula fit over bins of one
# covariate: the fitted trials are cut into `bins` groups of (nearly) equal
# size at the quantiles of the covariate, and each bin becomes a level of a
# factor of its own, so that every panel is one combination of the other
# factors' levels and one bin. The model's probability and quantiles in a
# panel are those of the mixture of its trials' distributions (each trial's
# parameters from its covariates), read off a grid of times.

plot.lba_formula_fit <- function(x, type = "qp", covariate = x$model@formula$covariates[1], bins = 4,
                                 probs = c(0.1, 0.3, 0.5, 0.7, 0.9), panels = NULL, min_trials = 5, ...) {
  check_formula_fit(x)
  if (!identical(type, "qp")) stop("type must be \"qp\" for a formula fit", call. = FALSE)
  covariates <- x$model@formula$covariates
  if (!is.character(covariate) || length(covariate) != 1 || !(covariate %in% covariates))
    stop("covariate must name one covariate of the model (", paste(covariates, collapse = ", "), ")", call. = FALSE)
  check_count(bins, "bins", 1, n = 1)
  check_probs(probs)
  check_min_trials(min_trials)
  binned <- covariate_bins(x, covariate, bins)
  table <- binned_qp_table(x, binned, probs, min_trials)
  spec <- x$model@model
  spec@factors <- c(spec@factors, setNames(list(levels(binned$bin)), binned$name))
  draw_quantile_probability(table, spec, probs, panels, ...)
  invisible(x)
}

# Each fitted trial's bin of the covariate: bins equal-count groups cut at
# the quantiles of its values over the trials (bins sharing a boundary value
# merge, so there may be fewer).
covariate_bins <- function(fit, covariate, bins) {
  value <- fit$data[[covariate]][fit$trials$covariate_row][fit$trials$row]
  breaks <- unique(stats::quantile(value, seq(0, 1, length.out = bins + 1), names = FALSE, type = 7))
  bin <- if (length(breaks) < 2) factor(rep(format(breaks), length(value)))
         else cut(value, breaks, include.lowest = TRUE, dig.lab = 3)
  list(bin = droplevels(bin), name = paste(covariate, "bin"))
}

binned_qp_table <- function(fit, binned, probs, min_trials) {
  trials <- fit$trials
  model <- fit$model
  spec <- model@model
  responses <- spec@accumulators
  conditions <- model_cells(spec)$conditions
  condition <- trials$row_condition[trials$row]
  rows <- formula_row_matrices(model, fit$coefficients, trials)
  range <- trials$terms$contaminant_range
  finite <- trials$rt[is.finite(trials$rt)]
  times <- c(seq(0, 2 * max(finite), length.out = 2000), Inf)
  q <- quantile_names(probs)
  groups <- unique(data.frame(condition = condition, bin = binned$bin))
  groups <- groups[order(groups$condition, groups$bin), ]
  parts <- lapply(seq_len(nrow(groups)), function(g) {
    in_group <- condition == groups$condition[g] & binned$bin == groups$bin[g]
    weights <- tabulate(trials$row[in_group], trials$n_covariate_rows)
    used <- which(weights > 0)
    mixture <- lapply(seq_along(responses), function(r) Reduce(`+`, lapply(used, function(i) {
      arguments <- family_arguments(rows$matrices[[i]], model@is_positive_drift)
      cdf <- do.call(pLBA, c(list(rt = times, response = r), arguments))
      pc <- rows$pc[i]
      if (pc > 0)
        cdf <- (1 - pc) * cdf + pc / length(responses) * pmin(1, pmax(0, (times - range[1]) / diff(range)))
      weights[i] * cdf
    })) / sum(weights[used]))
    observed <- t(vapply(seq_along(responses), function(r) {
      rt <- trials$rt[in_group & trials$response == r]
      rt <- rt[is.finite(rt)]
      if (length(rt) >= min_trials) stats::quantile(rt, probs, names = FALSE, type = 8)
      else rep(NA_real_, length(probs))
    }, numeric(length(probs))))
    modelled <- t(vapply(mixture, function(cdf) {
      total <- cdf[length(cdf)]
      if (!(total > 0)) return(rep(NA_real_, length(probs)))
      stats::approx(cdf[-length(cdf)], times[-length(times)], xout = probs * total, ties = "ordered")$y
    }, numeric(length(probs))))
    counts <- tabulate(trials$response[in_group], length(responses))
    label <- conditions[groups$condition[g]]
    out <- cbind(condition_levels(spec, rep(label, length(responses))),
                 setNames(data.frame(rep(groups$bin[g], length(responses))), binned$name),
                 condition = label, R = factor(responses, levels = responses), n = counts,
                 probability = counts / sum(counts), setNames(as.data.frame(matrix(observed, ncol = length(q))), q),
                 model_probability = vapply(mixture, function(cdf) cdf[length(cdf)], 0),
                 setNames(as.data.frame(matrix(modelled, ncol = length(q))), paste0("model_", q)))
    out
  })
  table <- do.call(rbind, parts)
  table$correct <- correct_response(spec, table)
  table
}
