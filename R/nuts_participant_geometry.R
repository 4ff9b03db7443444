# Where each participant's posterior sits and how it is shaped, for the
# centred NUTS program. A participant's values on the sampling scale are
# sampled as alpha = centre + L w: centre the participant's own mode, and
# L L' the inverse of the curvature there. The map is affine and fixed before
# sampling, so its Jacobian is a constant and the posterior of alpha is the
# model's; what changes is the geometry NUTS sees. An LBA participant's
# thresholds, drifts and their scale trade off (posterior correlations of
# 0.9 and more within one participant), which a diagonal metric cannot
# follow: NUTS then takes tiny steps and long trees. In w they are nearly
# uncorrelated and of unit scale, and a participant informed by hundreds of
# trials has a posterior close to this normal shape.

# The mode of one participant's likelihood on the sampling scale under a
# normal prior (mean prior_mean, precision prior_precision), which keeps a
# participant whose likelihood runs off to a bound (t0 at 0 on the log
# scale) at a finite point, with the curvature there: central differences of
# the exact gradient, plus the prior's precision.
participant_mode <- function(handle, start, scale, prior_mean, prior_precision) {
  evaluate <- function(x) {
    result <- .participant_log_likelihood(handle, to_natural(x, scale))
    away <- prior_precision %*% (x - prior_mean)
    list(value = result[[1]] - 0.5 * sum((x - prior_mean) * away),
         gradient = attr(result, "gradient") * natural_slope(x, scale) - as.vector(away))
  }
  objective <- function(x) {
    value <- evaluate(x)$value
    if (is.finite(value)) -value else Inf
  }
  search <- stats::nlminb(start, objective, function(x) -evaluate(x)$gradient,
                          control = list(iter.max = 200, eval.max = 400))
  x <- if (is.finite(search$objective)) setNames(search$par, names(start)) else start
  h <- 1e-4
  hessian <- vapply(seq_along(x), function(j) {
    step <- replace(numeric(length(x)), j, h)
    (evaluate(x + step)$gradient - evaluate(x - step)$gradient) / (2 * h)
  }, numeric(length(x)))
  list(mode = x, precision = -(hessian + t(hessian)) / 2)
}

# d natural / d sampling at x, by each parameter's scale.
natural_slope <- function(x, scale) {
  slope <- rep(1, length(x))
  log_scaled <- scale == "log"
  logit_scaled <- scale == "logit"
  slope[log_scaled] <- exp(x[log_scaled])
  p <- stats::plogis(x[logit_scaled])
  slope[logit_scaled] <- p * (1 - p)
  slope
}

# The Cholesky factor of a curvature's inverse, with its eigenvalues kept
# between 1 and 1e8: a direction the participant's trials barely inform (or
# where the mode sits on a ridge) gets at most the unit scale, on which the
# group's prior works.
inverse_curvature_cholesky <- function(precision) {
  if (any(!is.finite(precision))) return(diag(nrow(precision)))
  e <- eigen(precision, symmetric = TRUE)
  values <- pmin(pmax(e$values, 1), 1e8)
  t(chol(e$vectors %*% diag(1 / values, length(values)) %*% t(e$vectors)))
}

# Every participant's centre and factor, from their prepared trials,
# registered in this process for the search and released after it. The
# participants are placed as the hierarchy places them: their modes under a
# unit-scale prior around the group start, then, a few rounds over, under
# the normal distribution of the last round's modes (an empirical-Bayes
# approximation of the group), so that a participant whose own trials leave
# a parameter to drift is centred where the group holds it.
nuts_participant_geometry <- function(model, prepared, scale, start_mu, min_density, rounds = 3) {
  handles <- lapply(prepared, nuts_participant, model = model, min_density = min_density)
  k <- length(start_mu)
  prior_mean <- start_mu
  prior_precision <- diag(k)
  starts <- rep(list(start_mu), length(handles))
  for (round in seq_len(rounds)) {
    found <- Map(function(handle, start) participant_mode(handle, start, scale, prior_mean, prior_precision),
                 handles, starts)
    modes <- t(vapply(found, `[[`, numeric(k), "mode"))
    starts <- lapply(found, `[[`, "mode")
    # The modes' covariance, shrunk towards a small diagonal so that it stays
    # invertible with fewer participants than parameters.
    n <- nrow(modes)
    spread <- (stats::cov(modes) * (n - 1) + diag(0.01, k) * k) / (n - 1 + k)
    prior_mean <- setNames(colMeans(modes), names(start_mu))
    prior_precision <- solve(spread)
  }
  dimnames(modes) <- list(names(prepared), names(start_mu))
  list(centre = modes, cholesky = lapply(found, function(f) inverse_curvature_cholesky(f$precision)))
}
