# The log-likelihood of observed trials under a model: the data frame is
# turned once into one cell number and one response time per trial
# (prepare_trials), identical (cell, response time) pairs are counted rather
# than repeated, and the compiled routine sums the log densities cell by
# cell, for one parameter vector or a matrix of them.

# Conditions and responses of a model's cells, in the order of cell_names:
# a cell name is the condition label, ".", the response name.
model_cells <- function(spec) {
  cells <- spec@cell_names
  list(condition = sub("[.][^.]*$", "", cells),
       response = sub("^.*[.]", "", cells),
       conditions = unique(sub("[.][^.]*$", "", cells)),
       responses = spec@accumulators)
}

# "rows 3, 8, 12" or "rows 3, 8, 12, ... (40 rows)", for messages.
describe_rows <- function(rows) {
  shown <- rows[seq_len(min(5L, length(rows)))]
  more <- if (length(rows) > 5) sprintf(", ... (%d rows)", length(rows)) else ""
  paste0(if (length(rows) == 1) "row " else "rows ", paste(shown, collapse = ", "), more)
}

quote_values <- function(x) {
  x <- unique(as.character(x))
  paste0("\"", x[seq_len(min(3L, length(x)))], "\"", collapse = ", ")
}

# Position of every element of x in table; x may be a factor (matched through
# its levels, which keeps large data fast).
match_labels <- function(x, table) {
  if (is.factor(x)) match(levels(x), table)[as.integer(x)] else match(as.character(x), table)
}

# The data frame as the compiled routine reads it: for every trial its cell
# (1-based, in the order of the model's cell_names) and its RT, plus the
# condition (1-based among the model's conditions) and response (1-based
# among its accumulators) for plotting; and the distinct (cell, RT) pairs
# that the routine evaluates (collapse_trials).
prepare_trials <- function(model, data) {
  check_model(model)
  spec <- model_spec_of(model)
  if (!is.data.frame(data)) stop("data must be a data frame with columns RT, R and Condition ",
                                 "(or one column per factor of the model)", call. = FALSE)
  check_trial_data(data)
  cells <- model_cells(spec)
  factors <- names(spec@factors)

  needed <- c("RT", "R")
  absent <- setdiff(needed, names(data))
  if (length(absent)) stop("data lacks the column", if (length(absent) > 1) "s " else " ",
                           paste(absent, collapse = ", "), call. = FALSE)
  if ("Condition" %in% names(data)) {
    condition_columns <- "Condition"
  } else {
    absent <- setdiff(factors, names(data))
    if (length(absent) || length(factors) == 0)
      stop("data needs a column Condition or one column per factor of the model (",
           paste(factors, collapse = ", "), "); it lacks ", paste(absent, collapse = ", "), call. = FALSE)
    condition_columns <- factors
  }

  rt <- data$RT
  if (!is.numeric(rt)) stop("data$RT must hold numbers (response times in seconds)", call. = FALSE)
  # Checks in single passes; the offending rows are looked for only on failure.
  # A censored trial (RT -Inf or Inf) may lack its response.
  if (anyNA(rt) || anyNA(data$R) || any(vapply(condition_columns, function(column) anyNA(data[[column]]), NA))) {
    missing_row <- is.na(rt) | (is.na(data$R) & !is.infinite(rt))
    for (column in condition_columns) missing_row <- missing_row | is.na(data[[column]])
    if (any(missing_row))
      stop("data has missing values (RT, R or the condition) in ", describe_rows(which(missing_row)),
           call. = FALSE)
  }

  # Condition of every trial, as a position among the model's conditions.
  if (identical(condition_columns, "Condition")) {
    condition <- match_labels(data$Condition, cells$conditions)
    labels <- data$Condition
  } else {
    # Every combination of the factor levels, the first factor fastest, as
    # the model's condition labels are made.
    combination <- rep(1L, nrow(data))
    stride <- 1L
    for (f in factors) {
      level <- match_labels(data[[f]], spec@factors[[f]])
      unknown <- is.na(level)
      if (any(unknown))
        stop("data$", f, " holds levels that factor ", f, " of the model does not have (",
             quote_values(data[[f]][unknown]), ") in ", describe_rows(which(unknown)),
             "; its levels are ", paste(spec@factors[[f]], collapse = ", "), call. = FALSE)
      combination <- combination + (level - 1L) * stride
      stride <- stride * length(spec@factors[[f]])
    }
    all_labels <- condition_grid(spec@factors)$labels
    condition <- match(all_labels, cells$conditions)[combination]
    labels <- all_labels[combination]
  }
  if (anyNA(condition)) {
    unknown <- is.na(condition)
    stop("data holds conditions that the model does not have (", quote_values(labels[unknown]), ") in ",
         describe_rows(which(unknown)), "; its conditions are ", paste(cells$conditions, collapse = ", "),
         call. = FALSE)
  }

  check_censored_times(data_terms_of(spec), rt, condition, cells$conditions)
  check_windows(data_terms_of(spec), rt, condition, cells$conditions)

  # Response of every trial, as a position among the accumulators; censored
  # trials without a response are counted per condition and set aside.
  answered <- !is.na(data$R)
  no_response <- if (!all(answered)) no_response_counts(rt, condition, answered, length(cells$conditions))
  if (!all(answered)) data <- data[answered, , drop = FALSE]
  rt <- rt[answered]
  condition <- condition[answered]
  r <- data$R
  n_responses <- length(cells$responses)
  if (is.numeric(r)) {
    # Numbers are ambiguous (0- or 1-based? which response is "1"?).
    if (!readable_response_codes(data))
      stop("data$R holds numbers, which are read as 0-based response positions only in data shaped as ",
           "simulate_lba_trials returns it (the columns RT, R and Condition alone, 0 among the codes); give the ",
           "responses as labels (", paste(cells$responses, collapse = ", "), "), e.g. as a factor", call. = FALSE)
    valid <- length(r) == 0 || all(range(r) >= 0 & range(r) < n_responses)
    position <- if (valid) as.integer(r)
    if (valid && !is.integer(r)) valid <- all(position == r)
    if (!valid) {
      unknown <- r != round(r) | r < 0 | r >= n_responses
      stop("data$R holds responses that the model does not have (", quote_values(r[unknown]), ") in ",
           describe_rows(which(unknown)), "; its responses are positions from 0 to ", n_responses - 1L,
           call. = FALSE)
    }
    response <- position + 1L
  } else if (is.character(r) || is.factor(r)) {
    response <- match_labels(r, cells$responses)
    if (anyNA(response)) {
      unknown <- is.na(response)
      stop("data$R holds responses that the model does not have (", quote_values(r[unknown]), ") in ",
           describe_rows(which(unknown)), "; its responses are ", paste(cells$responses, collapse = ", "),
           call. = FALSE)
    }
  } else {
    stop("data$R must hold response positions (0-based numbers) or response names", call. = FALSE)
  }

  # Cell of every (condition, response) pair.
  n_conditions <- length(cells$conditions)
  lookup <- rep(NA_integer_, n_conditions * n_responses)
  lookup[match(cells$condition, cells$conditions) + n_conditions * (match(cells$response, cells$responses) - 1L)] <-
    seq_along(spec@cell_names)
  cell <- lookup[condition + n_conditions * (response - 1L)]
  if (anyNA(cell)) {
    unknown <- is.na(cell)
    stop("the model has no cell for the condition and response of ", describe_rows(which(unknown)),
         call. = FALSE)
  }

  rt <- as.double(rt)
  warn_milliseconds(rt[is.finite(rt)])
  range <- contaminant_range(data_terms_of(spec), rt)
  structure(list(cell = cell, rt = rt, condition = condition, response = response,
                 conditions = cells$conditions, responses = cells$responses, cell_names = spec@cell_names,
                 distinct = collapse_trials(cell, rt, length(spec@cell_names)),
                 rows = which(answered), n_rows = length(answered), no_response = no_response,
                 contaminant_range = range,
                 terms = static_likelihood_terms(spec, range, no_response), pc_of_cell = pc_entry_of_cell(spec),
                 compiled_model = compile_likelihood_model(model)),
            class = "lba_trials")
}

