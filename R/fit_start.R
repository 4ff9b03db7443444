# Where a fit starts and the box it searches in.

# Per cell: the accumulator that responds in it (a position among the
# model's accumulators) and the number and fastest time of its trials.
cell_summary <- function(facts, trials) {
  spec <- facts$spec
  cells <- facts$cells
  n_cells <- length(spec@cell_names)
  cell <- factor(trials$cell, levels = seq_len(n_cells))
  # (Censored trials, at -Inf or Inf, say nothing of the fastest time.)
  fastest <- suppressWarnings(vapply(split(trials$rt, cell), function(x) min(x[is.finite(x)], Inf), 0))
  # t0 may not pass a trial that only the race explains; with contaminant
  # guesses any trial can be explained, so t0 may reach a cell's median.
  limit <- if (is.null(data_terms_of(spec)$pc_entries)) fastest else
    suppressWarnings(vapply(split(trials$rt, cell), function(x) {
      x <- x[is.finite(x)]
      if (length(x)) stats::median(x) else Inf
    }, 0))
  list(responder = match(cells$response, cells$responses), count = tabulate(trials$cell, n_cells),
       fastest = unname(fastest), t0_limit = unname(limit))
}

# Start values from the data, by parameter_table's rules in three
# quantities: t0 just below the fastest trial, the median decision time
# (decision) and half of what an accumulator rising at speed 1.5 covers in
# it (half). A drift mean starts from how often its accumulator wins where
# it applies: 0.5 + 2.5 p for a winning proportion p (2.5 for an
# accumulator that wins 80% of its trials, 1 for one that wins 20%),
# whatever factors it varies with; parameters without a rule start at 1.
default_start <- function(model, trials, facts = model_facts(model)) {
  spec <- facts$spec
  free <- facts$free
  rt <- trials$rt[is.finite(trials$rt)]
  # With contaminant guesses the fastest trials may be guesses: t0 starts
  # below the 2% quantile instead.
  t0 <- 0.9 * if (is.null(data_terms_of(spec)$pc_entries)) min(rt) else stats::quantile(rt, 0.02, names = FALSE)
  decision <- max(stats::median(rt) - t0, 0.05)
  half <- 0.75 * decision
  rules <- parameter_fact(entry_parameter(free), "start", NA)
  at <- list(half = half, decision = decision, t0 = t0)
  start <- vapply(rules, function(rule) if (is.na(rule)) NA_real_ else eval(str2lang(rule), at, baseenv()), 0,
                  USE.NAMES = FALSE)

  cells <- cell_summary(facts, trials)
  drift <- which(entry_parameter(free) == "mean_v")
  won <- applied <- numeric(length(free))
  for (c in seq_along(cells$count)) for (a in seq_along(spec@accumulators)) {
    e <- match(spec@parameter_x_condition_names[facts$entries[c, , a]], free)
    e <- e[!is.na(e) & e %in% drift]
    applied[e] <- applied[e] + cells$count[c]
    if (a == cells$responder[c]) won[e] <- won[e] + cells$count[c]
  }
  start[drift] <- ifelse(applied[drift] > 0, 0.5 + 2.5 * won[drift] / applied[drift], 1)
  start[is.na(start)] <- 1
  setNames(start, free)
}

# The bounds of each parameter's nature: parameter_table's box of a fit
# (entries of parameters it does not hold open), t0 below the fastest
# response time of the trials whose responding accumulator it applies to.
natural_bounds <- function(model, trials, facts = model_facts(model)) {
  free <- facts$free
  kind <- entry_parameter(free)
  lower <- parameter_fact(kind, "fit_lower", -Inf)
  upper <- parameter_fact(kind, "fit_upper", Inf)
  cells <- cell_summary(facts, trials)
  for (e in which(kind == "t0")) upper[e] <- min(cells$t0_limit[responder_cells(facts, cells$responder, free[e])], Inf)
  list(lower = setNames(lower, free), upper = setNames(upper, free))
}

# Stops at the first free parameter whose lower bound lies above its upper
# one, naming it and, for a t0 bounded by the data, the trial time behind
# the bound.
check_bounds <- function(lower, upper, natural, free) {
  empty <- which(lower > upper)
  if (!length(empty)) return(invisible())
  e <- empty[1]
  from_data <- entry_parameter(free[e]) == "t0" && upper[e] == natural$upper[[e]] && is.finite(upper[e])
  stop(sprintf("the bounds of %s are empty: its lower bound %s is above its upper bound %s%s", free[e],
               format(lower[e]), format(upper[e]),
               if (from_data) " (the fastest response time of the trials it applies to)" else ""),
       call. = FALSE)
}

# Values named by parameters: each named once, none left unnamed.
check_value_names <- function(given, what) {
  if (any(is.na(given) | given == ""))
    stop(what, " names some of its values and not others; name every value by its free parameter, or give one ",
         "unnamed value per free parameter", call. = FALSE)
  if (anyDuplicated(given))
    stop(what, " names ", paste(unique(given[duplicated(given)]), collapse = ", "), " more than once",
         call. = FALSE)
}

# A bound per free parameter: one number recycled, or a vector in the model's
# order, or named by (some of) the free parameters, the others keeping their
# natural bound.
expand_bound <- function(bound, natural, what) {
  free <- names(natural)
  if (is.null(bound)) return(unname(natural))
  if (!is.numeric(bound) || anyNA(bound)) stop(what, " must be numbers", call. = FALSE)
  if (!is.null(names(bound))) {
    check_value_names(names(bound), what)
    unknown <- setdiff(names(bound), free)
    if (length(unknown)) stop(what, " names ", paste(unknown, collapse = ", "),
                              ", which are not free parameters", call. = FALSE)
    natural[names(bound)] <- bound
    return(unname(natural))
  }
  if (length(bound) == 1) return(rep(as.double(bound), length(free)))
  if (length(bound) != length(free))
    stop(what, " must have one value, or one per free parameter (", length(free), ")", call. = FALSE)
  as.double(bound)
}

# The start vector: the default, with the values that a named start gives; an
# unnamed start must give every free parameter.
complete_start <- function(model, start, default) {
  free <- names(default)
  if (is.null(start)) return(unname(default))
  if (!is.numeric(start)) stop("start must be a numeric vector", call. = FALSE)
  given <- names(start)
  if (is.null(given) || all(given == "")) {
    if (length(start) != length(free))
      stop("start must have one value per free parameter (", length(free), ": ", paste(free, collapse = ", "),
           "), or be named by some of them; it has ", length(start), " unnamed values", call. = FALSE)
    return(as.double(start))
  }
  check_value_names(given, "start")
  unknown <- setdiff(given, free)
  if (length(unknown) || anyDuplicated(given))
    stop("start names ", paste(c(unknown, given[duplicated(given)]), collapse = ", "),
         ", which are not free parameters or given twice (free parameters: ", paste(free, collapse = ", "), ")",
         call. = FALSE)
  default[given] <- start
  unname(default)
}

# A random start around `start` within the bounds: positive parameters
# scaled by up to a factor 2 either way, the others moved by up to 1, t0
# anywhere below its upper bound.
random_start <- function(start, lower, upper, kind) {
  n <- length(start)
  moved <- ifelse(lower >= 0, start * exp(stats::runif(n, -log(2), log(2))), start + stats::runif(n, -1, 1))
  t0 <- kind == "t0" & is.finite(upper)
  moved[t0] <- stats::runif(sum(t0), lower[t0], upper[t0])
  pmin(pmax(moved, lower), upper)
}
