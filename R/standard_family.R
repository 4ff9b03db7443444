# dLBA, pLBA, qLBA, rLBA: the standard LBA with rtdists' arguments. The front
# end turns the arguments into one race (one numeric vector per accumulator
# and parameter, recycled over the trials), checks every value once, and
# hands the race to the compiled loops.

drift_parameter_names <- list(norm = c("mean_v", "sd_v"), gamma = c("shape_v", "rate_v"),
                              frechet = c("shape_v", "scale_v"), lnorm = c("meanlog_v", "sdlog_v"))

# "A", "A[3]", "A[[2]]", "A[[2]][3]": where a value sits in what the user gave.
# form: "trialwise" (a vector over trials), "per_accumulator" (a vector over
# accumulators) or "list" (a list over accumulators of vectors over trials).
# length: the length of the vector the user gave (for "list", of its k-th element).
parameter_label <- function(name, form, k, i, length) {
  paste0(name,
         if (form == "list") paste0("[[", k, "]]"),
         if (length > 1) paste0("[", if (form == "per_accumulator") k else i, "]"))
}

# Stops unless a trialwise vector of `length` values recycles to n trials.
check_recycling <- function(length, n, label) {
  if (length == 0) stop(label, " has no values", call. = FALSE)
  if (n > 0 && n %% length != 0)
    stop(sprintf("%s has %d values, which do not recycle to the %d trials", label, length, n), call. = FALSE)
}

check_numeric <- function(x, label) {
  if (!is.numeric(x) || is.object(x)) stop(label, " must be numeric", call. = FALSE)
}

# A parameter in its normal form: values, a list of one double vector per
# accumulator, and the form the user gave it in.
# - A, b, t0 (trialwise = TRUE): a vector applies to every accumulator and
#   recycles over the trials; a list gives one such vector per accumulator.
# - drift parameters: a vector gives one value per accumulator (1 for all);
#   a list one trialwise vector per accumulator.
race_parameter <- function(x, name, n_accumulators, n, trialwise) {
  if (is.list(x)) {
    if (length(x) != n_accumulators)
      stop(sprintf("%s is a list, so it needs one element per accumulator (%d); it has %d",
                   name, n_accumulators, length(x)), call. = FALSE)
    for (k in seq_along(x)) {
      label <- paste0(name, "[[", k, "]]")
      check_numeric(x[[k]], label)
      check_recycling(length(x[[k]]), n, label)
    }
    return(list(values = lapply(x, as.double), form = "list", name = name))
  }
  check_numeric(x, name)
  if (trialwise) {
    check_recycling(length(x), n, name)
    return(list(values = rep(list(as.double(x)), n_accumulators), form = "trialwise", name = name))
  }
  if (!length(x) %in% c(1, n_accumulators))
    stop(sprintf("%s needs 1 value or one per accumulator (%d); it has %d", name, n_accumulators, length(x)),
         call. = FALSE)
  list(values = as.list(rep_len(as.double(x), n_accumulators)), form = "per_accumulator", name = name,
       given_length = length(x))
}

# Stops at the first value that is not finite or not above `lower` (at least
# `lower` unless strict), naming the parameter, where it sits and the value.
check_range <- function(parameter, lower = -Inf, strict = FALSE, requirement) {
  # All values at once first; the one to name is looked for only when one fails.
  r <- range(if (parameter$form == "trialwise") parameter$values[[1]] else unlist(parameter$values))
  if (all(is.finite(r)) && (if (strict) r[1] > lower else r[1] >= lower)) return(invisible())
  # A trialwise vector is the same for every accumulator: checked once.
  for (k in if (parameter$form == "trialwise") 1 else seq_along(parameter$values)) {
    x <- parameter$values[[k]]
    r <- range(x)
    if (all(is.finite(r)) && (if (strict) r[1] > lower else r[1] >= lower)) next
    i <- which(!is.finite(x) | (if (strict) x <= lower else x < lower))[1]
    stop(sprintf("%s must be %s; %s", parameter$name, requirement, value_at(parameter, k, i)), call. = FALSE)
  }
}