# The distinct (cell, RT) pairs, grouped by cell and ascending in RT within a
# cell, each with the number of trials it stands for: trials recorded to the
# millisecond repeat many times, and a repeated pair has the same density.
# cell_start[c] is the 0-based position of cell c's first pair (a last
# element closes the last cell).
collapse_trials <- function(cell, rt, n_cells) {
  order <- order(cell, rt, method = "radix")
  cell <- cell[order]
  rt <- rt[order]
  n <- length(rt)
  new_pair <- c(n > 0, cell[-1] != cell[-n] | rt[-1] != rt[-n])
  first <- which(new_pair)
  # The pair of every trial, in the data's order, for per-trial results.
  pair <- integer(n)
  pair[order] <- cumsum(new_pair)
  list(cell_start = c(0L, cumsum(tabulate(cell[first], nbins = n_cells))),
       rt = rt[first], weight = as.double(diff(c(first, n + 1L))), pair = pair)
}

print.lba_trials <- function(x, ...) {
  cat(sprintf("Trials prepared for log_likelihood: %d trials in %d conditions, %d distinct (cell, RT) pairs\n",
              length(x$rt), length(x$conditions), length(x$distinct$rt)))
  invisible(x)
}

# Trials prepared for this model: data as prepare_trials() returned them for
# it (its cells are matched by position), or a data frame to prepare.
as_trials <- function(model, data) {
  if (!inherits(data, "lba_trials")) return(prepare_trials(model, data))
  if (!identical(data$cell_names, model_spec_of(model)@cell_names))
    stop("data were prepared for a model with other cells; prepare them for this model with ",
         "prepare_trials(model, data)", call. = FALSE)
  data
}

