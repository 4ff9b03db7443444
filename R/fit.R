# Maximum-likelihood fitting of a model to observed trials.

fit_lba <- function(model, data, start = NULL, lower = NULL, upper = NULL, ..., starts = NULL, by = NULL,
                    na.action = getOption("na.action", "na.omit"), min_density = 1e-10) {
  call <- match.call()
  if (!is_formula_model(model)) check_coherent_model(model)
  if (!is.null(by))
    return(fit_lba_by(model, data, by, call, start = start, lower = lower, upper = upper, ..., starts = starts,
                      na.action = na.action, min_density = min_density))
  if (is_formula_model(model))
    return(fit_formula_lba(model, data, start, starts, min_density, call, lower = lower, upper = upper, ...))
  min_density <- check_min_density(min_density)
  # The model is read once; what the steps below need of it is passed on.
  facts <- model_facts(model, entries = FALSE)
  # Where the likelihood has its exact gradient, nlminb gets it.
  exact <- has_exact_gradient(model)
  # Five searches where st0 = 0 and the exact gradient make them cheap,
  # one otherwise.
  if (is.null(starts)) starts <- if (exact && has_no_st0(model)) 5 else 1
  check_count(starts, "starts", 1, n = 1)
  data <- checked_trial_data(model, data, na.action)
  trials <- as_trials(model, data, facts$cells)
  # A model the likelihood cannot serve (one not of type lba) is refused
  # here, with the reason, before anything reads its cells' entries.
  if (is.null(trials$compiled_model)) .likelihood_model(model)
  facts$entries <- cell_entries(model)
  free <- facts$free
  if (length(free) == 0) stop("the model has no free parameters to fit", call. = FALSE)
  check_observed_times(trials)
  check_estimable(model, trials, facts)

  start <- complete_start(model, start, default_start(model, trials, facts))
  bounds <- natural_bounds(model, trials, facts)
  lower <- expand_bound(lower, bounds$lower, "lower")
  upper <- expand_bound(upper, bounds$upper, "upper")
  check_bounds(lower, upper, bounds, free)
  # The searches keep a free st0 where the gradient takes it
  # (smallest_gradient_st0 and above); the fit reports the bounds as given,
  # so that an estimate there counts as at its bound 0.
  search_lower <- if (exact) gradient_lower_bounds(lower, free) else lower

  # -log-likelihood of each column of a matrix of free-parameter vectors, in
  # one call; nlminb minimises, and invalid parameters give +Inf, which makes
  # it step back.
  objectives <- function(P) {
    ll <- trials_log_likelihood(model, P, trials, min_density)
    ifelse(is.finite(ll), -ll, Inf)
  }
  objective <- function(p) objectives(cbind(p))
  search <- if (exact) search_functions(model, trials, min_density, free, upper)
  gradients <- if (exact) search$gradients_at
  if (!is.finite(objective(start))) {
    # The values beyond their parameters' own ranges, when some are.
    outside <- which(!is.finite(start) | start < bounds$lower | start > bounds$upper)
    stop("the start values give invalid LBA parameters in some cell (see validate_lba_parameters)",
         if (length(outside)) paste0(": ", paste0(free[outside], " = ", format(start[outside]),
                                                   ifelse(is.finite(start[outside]), paste0(
                                                     " lies outside [", format(bounds$lower[outside]), ", ",
                                                     format(bounds$upper[outside]), "]"), " is not a finite number"),
                                                   collapse = "; "),
                                     "; give start values inside these ranges"),
         call. = FALSE)
  }

  searched <- run_searches(..., start = start, starts = starts, objective = objective, search = search, free = free,
                           search_lower = search_lower, lower = lower, upper = upper,
                           median_rt = stats::median(trials$rt[is.finite(trials$rt)]))
  opt <- searched$best
  estimate <- setNames(opt$par, free)
  curvature <- standard_errors(objectives, estimate, lower, upper, gradients)
  convergence <- search_convergence(opt, objectives, estimate, curvature)
  warn_t0_at_fastest_trial(facts, trials, data, estimate, upper, bounds$upper)
  fit_result(model, data, trials, min_density, objective, opt, estimate, curvature, convergence, start, searched,
             lower, upper, call)
}

