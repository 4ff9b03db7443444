# Comparing nested models fitted to the same data: likelihood-ratio tests and
# Akaike and Schwarz weights, for single fits and for the fits of many
# participants.

anova.lba_fit <- function(object, ...) {
  fits <- list(object, ...)
  labels <- argument_labels(substitute(list(object, ...)))
  if (any(vapply(fits, inherits, NA, "lba_formula_fit"))) return(formula_anova(fits, labels))
  check_compared(fits, labels, "lba_fit", "fits made by fit_lba()", "fits")
  order <- nested_order(fits, labels)
  fits <- fits[order]
  labels <- labels[order]
  nesting <- nesting_notes(fits, labels)
  notes <- nesting$notes
  table <- comparison_table(vapply(fits, function(f) f$loglik, 0), vapply(fits, function(f) f$npar, 0L),
                            vapply(fits, function(f) f$bic, 0), labels, nesting$boundary)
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
  boundary <- list()
  rows <- lapply(usable, function(key) {
    fits <- lapply(sets, function(s) s[[key]])
    found <- tryCatch(nesting_notes(fits, labels),
                      error = function(e) stop(by, " = ", key, ": ", conditionMessage(e), call. = FALSE))
    if (length(found$notes)) notes <<- c(notes, paste0(by, " = ", key, ": ", found$notes))
    boundary[[key]] <<- found$boundary
    table <- comparison_table(vapply(fits, function(f) f$loglik, 0), vapply(fits, function(f) f$npar, 0L),
                              vapply(fits, function(f) f$bic, 0), labels, found$boundary)
    cbind(setNames(data.frame(key, labels, stringsAsFactors = FALSE), c(by, "model")), table, row.names = NULL)
  })
  participants <- do.call(rbind, rows)
  participants[[1]] <- factor(participants[[1]], levels = usable)
  sums <- function(column) vapply(labels, function(l) sum(participants[[column]][participants$model == l]), 0)
  # The participants' likelihood-ratio statistics are independent: their sum
  # has as many parameters on a boundary as all of theirs together.
  total <- comparison_table(sums("logLik"), sums("npar"), sums("BIC"), labels, Reduce(`+`, boundary))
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
# weights, exp(-delta / 2) normalised over the models. boundary: per row, how
# many of the added parameters the smaller model holds on the boundary of
# their range (NA: no p-value).
comparison_table <- function(loglik, npar, bic, labels, boundary = integer(length(loglik))) {
  deviance <- -2 * loglik
  aic <- deviance + 2 * npar
  chisq <- c(NA, -diff(deviance))
  df <- c(NA, diff(npar))
  p <- vapply(seq_along(chisq), function(i) ratio_p_value(chisq[i], df[i], boundary[i]), 0)
  weight <- function(x) {
    w <- exp(-(x - min(x)) / 2)
    w / sum(w)
  }
  data.frame(npar = npar, logLik = loglik, AIC = aic, BIC = bic, deviance = deviance, Chisq = chisq, Df = df,
             `Pr(>Chisq)` = p, `AIC weight` = weight(aic), `BIC weight` = weight(bic),
             row.names = labels, check.names = FALSE)
}

# The p-value of a likelihood-ratio statistic x on df degrees of freedom.
# When the smaller model holds k of the added parameters on the boundary of
# their range (pc = 0, the least a probability can be), each of them adds
# nothing half the time and a chi-square of one degree of freedom the other
# half: x follows the chi-bar-squared mixture of chi-square distributions on
# df - k to df degrees of freedom with binomial(k, 1/2) weights (Self and
# Liang, 1987), exact for one such parameter, and for the sum over
# independent participants with one each.
ratio_p_value <- function(x, df, k) {
  if (is.na(x) || x < 0 || is.na(k) || df - k < 0) return(NA_real_)
  if (x == 0) return(1)
  j <- 0:k
  sum(stats::dbinom(j, k, 0.5) * stats::pchisq(x, df - k + j, lower.tail = FALSE))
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
# approximate, or replaced by the chi-bar-squared mixture (boundary: per
# row, the pc entries the smaller model holds at 0; NA when there are
# several, whose mixture's weights the fits do not give).
nesting_notes <- function(fits, labels) {
  if (any(vapply(fits, inherits, NA, "lba_formula_fit")))
    return(list(notes = formula_nesting_notes(fits, labels), boundary = integer(length(fits))))
  for (i in seq_along(fits)[-1]) same_data(fits[[1]], fits[[i]], labels[c(1, i)])
  notes <- character()
  boundary <- integer(length(fits))
  for (i in seq_along(fits)[-1]) {
    small <- fits[[i - 1]]
    big <- fits[[i]]
    embedded <- embed_estimates(small, big, labels[c(i - 1, i)])
    at_zero <- pc_held_at_zero(small, big)
    boundary[i] <- if (length(at_zero) > 1) NA_integer_ else length(at_zero)
    if (length(at_zero) == 1)
      notes <- c(notes, sprintf(paste0("%s holds pc at 0, on the boundary of %s's %s (a probability): the p-value ",
                                       "of %s against %s is from the chi-bar-squared mixture 0.5 chi2(%d) + 0.5 ",
                                       "chi2(%d), not chi2(%d)"),
                                labels[i - 1], labels[i], at_zero, labels[i], labels[i - 1],
                                big$npar - small$npar - 1L, big$npar - small$npar, big$npar - small$npar))
    if (length(at_zero) > 1)
      notes <- c(notes, sprintf(paste0("%s holds pc at 0 where %s estimates %s: no p-value, as the reference ",
                                       "distribution (a chi-bar-squared mixture) depends on how their estimates ",
                                       "correlate; compare with one pc entry (pc = \"1\"), or by AIC and BIC"),
                                labels[i - 1], labels[i], paste(at_zero, collapse = ", ")))
    lower <- abs(embedded - big$lower) <= 1e-8 & !(names(embedded) %in% at_zero)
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
  list(notes = notes, boundary = boundary)
}

# The free pc entries of the bigger model whose conditions the smaller
# model gives no guesses: no pc, or pc fixed at 0 there.
pc_held_at_zero <- function(small, big) {
  big_spec <- big$model@model
  free <- free_pc_entries(big_spec)
  if (!length(free)) return(character())
  terms <- data_terms_of(big_spec)
  small_spec <- small$model@model
  small_terms <- data_terms_of(small_spec)
  # Per condition, whether the smaller model's pc there is free.
  small_free <- if (is.null(small_terms$pc_entries)) logical(length(terms$pc_of_condition)) else
    small_terms$pc_entries[small_terms$pc_of_condition] %in% free_pc_entries(small_spec)
  small_pc <- condition_pc(small_spec, unname(small$coefficients))
  held <- vapply(free, function(e) {
    conditions <- which(terms$pc_entries[terms$pc_of_condition] == e)
    length(conditions) > 0 && !any(small_free[conditions]) && all(small_pc[conditions] == 0)
  }, NA)
  free[held]
}

# Two fits have the same data when they read the same trials: the same
# response times, responses and condition labels, in the same order, and
# the same counts of censored trials without a response in each condition,
# with the same floor under the densities.
same_data <- function(a, b, labels) {
  trial_labels <- function(fit) {
    t <- fit$trials
    spec <- fit$model@model
    # A formula fit's trials name their condition through their covariate
    # row.
    condition <- if (is.null(t$row_condition)) t$condition else t$row_condition[t$row]
    list(t$rt, spec@accumulators[t$response], model_cells(spec)$conditions[condition])
  }
  if (!identical(a$model@model@factors, b$model@model@factors) ||
      !identical(a$model@model@accumulators, b$model@model@accumulators))
    stop(labels[1], " and ", labels[2], " model different designs (factors or responses differ)", call. = FALSE)
  if (a$nobs != b$nobs || !identical(trial_labels(a), trial_labels(b)) ||
      (is.null(a$trials$row_condition) && is.null(b$trials$row_condition) &&
       !identical(a$trials$no_response, b$trials$no_response)))
    stop(labels[1], " and ", labels[2], " were fitted to different data (", a$nobs, " and ", b$nobs, " trials",
         if (a$nobs == b$nobs) ", which differ" else "", ")", call. = FALSE)
  if (!identical(a$min_density, b$min_density))
    stop(labels[1], " and ", labels[2], " floor their densities at different values (min_density ",
         a$min_density, " and ", b$min_density, ")", call. = FALSE)
  if (!identical(a$model@is_positive_drift, b$model@is_positive_drift))
    stop(labels[1], " and ", labels[2], " truncate their drifts differently (is_positive_drift)", call. = FALSE)
  difference <- basis_difference(a, b, labels)
  if (!is.null(difference))
    stop(labels[1], " and ", labels[2], " describe how the data were recorded differently: ", difference,
         "; their likelihoods are not of the same data, so they cannot be compared: fit both models with the ",
         "same ", attr(difference, "what"), call. = FALSE)
}

# How two fits' models differ in what they say of the data's recording:
# truncation and censoring windows, and the range of the guesses' times when
# both have guesses; NULL when they agree.
basis_difference <- function(a, b, labels) {
  ta <- data_terms_of(a$model@model)
  tb <- data_terms_of(b$model@model)
  for (what in c("truncate", "censor")) {
    if (!isTRUE(all.equal(ta[[what]], tb[[what]])))
      return(structure(paste0(labels[1], " ", describe_windows(ta[[what]], what), ", ", labels[2], " ",
                              describe_windows(tb[[what]], what)),
                       what = if (what == "truncate") "truncation window" else "censoring bounds"))
  }
  ra <- a$trials$contaminant_range
  rb <- b$trials$contaminant_range
  if (!is.null(ra) && !is.null(rb) && !isTRUE(all.equal(ra, rb)))
    return(structure(sprintf("%s draws guesses from [%s, %s] s, %s from [%s, %s] s", labels[1], format(ra[1]),
                             format(ra[2]), labels[2], format(rb[1]), format(rb[2])), what = "contaminant_range"))
  NULL
}

# "truncates nothing", "truncates to [0.3, 0.7] s", "censors outside s1
# [0, 0.8] s, s2 [0, 1] s".
describe_windows <- function(bounds, what) {
  verb <- if (what == "truncate") "truncates" else "censors"
  if (is.null(bounds)) return(paste(verb, "nothing"))
  windows <- paste0("[", format(bounds[, 1]), ", ", format(bounds[, 2]), "] s")
  where <- if (length(unique(windows)) == 1) windows[1] else paste(rownames(bounds), windows, collapse = ", ")
  paste(verb, if (what == "truncate") "to" else "outside", where)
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
    given_pc <- condition_pc(small$model@model, unname(point))
    values <- vapply(slots, function(s) if (is.null(s)) 0 else slot_value(given[[s$condition]], given_pc, s), 0)
    remade <- condition_matrices(big$model, unname(values))
    # The guesses' share of each condition, 0 in a model without them.
    remade_pc <- condition_pc(big$model@model, unname(values))[names(given_pc)]
    differs <- abs(given_pc - remade_pc) > 1e-9
    if (any(differs))
      stop(labels[1], " is not nested in ", labels[2], ": ", labels[2], " cannot give ", labels[1], "'s pc = ",
           format(given_pc[which(differs)[1]]), " in condition ", names(given_pc)[which(differs)[1]],
           " together with its other parameters", call. = FALSE)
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
# with B standing for b - A; for a pc entry, a condition whose guesses it
# gives.
entry_slots <- function(model) {
  facts <- model_facts(model)
  cells <- facts$cells
  n_conditions <- length(cells$conditions)
  free <- facts$free
  terms <- data_terms_of(facts$spec)
  slots <- lapply(free, function(e) {
    if (e %in% terms$pc_entries) {
      condition <- which(terms$pc_of_condition == match(e, terms$pc_entries))
      return(if (length(condition)) list(condition = cells$conditions[condition[1]], row = "pc"))
    }
    uses <- facts$entries[seq_len(n_conditions), , , drop = FALSE] ==
      match(e, facts$spec@parameter_x_condition_names)
    # An entry that no cell takes changes no matrix: any value will do.
    if (!any(uses)) return(NULL)
    hit <- which(uses, arr.ind = TRUE)[1, ]
    list(condition = cells$conditions[hit[[1]]], accumulator = hit[[3]], row = entry_parameter(e))
  })
  setNames(slots, free)
}

slot_value <- function(P, pc, slot) {
  if (slot$row == "pc") return(pc[[slot$condition]])
  if (slot$row == "B") P["b", slot$accumulator] - P["A", slot$accumulator] else P[slot$row, slot$accumulator]
}
