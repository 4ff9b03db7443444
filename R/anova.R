# Comparing nested models fitted to the same data: likelihood-ratio tests and
# Akaike and Schwarz weights, for single fits and for the fits of many
# participants.

anova.lba_fit <- function(object, ...) {
  fits <- list(object, ...)
  labels <- argument_labels(substitute(list(object, ...)))
  check_compared(fits, labels, "lba_fit", "fits made by fit_lba()", "fits")
  order <- nested_order(fits, labels)
  fits <- fits[order]
  labels <- labels[order]
  notes <- nesting_notes(fits, labels)
  table <- comparison_table(vapply(fits, function(f) f$loglik, 0), vapply(fits, function(f) f$npar, 0L),
                            vapply(fits, function(f) f$bic, 0), labels)
  structure(table, heading = c(
    sprintf("Likelihood-ratio tests of nested LBA models fitted to the same %d trials\n", fits[[1]]$nobs),
    paste0(labels, ": ", vapply(fits, function(f) deparse1(f$call), ""), collapse = "\n"),
    if (length(notes)) paste0("\n", paste(notes, collapse = "\n"))),
    class = c("anova", "data.frame"))
}

# The fits of the same participants under nested models: each participant's
# comparison, and the comparison summed over participants (their
# likelihood-ratio statistics and degrees of freedom add up, the
# participants being independent).
anova.lba_fits <- function(object, ...) {
  sets <- list(object, ...)
  labels <- argument_labels(substitute(list(object, ...)))
  check_compared(sets, labels, "lba_fits", "fits made by fit_lba(by = ) with each other", "sets of fits")
  by <- attr(object, "by")
  for (i in seq_along(sets)[-1]) {
    if (!identical(attr(sets[[i]], "by"), by) || !setequal(names(sets[[i]]), names(object)))
      stop(labels[i], " fits other participants than ", labels[1], " (by = \"", attr(sets[[i]], "by"),
           "\": ", paste(names(sets[[i]]), collapse = ", "), ")", call. = FALSE)
  }
  keys <- names(object)
  usable <- keys[vapply(keys, function(key) !any(vapply(sets, function(s) fit_failed(s[[key]]), NA)), NA)]
  if (!length(usable)) stop("no participant has a fit under every model", call. = FALSE)

  # Models ordered by their number of free parameters, which the nesting
  # check of each participant confirms.
  order <- nested_order(lapply(sets, function(s) s[[usable[1]]]), labels)
  sets <- sets[order]
  labels <- labels[order]
  notes <- character()
  rows <- lapply(usable, function(key) {
    fits <- lapply(sets, function(s) s[[key]])
    found <- tryCatch(nesting_notes(fits, labels),
                      error = function(e) stop(by, " = ", key, ": ", conditionMessage(e), call. = FALSE))
    if (length(found)) notes <<- c(notes, paste0(by, " = ", key, ": ", found))
    table <- comparison_table(vapply(fits, function(f) f$loglik, 0), vapply(fits, function(f) f$npar, 0L),
                              vapply(fits, function(f) f$bic, 0), labels)
    cbind(setNames(data.frame(key, labels, stringsAsFactors = FALSE), c(by, "model")), table, row.names = NULL)
  })
  participants <- do.call(rbind, rows)
  participants[[1]] <- factor(participants[[1]], levels = usable)
  sums <- function(column) vapply(labels, function(l) sum(participants[[column]][participants$model == l]), 0)
  total <- comparison_table(sums("logLik"), sums("npar"), sums("BIC"), labels)
  preferred <- function(weight) table(factor(vapply(usable, function(key) {
    w <- participants[[weight]][participants[[1]] == key]
    labels[which.max(w)]
  }, ""), levels = labels))
  structure(list(by = by, total = total, participants = participants, models = labels,
                 calls = vapply(sets, function(s) deparse1(attr(s, "call")), ""),
                 preferred = rbind(AIC = preferred("AIC weight"), BIC = preferred("BIC weight")),
                 left_out = setdiff(keys, usable), notes = unique(notes)),
            class = "anova.lba_fits")
}

