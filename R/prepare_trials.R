# Trials as the compiled likelihood reads them: a data frame of observed
# trials turned once into a cell and a response time per trial, and the
# distinct (cell, RT) pairs that the likelihood evaluates.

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
  if (is_formula_model(model)) return(prepare_formula_trials(model, data))
  prepare_model_trials(model, data, model_cells(model@model))
}

# prepare_trials for a model already checked, whose cells (model_cells) the
# caller has worked out.
prepare_model_trials <- function(model, data, cells) {
  spec <- model@model
  if (!is.data.frame(data)) stop("data must be a data frame with columns RT, R and Condition ",
                                 "(or one column per factor of the model)", call. = FALSE)
  check_trial_data(data)
  condition_columns <- trial_condition_columns(data, names(spec@factors))
  rt <- data$RT
  if (!is.numeric(rt)) stop("data$RT must hold numbers (response times in seconds)", call. = FALSE)
  check_missing_values(data, rt, condition_columns)
  condition <- trial_conditions(data, condition_columns, spec@factors, cells$conditions)
  terms <- data_terms_of(spec)
  check_censored_times(terms, rt, condition, cells$conditions)
  check_windows(terms, rt, condition, cells$conditions)

  # Censored trials without a response are counted per condition and set
  # aside.
  answered <- !is.na(data$R)
  no_response <- if (!all(answered)) no_response_counts(rt, condition, answered, length(cells$conditions))
  if (!all(answered)) data <- data[answered, , drop = FALSE]
  rt <- as.double(rt[answered])
  condition <- condition[answered]
  response <- trial_responses(data, cells$responses)
  cell <- trial_cells(condition, response, cells)

  warn_milliseconds(rt[is.finite(rt)])
  range <- contaminant_range(terms, rt)
  warn_outside_guess_range(terms, rt, which(answered))
  structure(list(cell = cell, rt = rt, condition = condition, response = response,
                 conditions = cells$conditions, responses = cells$responses, cell_names = spec@cell_names,
                 distinct = collapse_trials(cell, rt, length(spec@cell_names)),
                 rows = which(answered), n_rows = length(answered), no_response = no_response,
                 contaminant_range = range,
                 terms = static_likelihood_terms(spec, range, no_response, cells),
                 pc_of_cell = pc_entry_of_cell(spec, cells),
                 compiled_model = compile_likelihood_model(model)),
            class = "lba_trials")
}

# The columns that name a trial's condition: Condition, or else one per
# factor of the model; RT and R are checked first.
trial_condition_columns <- function(data, factors) {
  absent <- setdiff(c("RT", "R"), names(data))
  if (length(absent)) stop("data lacks the column", if (length(absent) > 1) "s " else " ",
                           paste(absent, collapse = ", "), call. = FALSE)
  if ("Condition" %in% names(data)) return("Condition")
  absent <- setdiff(factors, names(data))
  if (length(absent) || length(factors) == 0)
    stop("data needs a column Condition or one column per factor of the model (",
         paste(factors, collapse = ", "), "); it lacks ", paste(absent, collapse = ", "), call. = FALSE)
  factors
}

# Missing RT, R or condition, in single passes; the offending rows are
# looked for only on failure. A censored trial (RT -Inf or Inf) may lack its
# response.
check_missing_values <- function(data, rt, condition_columns) {
  if (!(anyNA(rt) || anyNA(data$R) || any(vapply(condition_columns, function(column) anyNA(data[[column]]), NA))))
    return(invisible())
  missing_row <- is.na(rt) | (is.na(data$R) & !is.infinite(rt))
  for (column in condition_columns) missing_row <- missing_row | is.na(data[[column]])
  if (any(missing_row))
    stop("data has missing values (RT, R or the condition) in ", describe_rows(which(missing_row)),
         call. = FALSE)
}

# Condition of every trial, as a position among the model's conditions.
trial_conditions <- function(data, condition_columns, factors, conditions) {
  if (identical(condition_columns, "Condition")) {
    condition <- match_labels(data$Condition, conditions)
    labels <- data$Condition
    if (!anyNA(condition)) check_condition_agrees(data, condition, factors, conditions)
  } else {
    # Every combination of the factor levels, the first factor fastest, as
    # the model's condition labels are made.
    combination <- rep(1L, nrow(data))
    stride <- 1L
    for (f in condition_columns) {
      level <- match_labels(data[[f]], factors[[f]])
      unknown <- is.na(level)
      if (any(unknown))
        stop("data$", f, " holds levels that factor ", f, " of the model does not have (",
             quote_values(data[[f]][unknown]), ") in ", describe_rows(which(unknown)),
             "; its levels are ", paste(factors[[f]], collapse = ", "), call. = FALSE)
      combination <- combination + (level - 1L) * stride
      stride <- stride * length(factors[[f]])
    }
    all_labels <- condition_grid(factors)$labels
    condition <- match(all_labels, conditions)[combination]
    labels <- all_labels[combination]
  }
  if (anyNA(condition)) {
    unknown <- is.na(condition)
    stop("data holds conditions that the model does not have (", quote_values(labels[unknown]), ") in ",
         describe_rows(which(unknown)), "; its conditions are ", paste(conditions, collapse = ", "),
         call. = FALSE)
  }
  condition
}

