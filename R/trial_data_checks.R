# Checks of a data frame of trials that would otherwise be read wrongly
# without a message: each rule a small predicate, and the checks that stop
# name the rows or columns at fault.

# Rows whose RT cannot be a response time: 0, negative or NaN. NA is a
# missing value, for na.action; infinite times are judged elsewhere.
invalid_rt_rows <- function(rt) which(is.nan(rt) | (is.finite(rt) & rt <= 0))

# Column names that occur more than once: which of the copies is meant?
repeated_columns <- function(data) unique(names(data)[duplicated(names(data))])

# A median RT above 10 (seconds) suggests times in milliseconds (censored
# trials, at -Inf or Inf, say nothing of the unit).
looks_like_milliseconds <- function(rt) {
  rt <- rt[is.finite(rt)]
  is.numeric(rt) && length(rt) > 0 && isTRUE(stats::median(rt) > 10)
}

# Numeric response codes are read as 0-based positions among the model's
# accumulators only where nothing else is plausible: data shaped as
# simulate_lba_trials returns it (the columns RT, R and Condition and no
# others), and 0 among the codes (codes counted from 1 never hold 0). Codes
# 1 and 2 in a model with three responses, or codes beside other columns,
# could mean other responses (or correctness); the caller asks for labels.
readable_response_codes <- function(data) {
  setequal(names(data), data_columns) && length(names(data)) == 3 &&
    (nrow(data) == 0 || any(data$R == 0))
}

# The first values of x at rows, for messages: "0, -0.2, NaN".
show_values <- function(x, rows) paste(vapply(x[rows[seq_len(min(3L, length(rows)))]], format, ""), collapse = ", ")

# Stops at the faults of a data frame that every reader of trials refuses:
# repeated columns and response times that are not positive.
check_trial_data <- function(data) {
  repeated <- repeated_columns(data)
  if (length(repeated))
    stop("data has the column", if (length(repeated) > 1) "s " else " ", paste(repeated, collapse = ", "),
         " more than once; give each column once", call. = FALSE)
  rt <- data$RT
  if (!is.numeric(rt) || !length(rt)) return(invisible(data))
  # One pass in the common case; the rows are looked for only on failure.
  if (!anyNA(rt) && min(rt) > 0) return(invisible(data))
  rows <- invalid_rt_rows(rt)
  if (length(rows))
    stop("data$RT must hold response times > 0 (seconds); it holds ", show_values(rt, rows), " in ",
         describe_rows(rows), call. = FALSE)
  invisible(data)
}

milliseconds_note <- function(rt)
  sprintf("data$RT looks like milliseconds (median %s); give response times in seconds, e.g. data$RT / 1000",
          format(stats::median(rt, na.rm = TRUE)))

# A warning for readers that evaluate whatever times they are given.
warn_milliseconds <- function(rt) if (looks_like_milliseconds(rt)) warning(milliseconds_note(rt), call. = FALSE)

# A fit refuses them: it would give absurd estimates (A in the hundreds).
check_seconds <- function(rt) if (looks_like_milliseconds(rt)) stop(milliseconds_note(rt), call. = FALSE)
