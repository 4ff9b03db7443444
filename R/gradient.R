# The gradient of the log-likelihood with respect to the free parameters:
# the compiled likelihood gives the derivatives with respect to the
# design's free values (free parameters and derived entries) in the same
# pass as the values; derived entries pass theirs on to the free
# parameters they are computed from, by the chain rule through their
# formulas.

# For each derived formula, a function of the entry values returning the
# formula's partial derivatives with respect to the entries it uses: from
# stats::deriv where its table knows the formula's functions, otherwise
# from central differences of the formula itself.
derived_partials <- function(derived) {
  lapply(derived, function(f) {
    uses <- all.vars(f[[2]])
    symbolic <- tryCatch(stats::deriv(f[[2]], uses), error = function(e) NULL)
    if (!is.null(symbolic)) return(function(values) {
      g <- attr(eval(symbolic, values, baseenv()), "gradient")
      setNames(as.vector(g), uses)
    })
    function(values) vapply(uses, function(name) {
      h <- 1e-6 * max(abs(values[[name]]), 1e-2)
      at <- function(x) {
        values[[name]] <- x
        eval(f[[2]], values, baseenv())
      }
      (at(values[[name]] + h) - at(values[[name]] - h)) / (2 * h)
    }, 0)
  })
}

# The matrix of derivatives of the design's free values (rows, in the order
# complete_parameters gives them) with respect to the free parameters
# (columns) at one free-parameter vector. free: the design's free
# parameters; kept: the rows of the design's free values.
derived_jacobian <- function(spec, derived, partials, parameters, free, kept) {
  values <- c(as.list(spec@constants), as.list(setNames(as.double(parameters), free)))
  n <- length(free)
  # d(entry)/d(free) of every entry known so far: free ones are unit rows,
  # constants have none.
  rows <- matrix(0, n + length(derived), n, dimnames = list(c(free, names(derived)), NULL))
  rows[cbind(seq_len(n), seq_len(n))] <- 1
  for (i in seq_along(derived)) {
    values[[names(derived)[i]]] <- eval(derived[[i]][[2]], values, baseenv())
    partial <- partials[[i]](values)
    row <- numeric(n)
    for (used in names(partial)) if (used %in% rownames(rows)) row <- row + partial[[used]] * rows[used, ]
    rows[n + i, ] <- row
  }
  rows[kept, , drop = FALSE]
}

# The partial derivatives of the derived formulas (derived_partials), made
# once per set of formulas: the searches ask for a gradient at every point.
partials_made <- new.env(parent = emptyenv())
partials_of <- function(derived) {
  if (!identical(partials_made$derived, derived)) {
    partials_made$partials <- derived_partials(derived)
    partials_made$derived <- derived
  }
  partials_made$partials
}

# The gradient with respect to the free parameters from the one with
# respect to the design's free values: a vector, or a matrix with one
# column per column of `parameters`.
free_parameter_gradient <- function(spec, free_value_gradient, parameters) {
  derived <- derived_of(spec)
  if (!length(derived)) return(free_value_gradient)
  partials <- partials_of(derived)
  free <- free_parameters(spec)
  entries <- spec@parameter_x_condition_names
  kept <- entries[!(entries %in% names(spec@constants))]
  if (!is.matrix(parameters))
    return(as.vector(crossprod(derived_jacobian(spec, derived, partials, parameters, free, kept),
                               free_value_gradient)))
  out <- matrix(NA_real_, ncol(parameters), nrow = length(free))
  for (j in seq_len(ncol(parameters)))
    out[, j] <- crossprod(derived_jacobian(spec, derived, partials, parameters[, j], free, kept),
                          free_value_gradient[, j])
  out
}

# The derivatives with respect to the free pc entries (rows) from those
# with respect to each cell's pc (one column per vector): each entry sums
# the cells that take it.
pc_entry_gradient <- function(spec, trials, pc_gradient) {
  free_pc <- free_pc_entries(spec)
  if (!length(free_pc)) return(NULL)
  by_entry <- rowsum(pc_gradient, trials$pc_of_cell, reorder = TRUE)
  rows <- match(match(free_pc, data_terms_of(spec)$pc_entries), as.integer(rownames(by_entry)))
  out <- by_entry[rows, , drop = FALSE]
  # An entry that no cell of these trials takes has no effect.
  out[is.na(rows), ] <- 0
  out
}

# The log-likelihood of prepared trials with the attribute "gradient" (the
# derivatives with respect to the free parameters, named by them; a matrix
# with one column per vector for a matrix of vectors). parameters: free
# parameters in the model's order, a vector or a matrix; free: their names;
# as_is as trials_log_likelihood takes it (the design's free values are then
# the free parameters, and no chain rule is needed). The contaminant's free
# pc entries get theirs from each cell's pc.
trials_log_likelihood_gradient <- function(model, parameters, trials, min_density, free = free_parameters(model),
                                           as_is = FALSE) {
  value <- trials_log_likelihood(model, parameters, trials, min_density, gradient = TRUE, as_is = as_is)
  if (as_is) return(named_gradient(value, attr(value, "gradient"), free))
  spec <- model_spec_of(model)
  gradient <- free_parameter_gradient(spec, attr(value, "gradient"), parameters)
  pc <- if (!is.null(attr(value, "pc_gradient"))) pc_entry_gradient(spec, trials, attr(value, "pc_gradient"))
  if (!is.null(pc)) {
    # The design's derivatives first; with derived entries they already
    # have a (zero) place for pc's.
    design <- design_positions(length(free), nrow(pc))
    gradient <- if (is.matrix(parameters)) rbind(as.matrix(gradient)[design, , drop = FALSE], pc) else
      c(gradient[design], pc[, 1])
  }
  attr(value, "pc_gradient") <- NULL
  named_gradient(value, gradient, free)
}

# The value with its gradient named by the free parameters (rows of a
# matrix, one column per vector).
named_gradient <- function(value, gradient, free) {
  if (is.matrix(gradient)) dimnames(gradient) <- list(free, NULL) else names(gradient) <- free
  attr(value, "gradient") <- gradient
  value
}

# log_likelihood(gradient = TRUE): parameters as log_likelihood takes them.
log_likelihood_with_gradient <- function(model, parameters, trials, min_density) {
  if (!is.matrix(parameters))
    return(trials_log_likelihood_gradient(model, order_parameters(model, parameters), trials, min_density))
  value <- trials_log_likelihood_gradient(model, order_parameter_rows(model, parameters), trials, min_density)
  gradient <- attr(value, "gradient")
  colnames(gradient) <- colnames(parameters)
  structure(setNames(as.vector(value), colnames(parameters)), gradient = gradient)
}
