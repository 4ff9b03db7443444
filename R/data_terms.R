# What real data add to the race: contaminant trials and response windows.
#
# - Contaminants: with probability pc a trial is a guess, its time uniform on
#   the contaminant range and its response uniform among the responses
#   (Ratcliff and Tuerlinckx, 2002). pc has entries like the LBA parameters
#   ("pc", or "pc.speed", "pc.accuracy" when it varies with a factor), which
#   are free parameters or constants; in the parameter vector they follow
#   the design's free parameters (pc_positions). The range is the model's
#   contaminant_range, or else the range of the fitted data's times.
# - Censoring: a trial beyond a condition's bounds is recorded with RT = -Inf
#   (below the lower bound) or Inf (above the upper bound, a deadline), its
#   response known or NA, and contributes the probability of its event.
# - Truncation: only trials inside a condition's window were kept; each
#   density is divided by the probability of a response in the window.
# The terms are part of the model: they describe how the experiment produced
# its data, so that the likelihood, simulate() and predict() read them from
# one place.

# pc's entries from its map entry: "1", or factors of the model (never the
# responses: a guess picks its response by itself); for every condition the
# entry it takes.
contaminant_entries <- function(pc_map, factors, conditions) {
  if (!is.character(pc_map) || length(pc_map) == 0 || anyNA(pc_map))
    refuse("parameter_map$pc must be factor names or \"1\"")
  if (identical(pc_map, "1")) return(list(entries = "pc", of_condition = rep(1L, nrow(conditions))))
  if ("1" %in% pc_map) refuse("parameter_map$pc must be \"1\" alone or factor names")
  if (any(pc_map %in% c("R", "M")))
    refuse("parameter_map$pc may not use R or M: a contaminant trial's response does not depend on its accumulator")
  unknown <- setdiff(pc_map, names(factors))
  if (length(unknown)) refuse("parameter_map$pc names \"", unknown[1], "\", which is no factor")
  if (anyDuplicated(pc_map)) refuse("parameter_map$pc names a factor twice")
  grid <- condition_grid(factors[pc_map])
  key <- do.call(paste, c(unname(as.list(conditions[pc_map])), sep = "."))
  list(entries = paste("pc", grid$labels, sep = "."), of_condition = match(key, grid$labels))
}

# A window per condition (censoring or truncation bounds) from what
# build_model was given: two numbers for every condition, or a matrix (or
# data frame) with columns lower and upper whose row names are levels of one
# factor or condition labels. Lower 0 and upper Inf are open ends.
condition_windows <- function(bounds, what, factors, conditions, labels) {
  if (is.null(bounds)) return(NULL)
  if (is.data.frame(bounds)) bounds <- as.matrix(bounds)
  if (is.numeric(bounds) && is.null(dim(bounds))) {
    if (length(bounds) != 2) refuse(what, " must be two numbers (lower, upper) or a matrix with one row per level")
    bounds <- matrix(bounds, length(labels), 2, byrow = TRUE)
    rownames(bounds) <- labels
  } else {
    if (!is.numeric(bounds) || !is.matrix(bounds) || ncol(bounds) != 2 || is.null(rownames(bounds)))
      refuse(what, " must be two numbers (lower, upper) or a matrix with columns lower and upper and one row ",
             "per level of a factor, or per condition, named by it")
    rows <- rownames(bounds)
    # One row per condition, or per level of one factor: a row beyond them
    # names nothing the model has, and is refused with the others below.
    if (setequal(labels, rows) && length(rows) == length(labels)) {
      bounds <- bounds[labels, , drop = FALSE]
    } else {
      owner <- names(factors)[vapply(factors, function(l) setequal(l, rows), NA)]
      if (length(owner) != 1 || anyDuplicated(rows))
        refuse("the rows of ", what, " must be the levels of one factor or the conditions (",
               paste(labels, collapse = ", "), "); they are ", paste(rows, collapse = ", "))
      bounds <- bounds[conditions[[owner]], , drop = FALSE]
    }
    rownames(bounds) <- labels
  }
  colnames(bounds) <- c("lower", "upper")
  bad <- which(is.na(bounds[, 1]) | is.na(bounds[, 2]) | bounds[, 1] < 0 | !is.finite(bounds[, 1]) |
                 !(bounds[, 2] > bounds[, 1]))
  if (length(bad))
    refuse(what, " must have a finite lower bound >= 0 below its upper bound (Inf for none) in every condition; ",
           "condition ", labels[bad[1]], " has ", paste(format(bounds[bad[1], ]), collapse = ", "))
  if (all(bounds[, 1] == 0 & bounds[, 2] == Inf)) return(NULL)
  bounds
}

