# The log-likelihood of a formula model on trials prepared for it: the
# compiled likelihood fills every formula cell from its linear predictors and
# returns the derivatives with respect to every coefficient of A, B, mean_v,
# sd_v, st0 and t0; pc's coefficients (logit link) go through pc of each
# formula cell.
formula_trials_log_likelihood <- function(model, parameters, trials, min_density, contributions = FALSE,
                                          gradient = FALSE) {
  full <- full_coefficients(model, parameters)
  f <- model@formula
  n_rows <- sum(vapply(f$parameters[formula_rows], function(p) length(p$coefficients), integer(1)))
  design <- full[seq_len(n_rows), , drop = FALSE]
  terms <- trials$terms
  pc <- NULL
  if (!is.null(trials$pc_x)) {
    beta <- full[n_rows + seq_len(ncol(trials$pc_x)), , drop = FALSE]
    eta <- trials$pc_x %*% beta
    pc <- inverse_link(f$parameters$pc$link, eta)
    pc <- pc[trials$pc_cell_row, , drop = FALSE]
    terms$pc <- as.double(pc)
  }
  distinct <- trials$distinct
  value <- .Call(`_Tevrane_formula_log_likelihood`, trials$base_model, if (ncol(design) == 1) design[, 1] else design,
                 trials$formula_cells, distinct$cell_start, distinct$rt, distinct$weight, min_density,
                 trials$compiled_model, terms, contributions, gradient)
  if (!gradient) return(value)
  d <- as.matrix(attr(value, "gradient"))
  if (!is.null(pc)) {
    slope <- if (f$parameters$pc$link == "logit") pc * (1 - pc) else 1
    d_eta <- rowsum(attr(value, "pc_gradient") * slope, trials$pc_cell_row, reorder = TRUE)
    d <- rbind(d, crossprod(trials$pc_x, d_eta))
  }
  free <- !(f$coefficients %in% names(f$fixed))
  d <- d[free, , drop = FALSE]
  attributes(value) <- NULL
  attr(value, "gradient") <- if (ncol(d) == 1) setNames(d[, 1], f$coefficients[free]) else
    `rownames<-`(d, f$coefficients[free])
  value
}

# Free coefficients in the model's order, from a named or unnamed vector.
order_formula_parameters <- function(model, parameters) {
  free <- formula_free_parameters(model)
  if (!is.numeric(parameters)) stop("parameters must be numeric: the model's free coefficients", call. = FALSE)
  if (NROW(parameters) != length(free))
    stop("parameters must hold the model's ", length(free), " free coefficients (", paste(free, collapse = ", "),
         "); it holds ", NROW(parameters), call. = FALSE)
  given <- if (is.matrix(parameters)) rownames(parameters) else names(parameters)
  if (!is.null(given)) {
    if (!setequal(given, free) || anyDuplicated(given))
      stop("parameters are named, but not by the model's free coefficients (", paste(free, collapse = ", "), ")",
           call. = FALSE)
    parameters <- if (is.matrix(parameters)) parameters[free, , drop = FALSE] else parameters[free]
  }
  storage.mode(parameters) <- "double"
  parameters
}

as_formula_trials <- function(model, data) {
  if (inherits(data, "lba_trials"))
    stop("data were prepared for a model of cells, not for this formula model; prepare them for this model with ",
         "prepare_trials(model, data)", call. = FALSE)
  if (!inherits(data, "lba_formula_trials")) return(prepare_formula_trials(model, data))
  if (!identical(data$coefficients, model@formula$coefficients) ||
      !identical(data$formula, formula_signature(model)) ||
      !identical(data$base_model, factor_model_of(model)))
    stop("data were prepared for another model; prepare them for this model with prepare_trials(model, data)",
         call. = FALSE)
  data
}

formula_log_likelihood <- function(model, parameters, data, min_density, gradient) {
  trials <- as_formula_trials(model, data)
  parameters <- order_formula_parameters(model, parameters)
  value <- formula_trials_log_likelihood(model, parameters, trials, min_density, gradient = gradient)
  if (is.matrix(parameters) && !gradient) value <- setNames(value, colnames(parameters))
  value
}