# The first accumulator k and trial where bad(x, y) holds for two
# parameters in normal form, with the positions ix and iy of the two values
# in what the user gave; NULL when there is none.
first_bad_pair <- function(x, y, n, bad) {
  both_trialwise <- x$form == "trialwise" && y$form == "trialwise"
  for (k in if (both_trialwise) 1 else seq_along(x$values)) {
    xk <- x$values[[k]]
    yk <- y$values[[k]]
    long <- max(length(xk), length(yk))
    # The pairs repeat with the longer vector when the shorter divides it,
    # and over the trials otherwise.
    span <- if (long %% min(length(xk), length(yk)) == 0) long else n
    hit <- bad(rep_len(xk, span), rep_len(yk, span))
    if (!any(hit)) next
    i <- which(hit)[1]
    return(list(k = k, ix = (i - 1) %% length(xk) + 1, iy = (i - 1) %% length(yk) + 1))
  }
  NULL
}

# "A[3] is 0.5": a value of a parameter in normal form and where it sits.
value_at <- function(parameter, k, i) {
  x <- parameter$values[[k]]
  given <- if (parameter$form == "per_accumulator") parameter$given_length else length(x)
  sprintf("%s is %s", parameter_label(parameter$name, parameter$form, k, i, given), format(x[i]))
}

# Stops at the first trial and accumulator where b < A.
check_b_above_A <- function(b, A, n) {
  # Both checked finite by now: every b at least every A needs no pairing.
  if (min(unlist(b$values)) >= max(unlist(A$values))) return(invisible())
  pair <- first_bad_pair(b, A, n, `<`)
  if (!is.null(pair))
    stop(sprintf("b must be at least A; %s where %s", value_at(b, pair$k, pair$ix), value_at(A, pair$k, pair$iy)),
         call. = FALSE)
}

# Stops at the first trial and accumulator with sd_v = 0 and A = 0: a fixed
# drift from a fixed start finishes at one time, b / mean_v, a point mass
# with no density (rLBA draws it).
check_no_point_mass <- function(sd_v, A, n) {
  # Both checked finite by now: no zero on one side needs no pairing.
  if (all(unlist(sd_v$values) != 0) || all(unlist(A$values) != 0)) return(invisible())
  pair <- first_bad_pair(sd_v, A, n, function(s, a) s == 0 & a == 0)
  if (!is.null(pair))
    stop(sprintf("A must be > 0 where sd_v is 0 (the finishing time is then the point b / mean_v, which has no density); %s where %s",
                 value_at(A, pair$k, pair$iy), value_at(sd_v, pair$k, pair$ix)), call. = FALSE)
}

