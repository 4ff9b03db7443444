# Model comparison by approximate leave-one-out cross-validation: PSIS-LOO
# (Vehtari, Gelman and Gabry, 2017) of the loo package, from the
# log-likelihood of every trial under every posterior draw of the
# participants' parameters. It reads only what every sampler of
# sample_lba leaves in its samples: the draws of alpha[s,p] with their chains
# (as_draws_df), the participants' prepared trials, the data sampled, the
# model, its sampling scales and the density floor.

# The log-likelihood of every trial (one column per row of the data sampled,
# in its order) under every posterior draw (one row per draw of as_draws_df,
# chains one after the other). A trial's term is the one the likelihood
# sums: the log of its density, of its probability when censored, divided by
# its window's probability when truncated, and floored at min_density; so
# each row sums to the draw's log-likelihood over the participants. Per draw
# and participant one compiled call gives the terms of every distinct
# (cell, time) pair, which identical trials share; the censored trials
# without a response come from one compiled call per condition and side,
# for all draws at once.
pointwise_log_likelihood <- function(samples, draws = posterior::as_draws_df(samples)) {
  if (is.null(samples$data) || any(vapply(samples$trials, function(trials) is.null(trials$distinct), NA)))
    stop("these samples were kept without their data or prepared trials (as the vignette's are), which the ",
         "log-likelihood of each trial needs; sample again with sample_lba()", call. = FALSE)
  free <- samples$parameters
  data <- samples$data
  rows <- split(seq_len(nrow(data)), factor(as.character(data[[samples$by]]), levels = samples$subjects))
  out <- matrix(NA_real_, posterior::ndraws(draws), nrow(data))
  table <- as.data.frame(draws)
  for (s in samples$subjects) {
    alpha <- as.matrix(table[sprintf("alpha[%s,%s]", s, free)])
    natural <- unname(to_natural(alpha, samples$scale))
    out[, rows[[s]]] <- participant_pointwise(samples$model, natural, samples$trials[[s]], data[rows[[s]], , drop = FALSE],
                                              samples$min_density)
  }
  out
}

# One participant's terms: draws (rows of `natural`, free parameters on the
# natural scale) by the participant's trials (`data`, whose prepared trials
# are `trials`).
participant_pointwise <- function(model, natural, trials, data, min_density) {
  out <- matrix(NA_real_, nrow(natural), trials$n_rows)
  pair <- trials$distinct$pair
  out[, trials$rows] <- t(vapply(seq_len(nrow(natural)), function(d) {
    total <- trials_log_likelihood(model, natural[d, ], trials, min_density, contributions = TRUE)
    if (total == -Inf) return(rep(-Inf, length(pair)))
    log(pmax(attr(total, "contributions"), min_density))[pair]
  }, numeric(length(pair))))
  silent <- setdiff(seq_len(trials$n_rows), trials$rows)
  if (!length(silent)) return(out)
  # A censored trial without a response contributes the probability of its
  # condition's censoring on its side: the likelihood of that one trial with
  # no others.
  spec <- model_spec_of(model)
  condition <- trial_conditions(data[silent, , drop = FALSE], trial_condition_columns(data, names(spec@factors)),
                                spec@factors, trials$conditions)
  event <- condition + length(trials$conditions) * (data$RT[silent] == Inf)
  alone <- trials
  alone$distinct <- list(cell_start = integer(length(trials$cell_names) + 1), rt = double(), weight = double())
  for (e in unique(event)) {
    alone$terms$no_response <- replace(double(2 * length(trials$conditions)), e, 1)
    out[, silent[event == e]] <- trials_log_likelihood(model, t(natural), alone, min_density)
  }
  out
}

loo.lba_samples <- function(x, ..., cores = getOption("mc.cores", 1)) {
  check_samples(x)
  refuse_formula_samples(x, "loo()")
  if (!requireNamespace("loo", quietly = TRUE))
    stop("loo() of samples needs the package loo; install it with install.packages(\"loo\")", call. = FALSE)
  draws <- posterior::as_draws_df(x)
  log_lik <- pointwise_log_likelihood(x, draws)
  r_eff <- loo::relative_eff(exp(log_lik), chain_id = draws$.chain, cores = cores)
  loo::loo(log_lik, r_eff = r_eff, cores = cores, ...)
}
