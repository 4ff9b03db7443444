# The log-likelihood of one data set as a plain function of a parameter
# vector, for optimisers and samplers that call it many thousands of times:
# the model is read, the trials prepared and every argument of the compiled
# likelihood fixed once, so that a call costs the compiled routine and
# little else.
lba_objective <- function(model, data, min_density = 1e-10, gradient = FALSE) {
  check_model(model)
  refuse_formula_model(model, "lba_objective")
  min_density <- check_min_density(min_density)
  check_flag(gradient, "gradient")
  trials <- as_trials(model, data)
  spec <- model_spec_of(model)
  free <- free_parameters(spec)
  if (is.null(trials$compiled_model)) .likelihood_model(model)  # says why the model cannot serve
  # Without derived entries and data terms the vector goes to the compiled
  # routine as it is; otherwise they are worked out in R on every call.
  as_is <- !(length(derived_of(spec)) || has_data_terms(model))
  force(model)
  if (gradient) return(function(parameters) {
    check_parameter_numbers(parameters)
    if (!as_is) check_vector_length(model, NROW(parameters), free)
    trials_log_likelihood_gradient(model, parameters, trials, min_density, free, as_is)
  })
  function(parameters) {
    check_parameter_numbers(parameters)
    if (!as_is) check_vector_length(model, NROW(parameters), free)
    trials_log_likelihood(model, parameters, trials, min_density, as_is = as_is)
  }
}

# The objective's one check of its argument: numbers (a vector or a matrix
# of them), which the compiled routine would otherwise refuse in its own
# words.
check_parameter_numbers <- function(parameters) {
  if (!is.numeric(parameters))
    stop("parameters must be a numeric vector, or a numeric matrix with one parameter vector per column; ",
         "they are of type ", typeof(parameters), call. = FALSE)
}
