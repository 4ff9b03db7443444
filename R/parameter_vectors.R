# Free-parameter vectors as the compiled routines take them: in the order of
# the model's free parameters, derived entries completed.

# A named vector put in the order of free_parameters(model); unknown, missing
# or repeated names are refused. An unnamed vector is taken as it stands.
order_parameters <- function(model, parameters) {
  if (!is.numeric(parameters)) stop("parameters must be a numeric vector", call. = FALSE)
  free <- free_parameters(model)
  check_vector_length(model, length(parameters), free)
  given <- names(parameters)
  if (is.null(given)) return(as.double(parameters))
  if (!all(given == "") && length(parameters) == length(free) && !identical(given, free)) {
    unknown <- setdiff(given, free)
    missing <- setdiff(free, given)
    if (length(unknown) || length(missing) || anyDuplicated(given))
      stop("parameters are named, but not by the model's free parameters (", paste(free, collapse = ", "), ")",
           if (length(unknown)) paste0("; unknown: ", paste(unknown, collapse = ", ")),
           if (length(missing)) paste0("; missing: ", paste(missing, collapse = ", ")),
           if (anyDuplicated(given)) paste0("; repeated: ", paste(unique(given[duplicated(given)]), collapse = ", ")),
           call. = FALSE)
    parameters <- parameters[free]
  }
  as.double(unname(parameters))
}

# The compiled routines count the design's parameters alone: free pc
# entries follow them, and derived entries are the design's but not free, so
# with either the count of a vector of the wrong length is the model's own
# here (and a vector of free and derived values is not taken for a completed
# one).
check_vector_length <- function(model, n, free = free_parameters(model)) {
  spec <- model_spec_of(model)
  if (n != length(free) && (length(free_pc_entries(spec)) || length(derived_of(spec))))
    stop("Invalid parameter vector: Expected length ", length(free), " (", paste(free, collapse = ", "),
         "), but got ", n, call. = FALSE)
}

# The vector handed to a compiled routine: ordered by name and completed with
# the derived entries when the model holds together and the vector has one
# value per free parameter; otherwise as given, for the routine to judge.
routine_parameters <- function(model, parameters) {
  if (!is.numeric(parameters) || !is_coherent_model(model)) return(parameters)
  if (length(parameters) != length(free_parameters(model))) return(parameters)
  complete_parameters(model, order_parameters(model, parameters))
}