print.anova.lba_fits <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Likelihood-ratio tests of nested LBA models fitted to each level of ", x$by, "\n", sep = "")
  cat(paste0(x$models, ": ", x$calls, collapse = "\n"), "\n\n", sep = "")
  cat("Summed over ", nlevels(x$participants[[1]]), " participants:\n", sep = "")
  print(structure(x$total, heading = NULL, class = c("anova", "data.frame")), digits = digits)
  cat("\nParticipants for whom each model has the largest weight:\n")
  print(x$preferred)
  cat("\nPer participant:\n")
  participants <- x$participants
  participants$`Pr(>Chisq)` <- ifelse(is.na(participants$`Pr(>Chisq)`), "",
                                      format.pval(participants$`Pr(>Chisq)`, digits = digits))
  participants[c("Chisq", "Df")] <- lapply(participants[c("Chisq", "Df")], function(x)
    ifelse(is.na(x), "", format(x, digits = digits)))
  participants[c("AIC weight", "BIC weight")] <- round(participants[c("AIC weight", "BIC weight")], 3)
  print(participants, digits = digits, row.names = FALSE)
  if (length(x$left_out))
    cat("\nLeft out (a fit failed): ", x$by, " = ", paste(x$left_out, collapse = ", "), "\n", sep = "")
  for (note in x$notes) cat(note, "\n", sep = "")
  invisible(x)
}

# anova's arguments: two or more objects of one class.
check_compared <- function(objects, labels, class, kind, plural) {
  for (i in seq_along(objects)) if (!inherits(objects[[i]], class))
    stop("anova compares ", kind, "; ", labels[i], " is not one", call. = FALSE)
  if (length(objects) < 2)
    stop("anova needs two or more ", plural, " to compare: nested models fitted to the same data", call. = FALSE)
}

# The printed names of the arguments of a call such as list(fit1, fit2).
argument_labels <- function(call) vapply(as.list(call)[-1], function(e) deparse1(e), "")

# One row per model, fewest free parameters first: the likelihood-ratio test
# of each model against the one before it, and the Akaike and Schwarz
# weights, exp(-delta / 2) normalised over the models.
comparison_table <- function(loglik, npar, bic, labels) {
  deviance <- -2 * loglik
  aic <- deviance + 2 * npar
  chisq <- c(NA, -diff(deviance))
  df <- c(NA, diff(npar))
  p <- ifelse(is.na(chisq) | chisq < 0, NA_real_, stats::pchisq(chisq, df, lower.tail = FALSE))
  weight <- function(x) {
    w <- exp(-(x - min(x)) / 2)
    w / sum(w)
  }
  data.frame(npar = npar, logLik = loglik, AIC = aic, BIC = bic, deviance = deviance, Chisq = chisq, Df = df,
             `Pr(>Chisq)` = p, `AIC weight` = weight(aic), `BIC weight` = weight(bic),
             row.names = labels, check.names = FALSE)
}

# The order of the fits by their number of free parameters; models with as
# many free parameters as another cannot be nested in it.
nested_order <- function(fits, labels) {
  npar <- vapply(fits, function(f) f$npar, 0L)
  tied <- npar[duplicated(npar)]
  if (length(tied))
    stop("nested models differ in their number of free parameters; ",
         paste(labels[npar == tied[1]], collapse = " and "), " both have ", tied[1], call. = FALSE)
  order(npar)
}

# Checks that every fit has the data of the first and that each model is
# nested in the next; the notes say where the chi-square reference is only
# approximate.
nesting_notes <- function(fits, labels) {
  for (i in seq_along(fits)[-1]) same_data(fits[[1]], fits[[i]], labels[c(1, i)])
  notes <- character()
  for (i in seq_along(fits)[-1]) {
    small <- fits[[i - 1]]
    big <- fits[[i]]
    embedded <- embed_estimates(small, big, labels[c(i - 1, i)])
    lower <- abs(embedded - big$lower) <= 1e-8
    upper <- abs(embedded - big$upper) <= 1e-8
    if (any(lower | upper))
      notes <- c(notes, sprintf(paste0("%s's estimates lie on a bound of %s's parameters (%s): the chi-square ",
                                       "p-value of %s against %s is approximate (conservative for a parameter ",
                                       "held at its bound, such as st0 = 0)"),
                                labels[i - 1], labels[i],
                                paste(paste0(names(embedded), ifelse(lower, " at its lower", " at its upper"),
                                             " bound")[lower | upper], collapse = ", "),
                                labels[i], labels[i - 1]))
    if (big$loglik < small$loglik - 1e-6)
      notes <- c(notes, sprintf(paste0("%s has a lower log-likelihood than %s, which is nested in it: its fit ",
                                       "missed the optimum (refit it with more starts or from the smaller ",
                                       "model's estimates); no p-value"), labels[i], labels[i - 1]))
  }
  stopped <- labels[vapply(fits, function(f) f$convergence$code != 0, NA)]
  if (length(stopped)) notes <- c(notes, paste0("did not converge: ", paste(stopped, collapse = ", ")))
  notes
}