# The real-data terms of build_model, checked: pc's map and constants, the
# contaminant range, and the censoring and truncation windows.
build_data_terms <- function(pc_map, pc_constants, contaminant_range, censor, truncate, factors, grid) {
  terms <- list()
  if (!is.null(pc_map)) {
    pc <- contaminant_entries(pc_map, factors, grid$grid)
    stray <- setdiff(names(pc_constants), pc$entries)
    if (length(stray)) refuse("constant \"", stray[1], "\" names no entry of pc (entries: ",
                              paste(pc$entries, collapse = ", "), ")")
    outside <- which(!(pc_constants >= 0 & pc_constants <= 1) | is.na(pc_constants))
    if (length(outside)) refuse("constant ", names(pc_constants)[outside[1]], " = ", format(pc_constants[[outside[1]]]),
                                " is outside the domain of pc (a probability from 0 to 1)")
    terms$pc_entries <- pc$entries
    terms$pc_of_condition <- pc$of_condition
    terms$pc_constants <- pc_constants
  } else if (length(pc_constants)) {
    refuse("constant \"", names(pc_constants)[1], "\" names no parameter entry: the model has no pc")
  }
  if (!is.null(contaminant_range)) {
    if (is.null(pc_map)) refuse("contaminant_range needs the contaminant parameter pc in parameter_map or constants")
    if (!is.numeric(contaminant_range) || length(contaminant_range) != 2 || !all(is.finite(contaminant_range)) ||
        contaminant_range[1] < 0 || !(contaminant_range[2] > contaminant_range[1]))
      refuse("contaminant_range must be two finite times >= 0 in seconds, the lower below the upper")
    terms$contaminant_range <- as.double(contaminant_range)
  }
  terms$censor <- condition_windows(censor, "censor", factors, grid$grid, grid$labels)
  terms$truncate <- condition_windows(truncate, "truncate", factors, grid$grid, grid$labels)
  if (!is.null(terms$censor) && !is.null(terms$truncate)) {
    # An open end (0 below, Inf above) censors nothing on its side, so it
    # holds with any window.
    censor <- terms$censor
    outside <- which((censor[, 1] > 0 & censor[, 1] < terms$truncate[, 1]) |
                       (is.finite(censor[, 2]) & censor[, 2] > terms$truncate[, 2]))
    if (length(outside)) {
      k <- outside[1]
      refuse("the censoring bounds must lie inside the truncation window; in condition ", grid$labels[k],
             " they are [", format(censor[k, 1]), ", ", format(censor[k, 2]), "] s and the window [",
             format(terms$truncate[k, 1]), ", ", format(terms$truncate[k, 2]), "] s: give bounds inside it, ",
             "or 0 (below) or Inf (above) where nothing is censored")
    }
  }
  terms
}

# The values of pc's entries (rows) under each column of a matrix of full
# parameter vectors (design free parameters first, then pc's free entries).
pc_entry_values <- function(spec, parameters) {
  terms <- data_terms_of(spec)
  parameters <- as.matrix(parameters)
  free_pc <- free_pc_entries(spec)
  values <- matrix(0, length(terms$pc_entries), ncol(parameters), dimnames = list(terms$pc_entries, NULL))
  values[names(terms$pc_constants), ] <- terms$pc_constants
  if (length(free_pc)) values[free_pc, ] <- parameters[pc_positions(nrow(parameters), length(free_pc)), ]
  values
}

