# Whether a sampler's draws can be trusted, by the usual limits: one table
# with a row per diagnostic, checked by one function. The convergence rows
# (R-hat, bulk and tail ESS of the group means) come from the summary of any
# sampler; a sampler with diagnostics of its own (per chain, say) returns
# them as rows of the same shape in the samples' `diagnostics`, and they are
# checked, printed and warned about with the others.

# One diagnostic: its name, its values (named by what they belong to: group
# means, chains), the limit and on which side of it a value is bad, what the
# values belong to (plural, for messages), the decimals to show, what a bad
# value means and what to do then. A missing value is bad (constant chains
# give no R-hat).
diagnostic_row <- function(diagnostic, values, limit, bad = c("above", "below"), of, decimals, meaning, action) {
  bad <- match.arg(bad)
  row <- data.frame(diagnostic = diagnostic, limit = limit, bad = bad, of = of, decimals = decimals,
                    meaning = meaning, action = action, stringsAsFactors = FALSE)
  row$values <- list(values)
  row
}

# The rows of the group means' R-hat and effective sample sizes, from the
# table of summary.lba_samples.
convergence_diagnostics <- function(group) {
  more <- "run more sampling iterations or more chains"
  rbind(
    diagnostic_row("R-hat", group[, "R-hat"], 1.01, "above", "group means", 3, "the chains have not mixed",
                   paste0("run more burn-in and sampling iterations or more chains, and look at ",
                          "plot(samples, type = \"chains\")")),
    diagnostic_row("bulk ESS", group[, "ESS bulk"], 400, "below", "group means", 0,
                   "too few effective draws for the posterior means", more),
    diagnostic_row("tail ESS", group[, "ESS tail"], 400, "below", "group means", 0,
                   "too few effective draws for the 95% intervals", more))
}

# Every diagnostic of the samples: the convergence rows and the sampler's own.
sampler_diagnostics <- function(samples, group) rbind(convergence_diagnostics(group), samples$diagnostics)

# One sentence per diagnostic outside its limit, named by the diagnostic,
# saying how many values are outside and the worst three (the farthest out
# first, missing ones before all), without what it means; empty when every
# value is within its limit.
diagnostic_problems <- function(table) {
  problems <- character()
  for (i in seq_len(nrow(table))) {
    row <- table[i, ]
    values <- row$values[[1]]
    outside <- if (row$bad == "above") values > row$limit else values < row$limit
    outside <- is.na(outside) | outside
    if (!any(outside)) next
    worst <- values[outside]
    worst <- worst[order(!is.na(worst), if (row$bad == "above") -worst else worst)][seq_len(min(3, sum(outside)))]
    shown <- ifelse(is.na(worst), "NA", sprintf("%.*f", row$decimals, worst))
    problems[[row$diagnostic]] <- sprintf("%s %s %s for %d of %d %s (worst: %s)", row$diagnostic, row$bad,
                                          format(row$limit), sum(outside), length(values), row$of,
                                          paste(names(worst), shown, collapse = ", "))
  }
  problems
}

# A warning per diagnostic outside its limit, with what it means and what
# to do (print and summary), or one warning for all of them (at the end of
# sampling).
warn_diagnostics <- function(table, together = FALSE) {
  problems <- diagnostic_problems(table)
  if (!length(problems)) return(invisible(problems))
  row <- match(names(problems), table$diagnostic)
  if (together) {
    warning("sampling ended outside the usual limits: ", paste(problems, collapse = "; "), ". To do: ",
            paste(unique(table$action[row]), collapse = "; "), " (see summary(samples))", call. = FALSE)
  } else {
    for (k in seq_along(problems))
      warning(problems[[k]], ": ", table$meaning[row[k]], "; ", table$action[row[k]], call. = FALSE)
  }
  invisible(problems)
}

# The lines of the printout: the limits, and each diagnostic outside its own.
print_diagnostics <- function(table) {
  limits <- paste(sprintf("%s %s %s", table$diagnostic, ifelse(table$bad == "above", "<=", ">="),
                          vapply(table$limit, format, "")), collapse = ", ")
  problems <- diagnostic_problems(table)
  cat("\n")
  if (!length(problems)) {
    cat("Diagnostics within their usual limits (", limits, ")\n", sep = "")
  } else {
    cat("Diagnostics outside their usual limits (", limits, "):\n", sep = "")
    cat(paste0("  ", problems, "\n"), sep = "")
  }
}