# Two fits have the same data when they read the same trials: the same
# response times, responses and condition labels, in the same order, with
# the same floor under the densities.
same_data <- function(a, b, labels) {
  trial_labels <- function(t) list(t$rt, t$responses[t$response], t$conditions[t$condition])
  if (!identical(a$model@model@factors, b$model@model@factors) ||
      !identical(a$model@model@accumulators, b$model@model@accumulators))
    stop(labels[1], " and ", labels[2], " model different designs (factors or responses differ)", call. = FALSE)
  if (a$nobs != b$nobs || !identical(trial_labels(a$trials), trial_labels(b$trials)))
    stop(labels[1], " and ", labels[2], " were fitted to different data (", a$nobs, " and ", b$nobs, " trials",
         if (a$nobs == b$nobs) ", which differ" else "", ")", call. = FALSE)
  if (!identical(a$min_density, b$min_density))
    stop(labels[1], " and ", labels[2], " floor their densities at different values (min_density ",
         a$min_density, " and ", b$min_density, ")", call. = FALSE)
  if (!identical(a$model@is_positive_drift, b$model@is_positive_drift))
    stop(labels[1], " and ", labels[2], " truncate their drifts differently (is_positive_drift)", call. = FALSE)
}

# The smaller model is nested in the bigger one when every parameter matrix
# it can give, the bigger can give too. Checked at the smaller fit's
# estimates and at two points away from them: the bigger model's free
# parameters are read off the smaller's matrices (each entry from a cell and
# accumulator that uses it) and must give back every matrix. Returns the
# bigger model's free parameters at the smaller's estimates.
embed_estimates <- function(small, big, labels) {
  k <- length(small$coefficients)
  points <- list(small$coefficients, small$coefficients * (1 + 0.1 * sin(7.3 * seq_len(k))),
                 small$coefficients * (1 + 0.1 * cos(3.7 * seq_len(k))) + 0.01)
  slots <- entry_slots(big$model)
  out <- NULL
  for (point in points) {
    given <- condition_matrices(small$model, unname(point))
    values <- vapply(slots, function(s) if (is.null(s)) 0 else slot_value(given[[s$condition]], s), 0)
    remade <- condition_matrices(big$model, unname(values))
    for (condition in names(given)) {
      differs <- abs(given[[condition]] - remade[[condition]]) > 1e-9 * pmax(1, abs(given[[condition]]))
      if (any(differs)) {
        where <- which(differs, arr.ind = TRUE)[1, ]
        stop(labels[1], " is not nested in ", labels[2], ": ", labels[2], " cannot give ",
             labels[1], "'s ", rownames(differs)[where[1]], " of accumulator ", colnames(differs)[where[2]],
             " in condition ", condition, " together with its other parameters", call. = FALSE)
      }
    }
    if (is.null(out)) out <- setNames(values, names(slots))
  }
  out
}

# For every free parameter of a model, one place in the condition matrices
# that takes it: the condition (its label), the accumulator, and the row,
# with B standing for b - A.
entry_slots <- function(model) {
  facts <- model_facts(model)
  cells <- facts$cells
  n_conditions <- length(cells$conditions)
  free <- facts$free
  slots <- lapply(free, function(e) {
    uses <- facts$entries[seq_len(n_conditions), , , drop = FALSE] ==
      match(e, facts$spec@parameter_x_condition_names)
    # An entry that no cell takes changes no matrix: any value will do.
    if (!any(uses)) return(NULL)
    hit <- which(uses, arr.ind = TRUE)[1, ]
    list(condition = cells$conditions[hit[[1]]], accumulator = hit[[3]], row = entry_parameter(e))
  })
  setNames(slots, free)
}

slot_value <- function(P, slot) {
  if (slot$row == "B") P["b", slot$accumulator] - P["A", slot$accumulator] else P[slot$row, slot$accumulator]
}