# A matrix of free-parameter vectors, one per column, in the model's order:
# row names, when given, must be the free parameters (in any order).
order_parameter_rows <- function(model, parameters) {
  if (!is.numeric(parameters))
    stop("parameters must be a numeric vector, or a numeric matrix with one parameter vector per column",
         call. = FALSE)
  free <- free_parameters(model)
  given <- rownames(parameters)
  if (!is.null(given) && nrow(parameters) == length(free)) {
    if (!setequal(given, free) || anyDuplicated(given))
      stop("the rows of parameters are named, but not by the model's free parameters (",
           paste(free, collapse = ", "), ")", call. = FALSE)
    parameters <- parameters[free, , drop = FALSE]
  }
  storage.mode(parameters) <- "double"
  dimnames(parameters) <- NULL
  parameters
}

check_min_density <- function(min_density) {
  if (!is.numeric(min_density) || length(min_density) != 1 || !is.finite(min_density) || min_density < 0)
    stop("min_density must be one finite number >= 0", call. = FALSE)
  as.double(min_density)
}

check_model <- function(model) {
  if (!inherits(model, "rt_model")) stop("model must be a model object made by build_model()", call. = FALSE)
}

# The layers that fit and simulate the standard model read the model by its
# names: a hand-edited model whose slots do not hold together (an lba model
# with a seventh parameter, say) is refused with the validity message.
check_coherent_model <- function(model) {
  check_model(model)
  validObject(model, complete = TRUE)
}

# The model read by the compiled side once, kept with trials prepared for it
# so that an optimiser's or sampler's calls do not read it again; NULL when
# the model cannot serve the likelihood (the call then says why).
compile_likelihood_model <- function(model) tryCatch(.likelihood_model(model), error = function(e) NULL)

# The compiled routine on prepared trials; parameters already in order. The
# routine uses the kept model only for a model identical to the one it was
# read from; otherwise, and for trials read back from a file (whose pointer
# is then empty), it reads the model.
trials_log_likelihood <- function(model, parameters, trials, min_density, contributions = FALSE) {
  distinct <- trials$distinct
  .log_likelihood(model, complete_parameters(model, parameters), distinct$cell_start, distinct$rt, distinct$weight,
                  min_density, trials$compiled_model, call_terms(model, parameters, trials), contributions)
}

# The compiled likelihood's terms for one call: the trials' own, with pc of
# every cell under each parameter vector.
call_terms <- function(model, parameters, trials) {
  terms <- trials$terms
  if (is.null(terms)) return(NULL)
  if (!is.null(trials$pc_of_cell))
    terms$pc <- as.double(pc_entry_values(model_spec_of(model), parameters)[trials$pc_of_cell, , drop = FALSE])
  terms
}

log_likelihood <- function(model, parameters, data, min_density = 1e-10, by_trial = FALSE, gradient = FALSE) {
  check_model(model)
  min_density <- check_min_density(min_density)
  if (!is.logical(by_trial) || length(by_trial) != 1 || is.na(by_trial))
    stop("by_trial must be TRUE or FALSE", call. = FALSE)
  if (!is.logical(gradient) || length(gradient) != 1 || is.na(gradient))
    stop("gradient must be TRUE or FALSE", call. = FALSE)
  if (gradient && by_trial) stop("gradient = TRUE gives the gradient of the total; by_trial must be FALSE",
                                 call. = FALSE)
  trials <- as_trials(model, data)
  if (gradient) return(log_likelihood_with_gradient(model, parameters, trials, min_density))
  if (by_trial) {
    if (is.matrix(parameters) && ncol(parameters) != 1)
      stop("by_trial = TRUE takes one parameter vector, not a matrix of them", call. = FALSE)
    vector <- if (is.matrix(parameters)) order_parameter_rows(model, parameters)[, 1] else
      order_parameters(model, parameters)
    return(trial_log_likelihoods(model, vector, trials, min_density))
  }
  if (is.matrix(parameters)) {
    setNames(trials_log_likelihood(model, order_parameter_rows(model, parameters), trials, min_density),
             colnames(parameters))
  } else {
    trials_log_likelihood(model, order_parameters(model, parameters), trials, min_density)
  }
}

# Each trial's log-likelihood, log(max(contribution, min_density)), in the
# data's row order, with the attribute "floored": the trials whose
# contribution lies below min_density, so that the floor, not the model,
# gives their value. All NA when the parameters are invalid.
trial_log_likelihoods <- function(model, parameters, trials, min_density) {
  distinct <- trials$distinct
  if (is.null(distinct$pair)) stop("these trials were prepared by an older version; prepare them again with ",
                                   "prepare_trials(model, data)", call. = FALSE)
  total <- trials_log_likelihood(model, parameters, trials, min_density, contributions = TRUE)
  contribution <- attr(total, "contributions")[distinct$pair]
  if (!is.finite(total)) contribution[] <- NA_real_
  # Censored trials without a response have no share of their own (their
  # probabilities are summed per condition): NA.
  out <- rep(NA_real_, trials$n_rows)
  floored <- logical(trials$n_rows)
  out[trials$rows] <- log(pmax(contribution, min_density))
  floored[trials$rows] <- !is.na(contribution) & contribution < min_density
  structure(out, floored = floored)
}