# The searches of a fit (`starts` of them) and the best one. The first
# search from the start, the next ones from it with t0 spread over its
# range, any others from random points around it. search: the exact
# gradient's functions (search_functions), NULL for nlminb's differences;
# median_rt, the median of the observed times. One element of the result
# per search: origins (rows) and optima (log-likelihoods). The dots go to
# each search, first, so that none of them is taken for another argument.
run_searches <- function(..., start, starts, objective, search, free, search_lower, lower, upper, median_rt) {
  exact <- !is.null(search)
  searches <- vector("list", starts)
  origins <- matrix(NA_real_, starts, length(free), dimnames = list(NULL, free))
  spread <- spread_origins(start, upper, entry_parameter(free), median_rt, starts)
  # Each search from a spread or random origin first holds t0 where the
  # origin puts it (when t0 is free and bounded above, as the origins spread
  # it), so that the spread decides which of the optima at low and high t0
  # the searches reach. The first search, from the start itself, moves
  # every parameter from the outset: its t0 is a guess, not a place in the
  # spread to keep (and holding it makes the search take more gradients).
  held <- entry_parameter(free) == "t0" & is.finite(upper) & upper > search_lower
  for (i in seq_len(starts)) {
    origin <- start
    if (i > 1 && i <= ncol(spread) && is.finite(objective(spread[, i]))) {
      origin <- spread[, i]
    } else if (i > 1) for (attempt in 1:20) {
      origin <- random_start(start, search_lower, upper, entry_parameter(free))
      if (is.finite(objective(origin))) break
    }
    origins[i, ] <- origin
    searches[[i]] <- if (exact) gradient_search(origin, search, search_lower, upper, ..., hold = if (i > 1) held)
    else stats::nlminb(origin, objective, lower = lower, upper = upper, ...)
  }
  optima <- -vapply(searches, function(s) s$objective, 0)
  warn_single_best(optima)
  list(best = searches[[which.max(optima)]], origins = origins, optima = optima)
}

# How the best search ended, as the fit reports it: nlminb's code and
# message, its iterations and evaluations; a false convergence judged at the
# estimates (judge_stop), and a warning when the search did not converge.
search_convergence <- function(opt, objectives, estimate, curvature) {
  convergence <- list(code = opt$convergence, message = opt$message,
                      iterations = opt$iterations, evaluations = opt$evaluations)
  if (is_false_convergence(convergence)) convergence <- judge_stop(convergence, objectives, estimate, curvature)
  if (convergence$code != 0)
    warning("the search did not converge (nlminb: ", convergence$message, "); the estimates may not be the ",
            "maximum: fit again from them (start = coef(fit)) or allow more steps, e.g. ",
            "control = list(iter.max = 1000, eval.max = 2000)", call. = FALSE)
  convergence
}

# The lba_fit object of a fit's best search (opt) and its estimates.
fit_result <- function(model, data, trials, min_density, objective, opt, estimate, curvature, convergence, start,
                       searched, lower, upper, call) {
  free <- names(estimate)
  # The objective at the estimates themselves, whatever nlminb kept, and
  # each trial's share of it, to show which trials the floor holds.
  loglik <- -objective(opt$par)
  by_trial <- trial_log_likelihoods(model, opt$par, trials, min_density)
  k <- length(free)
  # Every trial, censored ones without a response too.
  n <- if (is.null(trials$n_rows)) length(trials$rt) else trials$n_rows
  structure(list(
    coefficients = estimate,
    se = curvature$se,
    vcov = curvature$vcov,
    hessian = curvature$hessian,
    at_bound = curvature$at_bound,
    loglik = loglik,
    aic = -2 * loglik + 2 * k,
    bic = -2 * loglik + log(n) * k,
    npar = k,
    nobs = n,
    convergence = convergence,
    start = setNames(start, free),
    starts = list(origins = searched$origins, loglik = searched$optima),
    lower = lower,
    upper = upper,
    min_density = min_density,
    trial_loglik = as.vector(by_trial),
    floored = which(attr(by_trial, "floored")),
    # The data's own row names of those trials, for the printout.
    floored_rows = if (is.data.frame(data)) rownames(data)[attr(by_trial, "floored")],
    na.action = attr(data, "na.action"),
    model = model,
    trials = trials,
    data_form = data_form(model, data),
    call = call
  ), class = "lba_fit")
}