# pc of every condition for one full parameter vector (0 without contaminant).
condition_pc <- function(spec, parameters) {
  terms <- data_terms_of(spec)
  conditions <- model_cells(spec)$conditions
  if (is.null(terms$pc_entries)) return(setNames(rep(0, length(conditions)), conditions))
  setNames(pc_entry_values(spec, parameters)[terms$pc_of_condition, 1], conditions)
}

# For every cell, the row of its pc entry among pc_entry_values' rows; NULL
# for a model without contaminant. Worked out once per set of prepared trials.
pc_entry_of_cell <- function(spec, cells) {
  terms <- data_terms_of(spec)
  if (is.null(terms$pc_entries)) return(NULL)
  terms$pc_of_condition[match(cells$condition, cells$conditions)]
}

# The terms of the compiled likelihood for prepared trials, without pc's
# values (which come with each call): per cell the windows and its
# condition, per condition the censored trials without a response.
static_likelihood_terms <- function(spec, contaminant_range, no_response, cells) {
  terms <- data_terms_of(spec)
  if (is.null(terms$pc_entries) && is.null(terms$censor) && is.null(terms$truncate)) return(NULL)
  condition <- match(cells$condition, cells$conditions)
  per_cell <- function(bounds) if (!is.null(bounds)) {
    # Open ends are infinite for the compiled side: nothing is censored there.
    lower <- ifelse(bounds[condition, 1] == 0, -Inf, bounds[condition, 1])
    c(lower, bounds[condition, 2])
  }
  list(contaminant_range = contaminant_range, censor = per_cell(terms$censor), truncate = per_cell(terms$truncate),
       cell_condition = condition - 1L,
       no_response = if (!is.null(terms$censor) && length(no_response)) as.double(no_response))
}

# The terms' lines of the model's printout.
show_data_terms <- function(spec) {
  terms <- data_terms_of(spec)
  if (!is.null(terms$pc_entries)) {
    constants <- terms$pc_constants
    cat("Contaminant: pc (", paste(terms$pc_entries, collapse = ", "), ")",
        if (length(constants)) paste0(", fixed: ", paste(names(constants), format(constants), sep = " = ",
                                                         collapse = ", ")),
        "; guesses uniform over ",
        if (is.null(terms$contaminant_range)) "the data's range of times" else
          paste0("[", paste(format(terms$contaminant_range), collapse = ", "), "] s"), "\n", sep = "")
  }
  show_window <- function(bounds, what) if (!is.null(bounds))
    cat(what, ": ", paste0(rownames(bounds), " [", format(bounds[, 1]), ", ", format(bounds[, 2]), "]",
                           collapse = ", "), " s\n", sep = "")
  show_window(terms$censor, "Censored outside")
  show_window(terms$truncate, "Truncated to")
}

# Infinite times are censored trials: -Inf below the lower censoring bound,
# Inf above the upper one, which the model must have in that condition.
check_censored_times <- function(terms, rt, condition, conditions) {
  if (all(is.finite(rt))) return(invisible())
  censor <- terms$censor
  below <- rt == -Inf
  above <- rt == Inf
  if (is.null(censor)) {
    stop("data$RT must be finite; it is not in ", describe_rows(which(below | above)),
         " (infinite times are censored trials, which need the model's censor bounds)", call. = FALSE)
  }
  unbounded <- which((below & censor[condition, 1] == 0) | (above & censor[condition, 2] == Inf))
  if (length(unbounded))
    stop("data$RT is ", rt[unbounded[1]], " (a censored trial) in ", describe_rows(unbounded),
         ", but the model censors nothing on that side in condition ", conditions[condition[unbounded[1]]],
         call. = FALSE)
}

