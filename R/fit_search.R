# What nlminb searches with: the negative log-likelihood of a free-parameter
# vector and, where the likelihood has its exact gradient
# (has_exact_gradient), the gradient too, both from one compiled call per
# point, and a Hessian kept along each search.

# The smallest free st0 of the searches with the exact gradient: from 1e-4
# up, an st0 shared by a cell's accumulators takes the likelihood's running
# integral over time, below it an integral per trial, many times dearer
# (and st0 = 0 itself has a kink). The lower bounds (one per free
# parameter) with a free st0 raised to it.
smallest_gradient_st0 <- 1e-4

gradient_lower_bounds <- function(lower, free) {
  st0 <- entry_parameter(free) == "st0"
  lower[st0] <- pmax(lower[st0], smallest_gradient_st0)
  lower
}

# The objective of the searches, its gradient and its Hessian: nlminb asks
# for the gradient at the point whose value it has just asked for, so the
# last point's value and gradient are kept and one compiled call serves
# both. Invalid parameters give +Inf (nlminb steps back) and a zero
# gradient. The Hessian is a forward difference of the exact gradient
# where a run starts (`fresh()`), its k columns in one more compiled call,
# and a BFGS update of it from the gradients after that: the secant
# approximation then starts from the curvature itself: from a scaled
# identity, quasi-Newton searches crawl along the ridges of the threshold,
# drift and t0 trade-off, while a difference Hessian at every iteration
# costs k gradients each. An update that would lose positive curvature
# takes a new difference Hessian instead. `calls` counts the compiled
# calls, `differences` the difference Hessians. free: the model's free
# parameters.
search_functions <- function(model, trials, min_density, free = free_parameters(model), upper = NULL) {
  last <- NULL
  value <- NA_real_
  gradient <- NULL
  calls <- 0L
  # The gradients of every difference Hessian, by their points: the
  # standard errors' Hessian reuses those at its own points (the steps of
  # both are difference_steps), so a search confirmed where the fit ends
  # leaves them half their gradients to compute.
  differenced <- gradient_memory()
  evaluate <- function(p) {
    if (identical(p, last)) return(invisible())
    calls <<- calls + 1L
    ll <- trials_log_likelihood_gradient(model, p, trials, min_density, free)
    # A copy: nlminb rewrites its parameter vector in place.
    last <<- p + 0
    value <<- if (is.finite(ll)) -as.vector(ll) else Inf
    gradient <<- if (is.finite(ll)) -as.vector(attr(ll, "gradient")) else numeric(length(p))
  }
  # A step beyond an upper bound is taken backwards.
  difference_hessian <- function(p) {
    k <- length(p)
    step <- difference_steps(p)
    if (!is.null(upper)) step <- ifelse(p + step > upper, -step, step)
    calls <<- calls + 1L
    points <- p + diag(step, k)
    G <- -attr(trials_log_likelihood_gradient(model, points, trials, min_density, free), "gradient")
    differenced$keep(points, G)
    H <- (G - gradient) / rep(step, each = k)
    0.5 * (H + t(H))
  }
  # The gradients of -log-likelihood at each column of P, those already
  # differenced taken as they were.
  gradients_at <- function(P) {
    G <- differenced$recall(P)
    missing <- which(is.na(G[1, ]))
    if (length(missing)) {
      calls <<- calls + 1L
      ll <- trials_log_likelihood_gradient(model, P[, missing, drop = FALSE], trials, min_density, free)
      G[, missing] <- -attr(ll, "gradient")
    }
    G
  }
  curvature <- secant_hessian(difference_hessian)
  list(objective = function(p) {
    evaluate(p)
    value
  }, gradient = function(p) {
    evaluate(p)
    gradient
  }, hessian = function(p) {
    evaluate(p)
    curvature$at(p, gradient, is.finite(value))
  }, gradients_at = gradients_at, fresh = curvature$fresh, calls = function() calls,
  differences = curvature$differences)
}

# The relative steps of the differences of the exact gradient, in the
# searches' Hessians and the standard errors' alike.
difference_steps <- function(p) 1e-4 * pmax(abs(p), 1e-2)

# Gradient columns kept by their points (matrices of one point per
# column): recall(P) gives a matrix with the kept gradient of each column
# of P that was kept at exactly that point, NA columns for the others.
gradient_memory <- function() {
  points <- gradients <- NULL
  key <- function(P) apply(P, 2, function(column) paste(sprintf("%a", column), collapse = " "))
  list(keep = function(P, G) {
    points <<- c(points, key(P))
    gradients <<- cbind(gradients, G)
  }, recall = function(P) {
    G <- matrix(NA_real_, nrow(P), ncol(P))
    if (is.null(points)) return(G)
    found <- match(key(P), points)
    G[, !is.na(found)] <- gradients[, found[!is.na(found)]]
    G
  })
}