# Data with a Condition column and columns named after the model's factors
# say twice which condition a trial is in: the two must agree, or which
# one is meant cannot be told. Factor columns with missing values say
# nothing there.
check_condition_agrees <- function(data, condition, factors, conditions) {
  present <- intersect(names(factors), names(data))
  if (!length(present)) return(invisible())
  grid <- condition_grid(factors)
  implied <- grid$grid[match(conditions, grid$labels), , drop = FALSE]
  for (f in present) {
    given <- as.character(data[[f]])
    differs <- which(!is.na(given) & given != implied[[f]][condition])
    if (length(differs)) {
      row <- differs[1]
      stop("data$Condition and data$", f, " disagree in ", describe_rows(differs), ": in row ", row, " Condition is ",
           as.character(data$Condition[row]), ", whose ", f, " is ", implied[[f]][condition[row]], ", but the column ",
           f, " says ", given[row], "; make them agree, or drop one of them", call. = FALSE)
    }
  }
}

# Response of every (answered) trial, as a position among the accumulators:
# data$R holds their names, or 0-based positions in data shaped as
# simulate_lba_trials returns it.
trial_responses <- function(data, responses) {
  r <- data$R
  n_responses <- length(responses)
  if (is.character(r) || is.factor(r)) {
    response <- match_labels(r, responses)
    if (anyNA(response)) refuse_responses(r, is.na(response), paste(responses, collapse = ", "))
    return(response)
  }
  if (!is.numeric(r)) stop("data$R must hold response positions (0-based numbers) or response names", call. = FALSE)
  # Numbers are ambiguous (0- or 1-based? which response is "1"?).
  if (!readable_response_codes(data))
    stop("data$R holds numbers, which are read as 0-based response positions only in data shaped as ",
         "simulate_lba_trials returns it (the columns RT, R and Condition alone, 0 among the codes); give the ",
         "responses as labels (", paste(responses, collapse = ", "), "), e.g. as a factor", call. = FALSE)
  valid <- length(r) == 0 || all(range(r) >= 0 & range(r) < n_responses)
  position <- if (valid) as.integer(r)
  if (valid && !is.integer(r)) valid <- all(position == r)
  if (!valid)
    refuse_responses(r, r != round(r) | r < 0 | r >= n_responses, paste("positions from 0 to", n_responses - 1L))
  position + 1L
}

# Stops at responses (`unknown`, a logical vector over r) that the model
# does not have, saying which responses it has.
refuse_responses <- function(r, unknown, known) {
  stop("data$R holds responses that the model does not have (", quote_values(r[unknown]), ") in ",
       describe_rows(which(unknown)), "; its responses are ", known, call. = FALSE)
}

# Cell of every trial from its condition and response (positions), through
# a table of the model's (condition, response) pairs.
trial_cells <- function(condition, response, cells) {
  n_conditions <- length(cells$conditions)
  lookup <- rep(NA_integer_, n_conditions * length(cells$responses))
  lookup[match(cells$condition, cells$conditions) + n_conditions * (match(cells$response, cells$responses) - 1L)] <-
    seq_along(cells$condition)
  cell <- lookup[condition + n_conditions * (response - 1L)]
  if (anyNA(cell)) {
    unknown <- is.na(cell)
    stop("the model has no cell for the condition and response of ", describe_rows(which(unknown)),
         call. = FALSE)
  }
  cell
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
# cells: the model's cells (model_cells) when the caller has them.
as_trials <- function(model, data, cells = NULL) {
  if (!inherits(data, "lba_trials"))
    return(if (is.null(cells)) prepare_trials(model, data) else prepare_model_trials(model, data, cells))
  spec <- model_spec_of(model)
  if (!identical(data$cell_names, spec@cell_names))
    stop("data were prepared for a model with other cells; prepare them for this model with ",
         "prepare_trials(model, data)", call. = FALSE)
  if (!same_recording(spec, data))
    stop("data were prepared for a model that records them otherwise (its censoring, truncation or contaminant ",
         "guesses differ from this model's); prepare them for this model with prepare_trials(model, data)",
         call. = FALSE)
  data
}

# Whether trials prepared for some model carry the censoring, truncation and
# contaminant terms that this model gives them.
same_recording <- function(spec, trials) {
  terms <- data_terms_of(spec)
  if (is.null(terms$pc_entries) && is.null(terms$censor) && is.null(terms$truncate))
    return(is.null(trials$terms) && is.null(trials$pc_of_cell))
  cells <- model_cells(spec)
  range <- tryCatch(contaminant_range(terms, trials$rt), error = function(e) NULL)
  identical(static_likelihood_terms(spec, range, trials$no_response, cells), trials$terms) &&
    identical(pc_entry_of_cell(spec, cells), trials$pc_of_cell)
}