# The race the compiled routines read, for n trials, from the arguments of
# dLBA and its kin. Every check of the parameters is here.
# point_mass_allowed: whether sd_v = 0 may meet A = 0 (a random draw is
# defined there, a density is not).
standard_race <- function(A, b, t0, dots, st0, distribution, args.dist, n, point_mass_allowed = FALSE) {
  if (length(dots) && (is.null(names(dots)) || any(names(dots) == "")))
    stop("the drift parameters in ... must be named (for example mean_v = 1, sd_v = 1)", call. = FALSE)
  drift_names <- drift_parameter_names[[distribution]]
  allowed <- if (distribution == "gamma") c(drift_names, "scale_v") else drift_names
  # setdiff only when something is amiss: the checks run on every call.
  unused <- if (!all(names(dots) %in% allowed)) setdiff(names(dots), allowed)
  if (length(unused))
    stop(sprintf("distribution = \"%s\" does not use %s; its drift parameters are %s", distribution,
                 paste(unused, collapse = ", "),
                 if (distribution == "gamma") "shape_v and rate_v (or scale_v)"
                 else paste(drift_names, collapse = " and ")),
         call. = FALSE)
  if (distribution == "gamma" && all(c("rate_v", "scale_v") %in% names(dots)))
    stop("give rate_v or scale_v, not both", call. = FALSE)
  given <- if (distribution == "gamma" && "scale_v" %in% names(dots)) c("shape_v", "scale_v") else drift_names
  absent <- if (!all(given %in% names(dots))) setdiff(given, names(dots))
  if (length(absent))
    stop(sprintf("distribution = \"%s\" needs %s", distribution, paste(absent, collapse = " and ")), call. = FALSE)

  if (!is.list(args.dist)) stop("args.dist must be a list", call. = FALSE)
  unknown <- if (length(args.dist)) setdiff(names(args.dist), c("posdrift", "robust"))
  if (length(args.dist) && (is.null(names(args.dist)) || length(unknown) || any(names(args.dist) == "")))
    stop("args.dist may hold posdrift (and robust, which changes nothing here); it holds ",
         paste(unknown, collapse = ", "), call. = FALSE)
  posdrift <- if (is.null(args.dist$posdrift)) TRUE else args.dist$posdrift
  if (!is.logical(posdrift) || length(posdrift) != 1 || is.na(posdrift))
    stop("args.dist$posdrift must be TRUE or FALSE", call. = FALSE)

  # A vector of one value serves every accumulator; other lengths must agree.
  counts <- lengths(dots[given])
  if (any(counts == 0)) stop(given[counts == 0][1], " has no values", call. = FALSE)
  if (length(unique(counts[counts > 1])) > 1)
    stop("the drift parameters give different numbers of accumulators: ",
         paste(given, counts, collapse = ", "), call. = FALSE)
  n_accumulators <- max(counts)
  drift <- lapply(given, function(name) race_parameter(dots[[name]], name, n_accumulators, n, trialwise = FALSE))
  A <- race_parameter(A, "A", n_accumulators, n, trialwise = TRUE)
  b <- race_parameter(b, "b", n_accumulators, n, trialwise = TRUE)
  t0 <- race_parameter(t0, "t0", n_accumulators, n, trialwise = TRUE)
  check_numeric(st0, "st0")
  check_recycling(length(st0), n, "st0")
  st0 <- list(values = list(as.double(st0)), form = "trialwise", name = "st0")

  check_range(A, 0, requirement = "a finite number >= 0")
  check_range(b, requirement = "a finite number")
  check_b_above_A(b, A, n)
  check_range(t0, 0, requirement = "a finite number >= 0")
  check_range(st0, 0, requirement = "a finite number >= 0")
  positive <- "a finite number > 0"
  switch(distribution,
         # sd_v = 0 is the limit of a drift without spread.
         norm = {
           check_range(drift[[1]], requirement = "a finite number")
           check_range(drift[[2]], 0, requirement = "a finite number >= 0")
           if (!point_mass_allowed) check_no_point_mass(drift[[2]], A, n)
         },
         lnorm = {
           check_range(drift[[1]], requirement = "a finite number")
           check_range(drift[[2]], 0, strict = TRUE, requirement = positive)
         },
         for (d in drift) check_range(d, 0, strict = TRUE, requirement = positive))
  # The compiled gamma kernel takes rates.
  if (distribution == "gamma" && given[2] == "scale_v")
    drift[[2]]$values <- lapply(drift[[2]]$values, function(s) 1 / s)

  list(n_accumulators = as.integer(n_accumulators),
       distribution = match(distribution, names(drift_parameter_names)) - 1L,
       posdrift = posdrift,
       A = A$values, b = b$values, t0 = t0$values,
       drift_1 = drift[[1]]$values, drift_2 = drift[[2]]$values,
       st0 = st0$values[[1]])
}

# Accumulator numbers from 1 (NA kept), recycled to n trials. A factor
# counts by its levels: the first level is accumulator 1.
standard_response <- function(response, n, n_accumulators) {
  if (is.factor(response)) response <- as.integer(response)
  if (!is.numeric(response)) stop("response must hold accumulator numbers (1 = first accumulator) or be a factor",
                                  call. = FALSE)
  check_recycling(length(response), n, "response")
  # One pass over the range first; the offending element is looked for only
  # when there is one.
  r <- suppressWarnings(range(response, na.rm = TRUE))
  fine <- (all(is.na(response)) || (r[1] >= 1 && r[2] <= n_accumulators)) &&
    (is.integer(response) || all(response == trunc(response), na.rm = TRUE))
  if (!fine) {
    bad <- !is.na(response) & (response < 1 | response > n_accumulators | response != round(response))
    i <- which(bad)[1]
    stop(sprintf("response must be an accumulator number from 1 to %d; %s is %s", n_accumulators,
                 if (length(response) > 1) paste0("response[", i, "]") else "response", format(response[i])),
         call. = FALSE)
  }
  rep_len(as.integer(response), n)
}

# rt (or p) and response from a data frame with those columns.
from_data_frame <- function(x, column) {
  absent <- setdiff(c(column, "response"), names(x))
  if (length(absent))
    stop(sprintf("a data frame given as %s needs the columns %s and response; it lacks %s", column, column,
                 paste(absent, collapse = ", ")), call. = FALSE)
  list(x = x[[column]], response = x$response)
}

