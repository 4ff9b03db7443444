# A t0 estimate at the fastest response time it may take: that trial's
# density is 0 for any smaller decision time, so its density sits at the
# min_density floor and the fit has in effect dropped it, moving the other
# estimates to suit the rest. A fast guess does this; the warning names it.

# The trial (an index into the prepared trials) behind a t0 entry's upper
# bound: the fastest of the trials whose responding accumulator takes it.
fastest_trial <- function(facts, trials, entry) {
  cells <- cell_summary(facts, trials)
  candidates <- which(responder_cells(facts, cells$responder, entry)[trials$cell] & is.finite(trials$rt))
  candidates[which.min(trials$rt[candidates])]
}

# A warning for each free t0 entry whose estimate sits at its bound from the
# data (not at an upper bound the user chose), naming the trial's row in the
# data and its time.
warn_t0_at_fastest_trial <- function(facts, trials, data, estimate, upper, natural_upper) {
  free <- names(estimate)
  for (e in which(entry_parameter(free) == "t0")) {
    if (upper[e] != natural_upper[[e]] || !near_bound(estimate[[e]], upper[e])) next
    i <- fastest_trial(facts, trials, free[e])
    # (Censored trials without a response are not among the prepared ones.)
    i_row <- if (is.null(trials$rows)) i else trials$rows[i]
    row <- if (is.data.frame(data) && !is.null(rownames(data))) rownames(data)[i_row] else i_row
    warning(sprintf(paste0("%s sits at the fastest response time it applies to, %s s in row %s: that trial's ",
                           "density is at the min_density floor, and the other estimates fit the remaining ",
                           "trials. If it is a fast guess, add the contaminant parameter pc to the model or ",
                           "remove the trial"),
                    free[e], format(trials$rt[i]), row), call. = FALSE)
  }
}