# Observed times must lie inside the censoring bounds (beyond them a trial is
# recorded as censored) and the truncation window (beyond it no trial was kept).
check_windows <- function(terms, rt, condition, conditions) {
  for (what in c("censor", "truncate")) {
    bounds <- terms[[what]]
    if (is.null(bounds)) next
    outside <- which(is.finite(rt) & (rt < bounds[condition, 1] | rt > bounds[condition, 2]))
    if (length(outside))
      stop("data$RT holds ", rt[outside[1]], " in ", describe_rows(outside), ", outside the model's ",
           if (what == "censor") "censoring bounds" else "truncation window", " of condition ",
           conditions[condition[outside[1]]], " (", paste(format(bounds[condition[outside[1]], ]), collapse = " to "),
           if (what == "censor") "; record a censored trial as -Inf or Inf)" else ")", call. = FALSE)
  }
}

# Censored trials without a response, counted per condition: a matrix with
# one row per condition and columns below and above.
no_response_counts <- function(rt, condition, answered, n_conditions) {
  silent <- !answered
  cbind(below = tabulate(condition[silent & rt == -Inf], n_conditions),
        above = tabulate(condition[silent & rt == Inf], n_conditions))
}

# The contaminant's range for these trials: the model's, or the range of
# their observed times.
contaminant_range <- function(terms, rt) {
  if (is.null(terms$pc_entries)) return(NULL)
  if (!is.null(terms$contaminant_range)) return(terms$contaminant_range)
  observed <- rt[is.finite(rt)]
  range <- if (length(observed)) range(observed) else c(0, 0)
  if (!(range[2] > range[1]))
    stop("the contaminant's range is the data's range of times, which is empty here; give build_model a ",
         "contaminant_range", call. = FALSE)
  range
}

# Observed times outside the model's contaminant_range: the guesses have no
# density there, so the LBA alone must explain those trials (a slow lapse
# pulls the drifts down). A range meant for fast guesses alone is a model
# one may choose, so this warns rather than refuses, counting the trials,
# naming their rows (of the data) and the range that would cover them.
warn_outside_guess_range <- function(terms, rt, rows) {
  range <- terms$contaminant_range
  if (is.null(range) || (length(terms$pc_constants) == length(terms$pc_entries) && all(terms$pc_constants == 0)))
    return(invisible())
  outside <- which(is.finite(rt) & (rt < range[1] | rt > range[2]))
  if (!length(outside)) return(invisible())
  times <- range(rt[outside])
  covering <- c(min(range[1], times[1]), max(range[2], times[2]))
  warning(sprintf(paste0("%d trial%s lie%s outside contaminant_range [%s, %s] s (%s, times %s to %s s), where ",
                         "guesses have no density: the LBA alone must explain %s; give a contaminant_range that ",
                         "covers the data, e.g. c(%s, %s), or none to take the data's range"),
                  length(outside), if (length(outside) > 1) "s" else "", if (length(outside) > 1) "" else "s",
                  format(range[1]), format(range[2]), describe_rows(rows[outside]), format(times[1], digits = 4),
                  format(times[2], digits = 4), if (length(outside) > 1) "them" else "it",
                  format(covering[1], digits = 4), format(covering[2], digits = 4)), call. = FALSE)
}

# The draws of simulate() per condition (lists with rt and response) as the
# data would record them: each trial a guess with its condition's pc (then
# its time uniform on the contaminant range and its response uniform),
# censored trials at -Inf or Inf (a race in which nothing finishes has no
# response), trials outside a truncation window dropped. The guesses are
# drawn after the races, condition by condition: a uniform per trial, then
# the guesses' times, then their responses.
with_data_terms <- function(spec, draws, pc, contaminant_range) {
  for (k in seq_along(draws)) draws[[k]] <- recorded_trials(spec, draws[[k]], k, pc[[k]], contaminant_range)
  draws
}

