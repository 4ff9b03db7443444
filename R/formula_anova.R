# Comparing fits of nested models where one or more of them is a formula
# model: the same likelihood-ratio tests, AIC and BIC as for cell fits.
# Nesting is checked trial by trial: every trial's parameters under the
# smaller model, the bigger model must give with one set of its coefficients.

anova.lba_formula_fit <- function(object, ...) {
  formula_anova(list(object, ...), argument_labels(substitute(list(object, ...))))
}

is_any_fit <- function(x) inherits(x, c("lba_fit", "lba_formula_fit"))

formula_anova <- function(fits, labels) {
  for (i in seq_along(fits)) if (!is_any_fit(fits[[i]]))
    stop("anova compares fits made by fit_lba(); ", labels[i], " is not one", call. = FALSE)
  if (length(fits) < 2)
    stop("anova needs two or more fits to compare: nested models fitted to the same data", call. = FALSE)
  order <- nested_order(fits, labels)
  fits <- fits[order]
  labels <- labels[order]
  notes <- formula_nesting_notes(fits, labels)
  table <- comparison_table(vapply(fits, function(f) f$loglik, 0), vapply(fits, function(f) f$npar, 0L),
                            vapply(fits, function(f) f$bic, 0), labels)
  structure(table, heading = c(
    sprintf("Likelihood-ratio tests of nested LBA models fitted to the same %d trials\n", fits[[1]]$nobs),
    paste0(labels, ": ", vapply(fits, function(f) deparse1(f$call), ""), collapse = "\n"),
    if (length(notes)) paste0("\n", paste(notes, collapse = "\n"))),
    class = c("anova", "data.frame"))
}

# The notes of formula_anova, after its checks: the same trials, each model
# nested in the next.
formula_nesting_notes <- function(fits, labels) {
  for (i in seq_along(fits)[-1]) same_data(fits[[1]], fits[[i]], labels[c(1, i)])
  notes <- character()
  for (i in seq_along(fits)[-1]) {
    check_trial_nesting(fits[[i - 1]], fits[[i]], labels[c(i - 1, i)])
    if (fits[[i]]$loglik < fits[[i - 1]]$loglik - 1e-6)
      notes <- c(notes, sprintf(paste0("%s has a lower log-likelihood than %s, which is nested in it: its fit ",
                                       "missed the optimum (refit it with more starts or from the smaller ",
                                       "model's estimates); no p-value"), labels[i], labels[i - 1]))
  }
  stopped <- labels[vapply(fits, function(f) f$convergence$code != 0, NA)]
  if (length(stopped)) notes <- c(notes, paste0("did not converge: ", paste(stopped, collapse = ", ")))
  notes
}

# Every prepared trial's parameters (trials in rows, accumulators in
# columns; B = b - A) under a fit's model at coefficients, and pc (0 without
# guesses).
trial_parameters <- function(fit, coefficients) {
  model <- fit$model
  names <- c("A", "B", "mean_v", "sd_v", "st0", "t0")
  if (is_formula_model(model)) {
    values <- formula_parameter_values(model, coefficients, fit$trials)
    row <- fit$trials$row
    out <- lapply(setNames(names, names), function(p) values[[p]][row, , drop = FALSE])
    out$pc <- if (is.null(values$pc)) numeric(length(row)) else values$pc[row]
    return(out)
  }
  matrices <- condition_matrices(model, unname(coefficients))
  condition <- fit$trials$conditions[fit$trials$condition]
  entry <- function(p) t(vapply(matrices[condition], function(P)
    if (p == "B") P["b", ] - P["A", ] else P[p, ], numeric(ncol(matrices[[1]]))))
  out <- lapply(setNames(names, names), entry)
  out$pc <- unname(condition_pc(model@model, unname(coefficients))[condition])
  out
}

# The smaller fit's model is nested in the bigger one's when the bigger
# model gives every trial's parameters of the smaller, checked at the
# smaller fit's estimates and at two points away from them.
check_trial_nesting <- function(small, big, labels) {
  k <- length(small$coefficients)
  points <- list(small$coefficients, small$coefficients * (1 + 0.1 * sin(7.3 * seq_len(k))),
                 small$coefficients * (1 + 0.1 * cos(3.7 * seq_len(k))) + 0.01)
  for (point in points) {
    given <- trial_parameters(small, point)
    coefficients <- if (is_formula_model(big$model)) formula_coefficients_giving(big, given)
                    else cell_parameters_giving(big, given, labels)
    remade <- if (is.null(coefficients)) NULL else trial_parameters(big, coefficients)
    for (p in names(given)) {
      differs <- is.null(remade) || any(!is.finite(remade[[p]])) ||
        any(abs(given[[p]] - remade[[p]]) > 1e-8 * pmax(1, abs(given[[p]])))
      if (differs) stop(labels[1], " is not nested in ", labels[2], ": ", labels[2], " cannot give ", labels[1],
                        "'s ", p, " of every trial together with its other parameters", call. = FALSE)
    }
  }
}

# The free coefficients of a formula fit's model whose trial parameters
# come closest (least squares on each link scale) to given ones.
formula_coefficients_giving <- function(fit, given) {
  model <- fit$model
  f <- model@formula
  trials <- fit$trials
  n_accumulators <- length(model@model@accumulators)
  full <- setNames(numeric(length(f$coefficients)), f$coefficients)
  full[names(f$fixed)] <- f$fixed
  for (p in names(f$parameters)) {
    par <- f$parameters[[p]]
    if (p == "pc") {
      x <- trials$pc_x[trials$row, , drop = FALSE]
      target <- given$pc
    } else {
      x <- trials$formula_cells$x[[match(p, formula_rows)]]
      x <- x[as.vector(outer(seq_len(n_accumulators), (trials$row - 1L) * n_accumulators, `+`)), , drop = FALSE]
      target <- as.vector(t(given[[p]]))
    }
    eta <- suppressWarnings(link_scale(par$link, target))
    if (any(!is.finite(eta))) return(NULL)
    fixed <- par$coefficients %in% names(f$fixed)
    if (!all(fixed)) {
      rest <- eta - x[, fixed, drop = FALSE] %*% full[par$coefficients[fixed]]
      full[par$coefficients[!fixed]] <- qr.coef(qr(x[, !fixed, drop = FALSE]), rest)
    }
  }
  full[formula_free_parameters(model)]
}

# The free parameters of a cell fit's model that give the trials'
# parameters, read off each condition's first trial (the check afterwards
# finds conditions whose trials differ).
cell_parameters_giving <- function(fit, given, labels) {
  trials <- fit$trials
  condition <- trials$conditions[trials$condition]
  first <- match(trials$conditions, condition)
  matrices <- lapply(setNames(seq_along(trials$conditions), trials$conditions), function(k) {
    i <- first[k]
    if (is.na(i)) return(NULL)
    rbind(A = given$A[i, ], b = given$A[i, ] + given$B[i, ], t0 = given$t0[i, ], mean_v = given$mean_v[i, ],
          sd_v = given$sd_v[i, ], st0 = given$st0[i, ])
  })
  pc <- setNames(given$pc[first], trials$conditions)
  slots <- entry_slots(fit$model)
  unname(vapply(slots, function(s) {
    if (is.null(s)) return(0)
    P <- matrices[[s$condition]]
    if (is.null(P)) return(0)
    slot_value(P, pc, s)
  }, 0))
}