# The drift distribution named (possibly abbreviated) by `distribution`;
# "norm" when it is left at its default.
drift_distribution <- function(distribution) {
  choices <- names(drift_parameter_names)
  if (identical(distribution, choices)) return("norm")
  chosen <- if (is.character(distribution) && length(distribution) == 1) pmatch(distribution, choices) else NA
  if (is.na(chosen))
    stop("distribution must be one of \"norm\", \"gamma\", \"frechet\", \"lnorm\", not ",
         paste(format(distribution), collapse = ", "), call. = FALSE)
  choices[chosen]
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) stop(name, " must be TRUE or FALSE", call. = FALSE)
}

# The trials of a call of dLBA, pLBA or qLBA: x (rt or p, named by column)
# as doubles, the responses as accumulator numbers, and the race; x and
# response come from x itself when it is a data frame.
standard_trials <- function(x, response, A, b, t0, dots, st0, distribution, args.dist, silent, column) {
  if (is.data.frame(x)) {
    columns <- from_data_frame(x, column)
    x <- columns$x
    response <- columns$response
  }
  check_flag(silent, "silent")
  check_numeric(x, column)
  race <- standard_race(A, b, t0, dots, st0, distribution, args.dist, length(x))
  list(x = as.double(x), response = standard_response(response, length(x), race$n_accumulators), race = race)
}

dLBA <- function(rt, response, A, b, t0, ..., st0 = 0, distribution = c("norm", "gamma", "frechet", "lnorm"),
                 args.dist = list(), silent = FALSE) {
  trials <- standard_trials(rt, response, A, b, t0, list(...), st0, drift_distribution(distribution), args.dist,
                            silent, "rt")
  .dLBA(trials$x, trials$response, trials$race)
}

pLBA <- function(rt, response, A, b, t0, ..., st0 = 0, distribution = c("norm", "gamma", "frechet", "lnorm"),
                 args.dist = list(), silent = FALSE) {
  trials <- standard_trials(rt, response, A, b, t0, list(...), st0, drift_distribution(distribution), args.dist,
                            silent, "rt")
  .pLBA(trials$x, trials$response, trials$race)
}

qLBA <- function(p, response, A, b, t0, ..., st0 = 0, distribution = c("norm", "gamma", "frechet", "lnorm"),
                 args.dist = list(), silent = FALSE, interval = c(0, 10), scale_p = FALSE, scale_max = Inf) {
  if (!is.numeric(interval) || length(interval) != 2 || !all(is.finite(interval)) || interval[1] >= interval[2])
    stop("interval must be two finite increasing times, not ", paste(format(interval), collapse = ", "), call. = FALSE)
  check_flag(scale_p, "scale_p")
  if (!is.numeric(scale_max) || length(scale_max) != 1 || is.na(scale_max) || scale_max <= 0)
    stop("scale_max must be one time > 0 (Inf allowed), not ", paste(format(scale_max), collapse = ", "),
         call. = FALSE)
  trials <- standard_trials(p, response, A, b, t0, list(...), st0, drift_distribution(distribution), args.dist,
                            silent, "p")
  p <- trials$x
  if (any(p < 0 | p > 1, na.rm = TRUE)) {
    i <- which(p < 0 | p > 1)[1]
    stop(sprintf("p must hold probabilities from 0 to 1; %s is %s",
                 if (length(p) > 1) paste0("p[", i, "]") else "p", format(p[i])), call. = FALSE)
  }
  .qLBA(p, trials$response, trials$race, as.double(interval[1]), as.double(interval[2]), scale_p,
        as.double(scale_max))
}

rLBA <- function(n, A, b, t0, ..., st0 = 0, distribution = c("norm", "gamma", "frechet", "lnorm"),
                 args.dist = list(), silent = FALSE) {
  if (!whole_numbers(n, 0, .Machine$integer.max, n = 1))
    stop(sprintf("n must be one whole number from 0 to %d, not %s", .Machine$integer.max,
                 paste(format(n), collapse = ", ")), call. = FALSE)
  distribution <- drift_distribution(distribution)
  check_flag(silent, "silent")
  race <- standard_race(A, b, t0, list(...), st0, distribution, args.dist, n, point_mass_allowed = TRUE)
  .rLBA(as.double(n), race)
}
