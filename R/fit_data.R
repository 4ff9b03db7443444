# The data of a fit: missing values, conditions without trials, and the form
# of the data frame, which simulations of the fit take again.

# The columns that a trial needs: RT, R and the condition (Condition, or one
# column per factor).
trial_columns <- function(spec, data) {
  condition <- if ("Condition" %in% names(data)) "Condition" else names(spec@factors)
  intersect(c("RT", "R", condition), names(data))
}

# The data a fit or a sampler reads, checked and with missing values
# treated: faults that na.action must not drop (NaN times) are refused
# first, and times in milliseconds before prepare_trials would only warn
# about them.
checked_trial_data <- function(model, data, na.action) {
  if (!is.data.frame(data) && !inherits(data, "lba_trials"))
    stop("data must be a data frame of trials (columns RT, R and Condition, or one column per factor of the ",
         "model), or trials made by prepare_trials(); it is ", what_data_is(data), call. = FALSE)
  if (is.data.frame(data)) check_trial_data(data)
  data <- drop_missing_trials(model, data, na.action)
  check_seconds(if (inherits(data, "lba_trials")) data$rt else data$RT)
  data
}

# What data that are no data frame are, for messages, with the conversion
# that a matrix needs.
what_data_is <- function(data)
  if (is.matrix(data)) "a matrix: convert it with as.data.frame(data)" else paste("of class", class(data)[1])

# Trials with a missing value in a column they need, treated by na.action as
# R's model functions do (na.omit drops them and records which, na.fail
# refuses them).
drop_missing_trials <- function(model, data, na.action) {
  if (!is.data.frame(data)) return(data)
  columns <- trial_columns(model@model, data)
  if (is.character(na.action)) na.action <- get(na.action, mode = "function", envir = parent.frame())
  if (!is.function(na.action)) stop("na.action must be a function or the name of one, e.g. na.omit", call. = FALSE)
  checked <- data[columns]
  # A censored trial (RT -Inf or Inf) without a response is not missing:
  # the check sees whether R is given, NA only where it is truly missing.
  if ("R" %in% columns && is.numeric(data$RT)) {
    missing_R <- is.na(checked$R)
    if (any(missing_R & is.infinite(data$RT))) checked$R <- replace(!missing_R, missing_R & !is.infinite(data$RT), NA)
  }
  kept <- na.action(checked)
  dropped <- attr(kept, "na.action")
  if (is.null(dropped)) return(data)
  out <- data[-as.integer(dropped), , drop = FALSE]
  attr(out, "na.action") <- dropped
  out
}

# Every free parameter must apply to some trial: a parameter used only by
# conditions without trials cannot be estimated. The error names those
# conditions.
check_estimable <- function(model, trials, facts = model_facts(model)) {
  gap <- inestimable(model, trials, facts)
  if (is.null(gap)) return(invisible())
  stop("the data have no trials", if (holds_silent_trials(trials, gap$empty)) without_response_note,
       " in condition", if (length(gap$empty) > 1) "s " else " ",
       paste(gap$empty, collapse = ", "), ", so ", paste(gap$unused, collapse = ", "),
       " cannot be estimated; fix ", if (length(gap$unused) > 1) "them" else "it",
       " in constants or fit data with trials there", call. = FALSE)
}

# Whether some of these conditions hold censored trials without a response,
# which do not place the race in time: a condition with only such trials is
# said to have none "with a response (only censored trials without one)".
holds_silent_trials <- function(trials, conditions)
  !is.null(trials$no_response) && any(rowSums(trials$no_response)[match(conditions, trials$conditions)] > 0)

without_response_note <- " with a response (only censored trials without one)"

# The free parameters that no trial informs (unused) and the conditions
# without trials (empty), or NULL when every free parameter applies to some
# trial.
inestimable <- function(model, trials, facts = model_facts(model)) {
  spec <- facts$spec
  cells <- facts$cells
  free <- facts$free
  entries <- spec@parameter_x_condition_names
  with_trials <- tabulate(trials$cell, length(spec@cell_names)) > 0
  condition_has_trials <- tapply(with_trials, factor(cells$condition, levels = cells$conditions), any)
  used <- seq_along(entries) %in% facts$entries[cells$condition %in% names(which(condition_has_trials)), , ]
  # A derived entry in use makes the entries of its formula count as used.
  derived <- derived_of(spec)
  for (name in rev(names(derived))) if (used[match(name, entries)])
    used[entries %in% all.vars(derived[[name]])] <- TRUE
  design_free <- design_free_parameters(spec)
  unused <- design_free[!used[match(design_free, entries)]]
  # pc's entries are used by the conditions with trials.
  terms <- data_terms_of(spec)
  if (length(free_pc_entries(spec)))
    unused <- c(unused, setdiff(free_pc_entries(spec),
                                terms$pc_entries[terms$pc_of_condition[which(condition_has_trials)]]))
  if (length(unused)) list(unused = unused, empty = cells$conditions[!condition_has_trials])
}

# A fit needs trials with observed times: censored trials alone (RT -Inf
# or Inf) say nothing of the time scale the LBA's parameters set.
has_observed_times <- function(trials) any(is.finite(trials$rt))

check_observed_times <- function(trials) {
  if (!trials$n_rows) stop("the data hold no trials", call. = FALSE)
  if (!has_observed_times(trials))
    stop("the data hold no observed response times: all ", trials$n_rows, " trials are censored (RT -Inf or Inf), ",
         "which cannot estimate the LBA's parameters; fit data with observed times", call. = FALSE)
}

# How the data frame named its conditions and responses, for data simulated
# from a fit: the condition columns and whether R held labels or 0-based
# positions.
data_form <- function(model, data) {
  spec <- model@model
  condition <- if ("Condition" %in% names(data)) "Condition" else names(spec@factors)
  list(condition_columns = condition, numeric_responses = is.numeric(data$R))
}