# A Hessian kept along a search: `at(p, gradient, valid)` gives it at p,
# a BFGS update of the last one from the step and the change of gradient,
# or `difference(p)` when there is none yet, after `fresh()`, or when the
# update would not keep it positive definite (a difference Hessian with
# non-finite entries, at invalid parameters, is not kept: the last finite
# one stands, the identity before any).
secant_hessian <- function(difference) {
  hessian <- NULL
  at_point <- at_gradient <- NULL
  fresh <- TRUE
  differences <- 0L
  keep <- function(H, p, gradient) {
    hessian <<- H
    at_point <<- p + 0
    at_gradient <<- gradient
  }
  list(at = function(p, gradient, valid) {
    if (!is.null(hessian) && !fresh && valid) {
      s <- p - at_point
      y <- gradient - at_gradient
      Hs <- as.vector(hessian %*% s)
      sy <- sum(s * y)
      sHs <- sum(s * Hs)
      if (sy > 1e-10 * sqrt(sum(s^2) * sum(y^2)) && sHs > 0) {
        keep(hessian - tcrossprod(Hs) / sHs + tcrossprod(y) / sy, p, gradient)
        return(hessian)
      }
    }
    differences <<- differences + 1L
    H <- difference(p)
    if (valid && all(is.finite(H))) {
      keep(H, p, gradient)
      fresh <<- FALSE
    }
    if (is.null(hessian)) diag(length(p)) else hessian
  }, fresh = function() fresh <<- TRUE, differences = function() differences)
}

# One search from `origin`: nlminb with the exact gradient and the Hessian
# of search_functions (trust-region steps that converge in tens of
# iterations where the plain quasi-Newton steps crawled), its parameters
# scaled by their values where each run starts unless the caller scales
# them. The entries marked in `hold` (t0) are first held at their origin
# while the others move, then everything moves from there: the search goes
# to the nearest optimum, and which of the optima at low and high t0 is
# nearest is what the origins' t0 decide (on speed_acc the global optimum at
# low t0 is otherwise missed from every origin). Each run is restarted from
# where it stopped, with a new difference Hessian, while a restart still
# gains more than 1e-6: the restart confirms an optimum with the curvature
# itself. At most `rounds` free runs (one when the caller sets nlminb's
# control, whose limits then hold); iterations and evaluations are summed
# over all runs, a difference Hessian counting as its columns' gradients.
gradient_search <- function(origin, search, lower, upper, ..., hold = NULL,
                            rounds = if ("control" %in% names(list(...))) 1 else 4) {
  total_iterations <- 0
  total_evaluations <- c("function" = 0, gradient = 0)
  scaled <- !("scale" %in% names(list(...)))
  run <- function(at, lower, upper) {
    search$fresh()
    differences <- search$differences()
    result <- if (scaled) stats::nlminb(at, search$objective, search$gradient, search$hessian, lower = lower,
                                        upper = upper, scale = 1 / pmax(abs(at), 0.1), ...)
    else stats::nlminb(at, search$objective, search$gradient, search$hessian, lower = lower, upper = upper, ...)
    total_iterations <<- total_iterations + result$iterations
    total_evaluations <<- total_evaluations + result$evaluations +
      c(0, length(at) * (search$differences() - differences))
    result
  }
  at <- origin
  if (any(hold)) {
    held_lower <- replace(lower, hold, origin[hold])
    held_upper <- replace(upper, hold, origin[hold])
    at <- run(origin, held_lower, held_upper)$par
  }
  best <- NULL
  for (round in seq_len(rounds)) {
    result <- run(at, lower, upper)
    gain <- if (is.null(best)) Inf else best$objective - result$objective
    # A restart that gains no more than that confirms the optimum where it
    # started, which is kept: the standard errors' Hessian then finds half
    # its gradients taken there.
    if (!(gain > 1e-6)) break
    best <- result
    at <- best$par
  }
  best$iterations <- total_iterations
  best$evaluations <- total_evaluations
  best
}

# Shares of the fastest response time at which the default searches put t0:
# the data's start (just below the fastest trial) first, then low and
# middle ones, since fits of real data have optima at either end.
spread_t0_shares <- c(0.9, 0.1, 0.5, 0.3, 0.7)

# Deterministic origins (one per column, at most length(spread_t0_shares))
# around `start`: each moves every t0 entry to a share of its upper bound
# and stretches the thresholds (A, B, b) with the decision time the data's
# median then leaves, so that the start still predicts the median.
# Without a bounded t0 the origins are `start` alone.
spread_origins <- function(start, upper, kind, median_rt, n) {
  t0 <- kind == "t0" & is.finite(upper)
  n <- min(n, length(spread_t0_shares))
  if (!any(t0) || n < 1) return(matrix(start, ncol = 1))
  threshold <- kind %in% c("A", "B", "b")
  start_decision <- max(median_rt - mean(start[t0]), 0.05)
  vapply(spread_t0_shares[seq_len(n)], function(share) {
    origin <- start
    if (share != spread_t0_shares[1]) {
      origin[t0] <- share * upper[t0]
      origin[threshold] <- start[threshold] * max(median_rt - mean(origin[t0]), 0.05) / start_decision
    }
    origin
  }, start)
}

# The log-likelihood units within which a search counts as having reached
# the best optimum.
best_tolerance <- 0.01

# Several searches of which only one reached the best optimum: the best
# may not be the global one either.
warn_single_best <- function(optima) {
  if (length(optima) < 2) return(invisible())
  reached <- sum(max(optima) - optima <= best_tolerance)
  if (reached == 1)
    warning(sprintf(paste0("only 1 of %d searches reached the best log-likelihood (within %g); more starts ",
                           "(argument starts) may find a better one"), length(optima), best_tolerance),
            call. = FALSE)
}
