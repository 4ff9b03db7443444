# Derived entries of a model: entries computed from free parameters and
# constants before each fill, e.g. mean_v.false = 1 - mean_v.true, the
# scaling that makes drift rates sum to one. The compiled design counts a
# derived entry among its free values; the R front ends complete a vector of
# free parameters with them before calling it.

# The derived formulas, checked against the model's entries and put in an
# order in which every formula only needs values known before it. Each keeps
# its right-hand side only, evaluated in the base environment.
check_derived <- function(derived, entries, constants) {
  if (is.null(derived) || length(derived) == 0) return(list())
  if (!is.list(derived) || is.null(names(derived)) || any(names(derived) %in% c("", NA)))
    refuse("derived must be a named list of formulas, e.g. list(mean_v.false = ~ 1 - mean_v.true)")
  targets <- names(derived)
  for (name in targets) {
    f <- derived[[name]]
    if (!inherits(f, "formula") || length(f) != 2)
      refuse("derived$", name, " must be a one-sided formula, e.g. ~ 1 - mean_v.true")
  }
  if (anyDuplicated(targets)) refuse("derived names an entry twice: \"", targets[duplicated(targets)][1], "\"")
  stray <- setdiff(targets, entries)
  if (length(stray)) refuse("derived$", stray[1], " names no parameter entry (entries: ",
                            paste(entries, collapse = ", "), ")")
  fixed <- intersect(targets, constants)
  if (length(fixed)) refuse("derived$", fixed[1], " is also a constant")
  needs <- lapply(derived, all.vars)
  for (name in targets) {
    unknown <- setdiff(needs[[name]], entries)
    if (length(unknown)) refuse("derived$", name, " uses \"", unknown[1], "\", which is no parameter entry (entries: ",
                                paste(entries, collapse = ", "), ")")
  }
  # Order: a formula comes after the derived entries it uses.
  ordered <- character()
  while (length(ordered) < length(targets)) {
    ready <- setdiff(targets, ordered)
    ready <- ready[vapply(ready, function(name) all(intersect(needs[[name]], targets) %in% ordered), NA)]
    if (!length(ready)) refuse("derived entries depend on each other in a cycle: ",
                               paste(setdiff(targets, ordered), collapse = ", "))
    ordered <- c(ordered, ready)
  }
  lapply(derived[ordered], function(f) {
    environment(f) <- baseenv()
    f
  })
}

# The values of all entries that the compiled design takes as free: the free
# parameters (in the order of free_parameters) and the derived entries
# computed from them and the constants. A matrix holds one vector per column.
complete_parameters <- function(model, parameters) {
  spec <- model_spec_of(model)
  parameters <- design_parameters(spec, parameters)
  derived <- derived_of(spec)
  if (!length(derived)) return(parameters)
  if (is.matrix(parameters))
    return(matrix(apply(parameters, 2, function(p) complete_parameters(model, p)), ncol = ncol(parameters)))
  design_free <- design_free_parameters(spec)
  if (length(parameters) != length(design_free)) return(parameters)
  values <- c(spec@constants, setNames(as.double(parameters), design_free))
  for (name in names(derived)) {
    value <- eval(derived[[name]][[2]], as.list(values), baseenv())
    if (!is.numeric(value) || length(value) != 1)
      stop("derived$", name, " must give one number; it gives ", paste(format(value), collapse = ", "), call. = FALSE)
    values[[name]] <- value
  }
  entries <- spec@parameter_x_condition_names
  unname(values[entries[!(entries %in% names(spec@constants))]])
}

# The design's part of full parameter vectors (a vector, or a matrix with one
# per column): pc's free entries dropped (design_positions). Vectors of
# another length are left for the compiled side to judge.
design_parameters <- function(spec, parameters) {
  n_pc <- length(free_pc_entries(spec))
  if (!n_pc) return(parameters)
  n_free <- length(free_parameters(spec))
  if (is.matrix(parameters)) {
    if (nrow(parameters) == n_free) parameters <- parameters[design_positions(n_free, n_pc), , drop = FALSE]
  } else if (length(parameters) == n_free) {
    parameters <- parameters[design_positions(n_free, n_pc)]
  }
  parameters
}