# Within 1e-4 (of seconds, of thresholds) a bound is reached: the likelihood
# has a kink there, not a curvature.
near_bound <- function(x, bound) is.finite(bound) & abs(x - bound) <= 1e-4 * pmax(1, abs(bound))

# Standard errors from the Hessian of -log-likelihood at the estimates, by
# central differences with steps relative to the estimates that stay inside
# the bounds (objectives: -log-likelihood of each column of a matrix of
# free-parameter vectors; gradients, when given, its exact gradient at each
# column, from which the Hessian is taken instead). Estimates at a bound
# have no standard error; whatever the Hessian does, the estimates are kept.
standard_errors <- function(objectives, estimate, lower, upper, gradients = NULL) {
  free <- names(estimate)
  k <- length(free)
  at_bound <- setNames(near_bound(estimate, lower) | near_bound(estimate, upper), free)
  vcov <- hessian <- matrix(NA_real_, k, k, dimnames = list(free, free))
  inside <- which(!at_bound)
  problem <- NULL
  if (length(inside)) {
    x <- estimate[inside]
    step <- pmin(difference_steps(x), 0.5 * (x - lower[inside]), 0.5 * (upper[inside] - x))
    restricted <- function(f) function(P) {
      full <- matrix(estimate, length(estimate), ncol(P))
      full[inside, ] <- P
      f(full)
    }
    h <- tryCatch(if (is.null(gradients)) central_hessian(restricted(objectives), x, step) else
                    gradient_hessian(function(P) restricted(gradients)(P)[inside, , drop = FALSE], x, step),
                  error = function(e) {
                    problem <<- conditionMessage(e)
                    NULL
                  })
    if (!is.null(h)) {
      hessian[inside, inside] <- h
      factor <- if (all(is.finite(h))) tryCatch(chol(h), error = function(e) NULL)
      if (is.null(factor)) {
        warning("the Hessian of the log-likelihood at the estimates is not positive definite; ",
                "standard errors are NA", call. = FALSE)
      } else {
        vcov[inside, inside] <- chol2inv(factor)
      }
    }
  }
  if (!is.null(problem))
    warning("the Hessian of the log-likelihood at the estimates could not be computed (", problem,
            "); standard errors are NA", call. = FALSE)
  list(se = setNames(sqrt(diag(vcov)), free), vcov = vcov, hessian = hessian, at_bound = at_bound)
}

# nlminb's own verdicts other than this one (limits reached, errors in its
# input such as code 82) are never turned into a convergence.
is_false_convergence <- function(convergence)
  convergence$code != 0 && startsWith(convergence$message, "false convergence")

# nlminb reports "false convergence" when it starts at the optimum (as
# update(fit, start = coef(fit)) does) and cannot reduce the function by its
# relative tolerance. The stop is a convergence when a Newton step from the
# estimates, over the parameters inside their bounds, would gain less than
# 1e-3 log-likelihood units: gradient by central differences, Hessian of the
# standard errors.
judge_stop <- function(convergence, objectives, estimate, curvature) {
  inside <- which(!curvature$at_bound)
  H <- curvature$hessian[inside, inside, drop = FALSE]
  if (!length(inside) || anyNA(H)) return(convergence)
  x <- estimate[inside]
  step <- 1e-6 * pmax(abs(x), 1e-2)
  # Columns j and k + j: the estimates with parameter inside[j] moved up and
  # down by its step, all evaluated in one call.
  k <- length(inside)
  points <- matrix(estimate, length(estimate), 2 * k)
  points[cbind(inside, seq_len(k))] <- x + step
  points[cbind(inside, k + seq_len(k))] <- x - step
  values <- objectives(points)
  gradient <- (values[seq_len(k)] - values[k + seq_len(k)]) / (2 * step)
  gain <- tryCatch(0.5 * sum(gradient * solve(H, gradient)), error = function(e) NA_real_)
  if (is.finite(gain) && gain >= 0 && gain < 1e-3) {
    convergence$message <- sprintf("%s; a Newton step would gain %.2g", convergence$message, gain)
    convergence$code <- 0L
  }
  convergence
}
