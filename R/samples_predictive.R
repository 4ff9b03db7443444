# The posterior predictive of sample_lba's result: data sets drawn from
# the draws, their response probabilities and quantiles beside the data's,
# and their quantile-probability plot.

# The sampling-stage draws pooled over chains, as (chain, iteration) pairs:
# `n` of them chosen at random, or all when n is NULL.
pick_draws <- function(object, n) {
  counts <- vapply(object$samplers, function(s) sum(s$samples$stage == "sample"), 0)
  all <- cbind(chain = rep(seq_along(counts), counts), iteration = sequence(counts))
  if (is.null(n)) return(all)
  all[sample.int(nrow(all), n, replace = n > nrow(all)), , drop = FALSE]
}

# Every participant's draw of alpha at one picked (chain, iteration) pair of
# pick_draws: a matrix, free parameters by participants, on the sampling
# scale.
draw_alpha <- function(object, pick) {
  samples <- object$samplers[[pick[["chain"]]]]$samples
  alpha <- samples$alpha[, , which(samples$stage == "sample")[pick[["iteration"]]], drop = FALSE]
  matrix(alpha, length(object$parameters))
}

# For each of the picked draws, f(s, alpha, own data) of every participant s
# (alpha on the sampling scale, named), stacked under draw and the by column.
per_draw_participant <- function(object, picked, f) {
  # Samples kept without their data (as the vignette's) still simulate a
  # model of cells, which reads none.
  own <- if (!is.null(object[["data"]])) lapply(seq_along(object$subjects), participant_data, object = object)
  sets <- lapply(seq_len(nrow(picked)), function(d) {
    alpha <- draw_alpha(object, picked[d, ])
    do.call(rbind, lapply(seq_along(object$subjects), function(s) {
      part <- f(s, setNames(alpha[, s], object$parameters), own[[s]])
      cbind(draw = rep(d, nrow(part)),
            setNames(data.frame(rep(object$ids[s], nrow(part)), stringsAsFactors = FALSE), object$by), part)
    }))
  })
  out <- do.call(rbind, sets)
  rownames(out) <- NULL
  out
}

# nsim data sets from the posterior predictive: each from one posterior draw
# of every participant's parameters, with the participants' own numbers of
# trials per condition. One data frame, the data set numbered in `draw`.
simulate.lba_samples <- function(object, nsim = 1, seed = NULL, ...) {
  check_samples(object)
  if (!whole_numbers(nsim, 1, 1e4, n = 1))
    stop("nsim must be one whole number from 1 to 1e4 (data sets)", call. = FALSE)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  out <- if (is_formula_model(object$model)) formula_posterior_predictive(object, nsim) else
    posterior_predictive(object, nsim, object$data_form$condition_columns, object$data_form$numeric_responses)
  attr(out, "seed") <- state$attribute
  out
}

posterior_predictive <- function(object, nsim, condition_columns, numeric_responses) {
  per_draw_participant(object, pick_draws(object, nsim), function(s, alpha, own) {
    trials <- object$trials[[s]]
    # Guesses take the participant's range of times when the model gives
    # none, as in the likelihood.
    simulate_conditions(object$model, to_natural(alpha, object$scale), trial_counts(trials), 1, condition_columns,
                        numeric_responses, trials$contaminant_range)[[1]]
  })
}

# Response probabilities and quantiles of every participant, condition and
# response in `ndraws` data sets from the posterior predictive, one row each
# (draw numbers the data set), beside the same statistics of the data
# (draw 0). A formula model's rows are each participant's covariate rows,
# with the model's probabilities and quantiles under each of ndraws
# posterior draws (predict_formula_samples).
predict.lba_samples <- function(object, ndraws = 50, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), seed = NULL, ...) {
  check_samples(object)
  check_probs(probs)
  if (!whole_numbers(ndraws, 1, 1e4, n = 1))
    stop("ndraws must be one whole number from 1 to 1e4", call. = FALSE)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  if (is_formula_model(object$model)) return(predict_formula_samples(object, ndraws, probs))
  simulated <- posterior_predictive(object, ndraws, "Condition", FALSE)
  statistics <- function(trials, draw, subject)
    cbind(draw = draw, setNames(data.frame(subject, stringsAsFactors = FALSE), object$by),
          observed_quantiles(list(trials = trials), probs))
  rows <- list()
  for (k in seq_along(object$subjects)) {
    trials <- object$trials[[k]]
    id <- object$ids[k]
    rows[[length(rows) + 1]] <- statistics(trials, 0L, id)
    mine <- simulated[simulated[[object$by]] == id, ]
    for (d in unique(mine$draw)) {
      # Censored trials without a response have no share among the
      # responses, in the data as here.
      set <- mine[mine$draw == d & !is.na(mine$R), ]
      rows[[length(rows) + 1]] <- statistics(list(condition = match(set$Condition, trials$conditions),
                                                  response = match(set$R, trials$responses), rt = set$RT,
                                                  conditions = trials$conditions, responses = trials$responses),
                                             d, id)
    }
  }
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

# Quantile-probability plot of the posterior predictive against the data:
# per condition, each response's RT quantiles against its probability,
# averaged over participants; the data as large points, each predicted data
# set as small ones, their average as lines.
plot_predictive_qp <- function(x, ndraws = 50, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), seed = NULL, ...) {
  if (is_formula_model(x$model)) return(plot_formula_samples_qp(x, ndraws, probs, seed, ...))
  table <- predict.lba_samples(x, ndraws, probs, seed)
  q <- quantile_names(probs)
  average <- stats::aggregate(table[c("probability", q)], table[c("draw", "condition", "R")], mean, na.rm = TRUE)
  observed <- average[average$draw == 0, ]
  predicted <- average[average$draw > 0, ]
  mean_predicted <- stats::aggregate(predicted[c("probability", q)], predicted[c("condition", "R")], mean)
  conditions <- x$trials[[1]]$conditions
  colours <- grDevices::hcl.colors(max(2, length(probs)), "Dark 3")[seq_along(probs)]
  old_par <- panel_layout(length(conditions))
  on.exit(graphics::par(old_par), add = TRUE)
  range_rt <- range(unlist(average[q]), na.rm = TRUE)
  for (condition in conditions) {
    o <- observed[observed$condition == condition, ]
    p <- predicted[predicted$condition == condition, ]
    m <- mean_predicted[mean_predicted$condition == condition, ]
    m <- m[order(m$probability), ]
    graphics::plot(NA, xlim = c(0, 1), ylim = range_rt, xlab = "response probability", ylab = "RT quantile (s)",
                   main = condition, ...)
    for (j in seq_along(q)) {
      graphics::points(p$probability, p[[q[j]]], col = grDevices::adjustcolor(colours[j], alpha.f = 0.25),
                       pch = 16, cex = 0.5)
      graphics::lines(m$probability, m[[q[j]]], col = colours[j], lwd = 2)
      graphics::points(o$probability, o[[q[j]]], col = colours[j], pch = 19, cex = 1.3)
    }
    graphics::text(o$probability, o[[q[length(q)]]], labels = as.character(o$R), pos = 3, cex = 0.8)
  }
  bottom_legend(legend = c(q, "data", "predicted"), col = c(colours, "grey30", "grey30"),
                lwd = c(rep(2, length(q)), NA, 2), lty = c(rep(1, length(q)), NA, 1), pch = c(rep(NA, length(q)), 19, NA))
}
