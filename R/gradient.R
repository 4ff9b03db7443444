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
      g <- attr(eval(symbolic, as.list(values), baseenv()), "gradient")
      setNames(as.vector(g), uses)
    })
    function(values) vapply(uses, function(name) {
      h <- 1e-6 * max(abs(values[[name]]), 1e-2)
      at <- function(x) {
        values[[name]] <- x
        eval(f[[2]], as.list(values), baseenv())
      }
      (at(values[[name]] + h) - at(values[[name]] - h)) / (2 * h)
    }, 0)
  })
}

# The matrix of derivatives of the design's free values (rows, in the order
# complete_parameters gives them) with respect to the free parameters
# (columns) at one free-parameter vector.
derived_jacobian <- function(spec, derived, partials, parameters) {
  free <- free_parameters(spec)
  entries <- spec@parameter_x_condition_names
  values <- c(spec@constants, setNames(as.double(parameters), free))
  # d(entry)/d(free) of every entry known so far: free ones are unit rows,
  # constants have none.
  rows <- diag(length(free))
  dimnames(rows) <- list(free, free)
  for (name in names(derived)) {
    values[[name]] <- eval(derived[[name]][[2]], as.list(values), baseenv())
    partial <- partials[[name]](values)
    row <- numeric(length(free))
    for (used in names(partial)) if (used %in% rownames(rows)) row <- row + partial[[used]] * rows[used, ]
    rows <- rbind(rows, matrix(row, 1, dimnames = list(name, NULL)))
  }
  rows[entries[!(entries %in% names(spec@constants))], , drop = FALSE]
}

# The gradient with respect to the free parameters from the one with
# respect to the design's free values: a vector, or a matrix with one
# column per column of `parameters`.
free_parameter_gradient <- function(spec, free_value_gradient, parameters) {
  derived <- derived_of(spec)
  if (!length(derived)) return(free_value_gradient)
  partials <- derived_partials(derived)
  if (!is.matrix(parameters))
    return(as.vector(crossprod(derived_jacobian(spec, derived, partials, parameters), free_value_gradient)))
  out <- matrix(NA_real_, ncol(parameters), nrow = length(free_parameters(spec)))
  for (j in seq_len(ncol(parameters)))
    out[, j] <- crossprod(derived_jacobian(spec, derived, partials, parameters[, j]), free_value_gradient[, j])
  out
}

# The log-likelihood of prepared trials with the attribute "gradient" (the
# derivatives with respect to the free parameters, named by them; a matrix
# with one column per vector for a matrix of vectors). parameters: free
# parameters in the model's order, a vector or a matrix; free: their names.
trials_log_likelihood_gradient <- function(model, parameters, trials, min_density, free = free_parameters(model)) {
  if (has_data_terms(model))
    stop("the gradient covers the race alone: the model's contaminant, censoring and truncation terms have none yet",
         call. = FALSE)
  distinct <- trials$distinct
  value <- .log_likelihood(model, complete_parameters(model, parameters), distinct$cell_start, distinct$rt,
                           distinct$weight, min_density, trials$compiled_model, NULL, FALSE, TRUE)
  spec <- model_spec_of(model)
  gradient <- free_parameter_gradient(spec, attr(value, "gradient"), parameters)
  if (is.matrix(gradient)) rownames(gradient) <- free else names(gradient) <- free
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