# Each condition's pc (named by the conditions) must be a probability before
# guesses are drawn with it; the error names the entry.
check_pc_values <- function(spec, pc) {
  bad <- which(!(pc >= 0 & pc <= 1) | is.na(pc))
  if (!length(bad)) return(invisible())
  terms <- data_terms_of(spec)
  entry <- terms$pc_entries[terms$pc_of_condition[match(names(pc)[bad[1]], model_cells(spec)$conditions)]]
  stop("pc must be a probability from 0 to 1; ", entry, " is ", format(pc[[bad[1]]]), call. = FALSE)
}

# The range of the guesses' times: the one given (a fit's or a participant's
# data), else the model's; needed only where pc > 0.
guess_range <- function(spec, pc, contaminant_range) {
  if (!any(pc > 0)) return(contaminant_range)
  if (is.null(contaminant_range)) contaminant_range <- data_terms_of(spec)$contaminant_range
  if (is.null(contaminant_range))
    stop("simulating guesses needs their range of times: give build_model a contaminant_range, or simulate ",
         "from a fit (which takes its data's range)", call. = FALSE)
  contaminant_range
}

# One condition's draws (the k-th of the model) as the data record them.
recorded_trials <- function(spec, draw, k, pc, contaminant_range) {
  terms <- data_terms_of(spec)
  rt <- draw$rt
  response <- as.integer(draw$response)
  if (pc > 0) {
    guess <- stats::runif(length(rt)) < pc
    rt[guess] <- stats::runif(sum(guess), contaminant_range[1], contaminant_range[2])
    response[guess] <- sample.int(length(spec@accumulators), sum(guess), replace = TRUE)
  }
  # A truncated experiment kept only the trials whose times lie in its
  # window, and censoring records the kept ones beyond its bounds: the
  # window is applied to the times themselves.
  if (!is.null(terms$truncate)) {
    window <- terms$truncate[k, ]
    kept <- rt >= window[1] & rt <= window[2]
    rt <- rt[kept]
    response <- response[kept]
  }
  if (!is.null(terms$censor)) {
    bounds <- terms$censor[k, ]
    unfinished <- is.infinite(rt)
    response[unfinished] <- NA_integer_
    rt[which(unfinished | rt > bounds[2])] <- Inf
    rt[which(rt < bounds[1])] <- -Inf
  }
  list(rt = rt, response = response)
}

# A truncated experiment went on until it had its trials: the draws of
# condition k (recorded, so without the trials outside its window) are
# topped up with further races until they hold `wanted` trials, each batch
# as large as the share kept so far says is needed. A window the model
# almost never reaches is an error rather than an endless loop.
fill_window <- function(spec, draw, k, wanted, arguments, pc, contaminant_range) {
  drawn <- wanted  # the first draws held one race per trial wanted
  while (length(draw$rt) < wanted) {
    kept <- length(draw$rt)
    if (drawn >= 1e5 && kept / drawn < 1e-4) {
      window <- data_terms_of(spec)$truncate[k, ]
      stop("condition ", rownames(data_terms_of(spec)$truncate)[k], ": the model puts almost no trials in ",
           "the truncation window [", format(window[1]), ", ", format(window[2]), "] s (", kept, " of ", drawn,
           " simulated), so simulate cannot draw its ", wanted, " trials; check the parameters against the window",
           call. = FALSE)
    }
    share <- max(kept, 1) / drawn
    n <- min(ceiling(1.2 * (wanted - kept) / share) + 10, 1e6)
    more <- recorded_trials(spec, do.call(rLBA, c(list(n = n), arguments)), k, pc, contaminant_range)
    draw <- list(rt = c(draw$rt, more$rt), response = c(draw$response, more$response))
    drawn <- drawn + n
  }
  lapply(draw, `[`, seq_len(wanted))
}
