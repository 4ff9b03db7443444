# Model objects for designs: an experiment's factors, responses and the way
# each LBA parameter varies with them, in the form the compiled design reads.
#
# A cell is one combination of factor levels (the condition) with one
# response; its name is the levels and the response joined with ".". A model
# parameter that varies with some factors has one entry per combination of
# their levels ("parameter.level1.level2"); the entries that are not fixed by
# constants make up the free-parameter vector.

# The model description: the nine slots the compiled design reads.
setClass("rt_model_spec",
         representation(parameter_map = "list",
                        accumulators = "character",
                        factors = "list",
                        match_map = "list",
                        constants = "numeric",
                        type = "character",
                        model_boolean = "array",
                        cell_names = "character",
                        parameter_x_condition_names = "character",
                        derived = "list",
                        data_terms = "list"),
         prototype(derived = list(), data_terms = list()))

# The model object handed to simulate_lba_trials and validate_lba_parameters.
setClass("rt_model",
         representation(model = "rt_model_spec",
                        is_positive_drift = "logical"))

model_types <- c("lba", "fastdm", "hyper")

# Every combination of the factors' levels, the first factor fastest, and the
# condition label of each: the levels joined by ".".
condition_grid <- function(factors) {
  grid <- expand.grid(factors, KEEP.OUT.ATTRS = FALSE, stringsAsFactors = FALSE)
  list(grid = grid, labels = do.call(paste, c(unname(as.list(grid)), sep = ".")))
}

# The columns of a data frame of trials besides the factors.
data_columns <- c("RT", "R", "Condition")

# Byte order, whatever the locale: the order in which the design sorts names.
byte_sort <- function(x) sort(x, method = "radix")

spec_problems <- function(object) {
  problems <- character()
  parameters <- names(object@parameter_map)
  if (length(object@parameter_map) > 0 && is.null(parameters))
    problems <- c(problems, "parameter_map must be a named list")
  if (!all(vapply(object@parameter_map, is.character, logical(1))))
    problems <- c(problems, "every element of parameter_map must be a character vector")
  if (length(object@type) != 1 || !(object@type %in% model_types))
    problems <- c(problems, "type must be one of \"lba\", \"fastdm\", \"hyper\"")
  if (length(object@constants) > 0 && is.null(names(object@constants)))
    problems <- c(problems, "constants must be named")
  # The engine reads the rows of an LBA model by their sorted names: any other
  # parameter would stand in a row that means something else.
  if (identical(object@type, "lba") && !is.null(parameters)) {
    threshold <- if ("b" %in% parameters) "b" else "B"
    wanted <- replace(lba_parameters, 2, threshold)
    if (!setequal(parameters, wanted) || anyDuplicated(parameters))
      problems <- c(problems, sprintf(
        "a model of type lba must have the parameters A, B (or b), mean_v, sd_v, st0, t0 once each; it has %s",
        paste(parameters, collapse = ", ")))
  }

  mb <- object@model_boolean
  dims <- c(length(object@cell_names), length(object@parameter_x_condition_names), length(object@accumulators))
  if (!is.logical(mb) || anyNA(mb))
    problems <- c(problems, "model_boolean must be a logical array without NA")
  if (length(dim(mb)) != 3 || any(dim(mb) != dims)) {
    problems <- c(problems, sprintf(
      "model_boolean must have dim c(%s) (cells, parameter_x_condition_names, accumulators), not c(%s)",
      paste(dims, collapse = ", "), paste(dim(mb), collapse = ", ")))
    return(problems)
  }
  if (length(problems) > 0) return(problems)

  # Every cell and accumulator takes one entry per parameter, the entries in
  # the order of the parameters' names, each entry named after its parameter.
  wanted <- byte_sort(parameters)
  owner <- entry_parameter(object@parameter_x_condition_names)
  for (a in seq_len(dims[3])) for (cell in seq_len(dims[1])) {
    used <- owner[mb[cell, , a]]
    if (!identical(used, wanted)) {
      problems <- c(problems, sprintf(
        "model_boolean must give cell %s, accumulator %s one entry per parameter (%s) in that order; it gives %s",
        object@cell_names[cell], object@accumulators[a], paste(wanted, collapse = ", "),
        if (length(used)) paste(object@parameter_x_condition_names[mb[cell, , a]], collapse = ", ") else "none"))
      return(problems)
    }
  }
  problems
}

setValidity("rt_model_spec", function(object) {
  problems <- spec_problems(object)
  if (length(problems) == 0) TRUE else problems
})

setValidity("rt_model", function(object) {
  n <- length(object@model@accumulators)
  if (length(object@is_positive_drift) != n)
    return(sprintf("is_positive_drift must have one flag per accumulator (%d), not %d",
                   n, length(object@is_positive_drift)))
  if (anyNA(object@is_positive_drift)) return("is_positive_drift must not be NA")
  TRUE
})

# ---------------------------------------------------------------------------
# The builder.

refuse <- function(...) stop(..., call. = FALSE)

check_names <- function(x, what) {
  if (!is.character(x) || anyNA(x) || any(x == ""))
    refuse(what, " must be non-empty strings")
  dotted <- x[grepl(".", x, fixed = TRUE)]
  if (length(dotted)) refuse(what, " must not contain dots: ", paste0("\"", dotted, "\"", collapse = ", "))
  repeated <- unique(x[duplicated(x)])
  if (length(repeated)) refuse(what, " must not repeat: ", paste0("\"", repeated, "\"", collapse = ", "))
}

check_factors <- function(factors) {
  if (!is.list(factors) || length(factors) == 0 || is.null(names(factors)))
    refuse("factors must be a named list of level vectors with at least one factor, ",
           "e.g. list(S = c(\"s1\", \"s2\")); a single condition is list(S = \"s1\")")
  check_names(names(factors), "factor names")
  reserved <- intersect(names(factors), c("1", "M", "R"))
  if (length(reserved)) refuse("factor name \"", reserved[1], "\" is reserved (\"1\", \"M\" and \"R\" are)")
  # A factor column of that name could not stand beside the data's own.
  colliding <- intersect(names(factors), data_columns)
  if (length(colliding))
    refuse("factor name \"", colliding[1], "\" is the name of a column of the data (RT, R and Condition are)")
  for (f in names(factors)) {
    levels <- factors[[f]]
    if (!is.character(levels) || length(levels) == 0)
      refuse("factor ", f, " must be a non-empty character vector of levels")
    check_names(levels, paste0("levels of factor ", f))
    logical_levels <- intersect(levels, c("true", "false"))
    if (length(logical_levels))
      refuse("level \"", logical_levels[1], "\" of factor ", f, " is reserved for the factor M")
  }
  all_levels <- unlist(factors, use.names = FALSE)
  shared <- unique(all_levels[duplicated(all_levels)])
  if (length(shared)) refuse("level \"", shared[1], "\" occurs in more than one factor")
}

# match_map$M as a named character vector: level of its factor -> response.
check_match <- function(match_map, factors, responses, needed) {
  if (!is.list(match_map)) refuse("match_map must be a list, e.g. list(M = list(s1 = \"r1\", s2 = \"r2\"))")
  if (length(match_map) && (is.null(names(match_map)) || any(names(match_map) != "M")))
    refuse("match_map may hold only M, the response that matches each level of one factor")
  if (is.null(match_map$M)) {
    if (needed) refuse("parameter_map uses M, so match_map$M must name the matching response of every level ",
                       "of one factor, e.g. list(M = list(s1 = \"r1\", s2 = \"r2\"))")
    return(NULL)
  }
  M <- match_map$M
  levels <- names(M)
  if (is.null(levels) || anyNA(levels) || any(levels == ""))
    refuse("match_map$M must be named by the levels of one factor")
  owner <- names(factors)[vapply(factors, function(l) all(levels %in% l) && all(l %in% levels), logical(1))]
  if (length(owner) != 1 || anyDuplicated(levels))
    refuse("match_map$M must score every level of exactly one factor once; its names are ",
           paste(levels, collapse = ", "))
  scored <- vapply(seq_along(M), function(i) {
    r <- M[[i]]
    if (length(r) != 1 || is.na(r)) refuse("match_map$M$", levels[i], " must be one response")
    if (is.numeric(r)) {
      if (!whole_numbers(r, 1, length(responses)))
        refuse("match_map$M$", levels[i], " = ", r, " is no response index (1 to ", length(responses), ")")
      return(responses[r])
    }
    r <- as.character(r)
    if (!(r %in% responses)) refuse("match_map$M$", levels[i], " = \"", r, "\" is no response")
    r
  }, character(1))
  list(factor = owner, response = setNames(scored, levels))
}

# The levels that a factor of parameter_map takes.
factor_levels <- function(f, factors, responses) {
  if (f == "M") c("true", "false") else if (f == "R") responses else factors[[f]]
}

build_model <- function(factors, responses, parameter_map, match_map = list(), constants = numeric(),
                        type = "lba", is_positive_drift = TRUE, derived = list(), contaminant_range = NULL,
                        censor = NULL, truncate = NULL, formula = NULL, covariates = character(), links = NULL) {
  check_factors(factors)
  if (!is.null(formula)) {
    if (!missing(parameter_map)) refuse("give parameter_map or formula, not both")
    if (!identical(type, "lba")) refuse("a formula model is of type lba")
    if (length(derived)) refuse("a formula model takes no derived entries: write the relation into its formulas")
    check_names(responses, "responses")
    return(build_formula_model(factors, responses, formula, covariates, links, match_map, constants,
                               is_positive_drift, contaminant_range, censor, truncate))
  }
  if (missing(parameter_map)) refuse("build_model needs parameter_map or formula")
  contaminant <- split_contaminant(parameter_map, constants, type)
  parameter_map <- contaminant$parameter_map
  constants <- contaminant$constants
  check_names(responses, "responses")
  if (length(responses) == 0) refuse("responses must name at least one accumulator")
  if (!is.character(type) || length(type) != 1 || !(type %in% model_types))
    refuse("type must be one of \"lba\", \"fastdm\", \"hyper\"")
  parameter_map <- check_parameter_map(parameter_map, constants, type, factors)
  uses_M <- any(vapply(parameter_map, function(fs) "M" %in% fs, logical(1)))
  match <- check_match(match_map, factors, responses, uses_M)
  is_positive_drift <- check_positive_drift(is_positive_drift, responses)

  # Conditions: every combination of levels, the first factor fastest.
  grid <- condition_grid(factors)
  cell_names <- paste(rep(grid$labels, times = length(responses)), rep(responses, each = length(grid$labels)),
                      sep = ".")
  parameter_map <- parameter_map[byte_sort(names(parameter_map))]
  entries <- parameter_entries(parameter_map, factors, responses)
  model_boolean <- entry_cells(entries, grid$grid, responses, match)

  constants <- check_constants(constants, entries$names, type)
  derived <- check_derived(derived, entries$names, names(constants))
  data_terms <- build_data_terms(contaminant$pc_map, contaminant$pc_constants, contaminant_range, censor, truncate,
                                 factors, grid)

  match_slot <- if (is.null(match)) setNames(list(), character()) else list(M = as.list(match$response))
  spec <- new("rt_model_spec",
              parameter_map = parameter_map,
              accumulators = responses,
              factors = factors,
              match_map = match_slot,
              constants = constants,
              type = type,
              model_boolean = model_boolean,
              cell_names = cell_names,
              parameter_x_condition_names = entries$names,
              derived = derived,
              data_terms = data_terms)
  new("rt_model", model = spec, is_positive_drift = is_positive_drift)
}

# The contaminant's pc lives beside the design: its map entry and constants
# are taken out of parameter_map and constants, to be checked with the other
# real-data terms.
split_contaminant <- function(parameter_map, constants, type) {
  pc_map <- if (is.list(parameter_map)) parameter_map[["pc"]]
  is_pc <- !is.null(names(constants)) & grepl("^pc([.]|$)", names(constants))
  pc_constants <- if (is.numeric(constants)) constants[is_pc] else numeric()
  if (is.null(pc_map) && "pc" %in% names(pc_constants)) pc_map <- "1"
  if ((!is.null(pc_map) || length(pc_constants)) && !identical(type, "lba"))
    refuse("the contaminant parameter pc needs a model of type lba")
  if (is.list(parameter_map)) parameter_map[["pc"]] <- NULL
  if (any(is_pc)) constants <- constants[!is_pc]
  list(parameter_map = parameter_map, constants = constants, pc_map = pc_map, pc_constants = pc_constants)
}

# parameter_map checked: its parameters (for type lba exactly the LBA's,
# those fixed by a constant of their own name added with "1") and, for each,
# the factors it varies with.
check_parameter_map <- function(parameter_map, constants, type, factors) {
  if (!is.list(parameter_map) || length(parameter_map) == 0 || is.null(names(parameter_map)))
    refuse("parameter_map must be a named list: for each parameter the factors it varies with, or \"1\"")
  parameters <- names(parameter_map)
  check_names(parameters, "parameter names")
  if (type == "lba") {
    # A parameter fixed by a constant of its own name needs no map entry.
    implied <- setdiff(intersect(names(constants), c(lba_parameters, "b")), parameters)
    if ("b" %in% parameters) implied <- setdiff(implied, "B")
    if ("B" %in% parameters) implied <- setdiff(implied, "b")
    parameter_map[implied] <- "1"
    parameters <- names(parameter_map)
    unknown <- setdiff(parameters, c(lba_parameters, "b"))
    if (length(unknown))
      refuse("parameter \"", unknown[1], "\" is not an LBA parameter (A, B or b, mean_v, sd_v, st0, t0)")
    if (all(c("B", "b") %in% parameters)) refuse("parameter_map must hold B or b, not both")
    threshold <- if ("b" %in% parameters) "b" else "B"
    missing <- setdiff(replace(lba_parameters, 2, threshold), parameters)
    if (length(missing)) refuse("parameter_map lacks the LBA parameter ", missing[1])
  } else if ("B" %in% parameters && byte_sort(parameters)[1] == "B") {
    refuse("parameter B needs a parameter that sorts before it (its threshold is that parameter + B)")
  }

  for (p in parameters) {
    fs <- parameter_map[[p]]
    if (!is.character(fs) || length(fs) == 0 || anyNA(fs))
      refuse("parameter_map$", p, " must be factor names or \"1\"")
    if ("1" %in% fs && length(fs) > 1) refuse("parameter_map$", p, " must be \"1\" alone or factor names")
    if (anyDuplicated(fs)) refuse("parameter_map$", p, " names a factor twice")
    unknown <- setdiff(fs, c("1", "M", "R", names(factors)))
    if (length(unknown)) refuse("parameter_map$", p, " names \"", unknown[1], "\", which is no factor")
    special <- which(fs %in% c("M", "R"))
    if (length(special) > 1) refuse("parameter_map$", p, " may use M or R, not both")
    if (length(special) == 1 && special != length(fs)) refuse("parameter_map$", p, " must name M or R last")
  }
  parameter_map
}

# One drift flag per response.
check_positive_drift <- function(is_positive_drift, responses) {
  if (!is.logical(is_positive_drift) || anyNA(is_positive_drift) ||
      !(length(is_positive_drift) %in% c(1L, length(responses))))
    refuse("is_positive_drift must be TRUE/FALSE, one value or one per response (", length(responses), ")")
  rep_len(is_positive_drift, length(responses))
}

# The entries of the parameters (in the map's order): for each parameter the
# combinations of the levels it varies with (NULL for "1"), and the entry
# names, "parameter.level1.level2".
parameter_entries <- function(parameter_map, factors, responses) {
  parameters <- names(parameter_map)
  levels <- lapply(parameters, function(p) {
    fs <- parameter_map[[p]]
    if (identical(fs, "1")) return(NULL)
    expand.grid(lapply(setNames(fs, fs), factor_levels, factors, responses),
                KEEP.OUT.ATTRS = FALSE, stringsAsFactors = FALSE)
  })
  names <- unlist(lapply(seq_along(parameters), function(i) {
    if (is.null(levels[[i]])) parameters[i]
    else do.call(paste, c(list(parameters[i]), unname(as.list(levels[[i]])), sep = "."))
  }))
  list(parameters = parameters, levels = levels, names = names)
}

# model_boolean: for every cell (conditions of the first response, then of
# the next), the entry of each parameter that each accumulator takes.
entry_cells <- function(entries, conditions, responses, match) {
  n_conditions <- nrow(conditions)
  offsets <- cumsum(c(0, vapply(entries$levels, function(l) if (is.null(l)) 1L else nrow(l), integer(1))))
  model_boolean <- array(FALSE, dim = c(n_conditions * length(responses), length(entries$names), length(responses)))
  for (i in seq_along(entries$parameters)) {
    levels <- entries$levels[[i]]
    for (a in seq_along(responses)) for (k in seq_len(n_conditions)) {
      x <- if (is.null(levels)) 1L else {
        # The level of each factor of the parameter in condition k for accumulator a.
        wanted <- vapply(names(levels), function(f) {
          if (f == "R") responses[a]
          else if (f == "M") if (match$response[[conditions[k, match$factor]]] == responses[a]) "true" else "false"
          else conditions[k, f]
        }, character(1))
        which(Reduce(`&`, Map(function(column, value) column == value, levels, wanted)))
      }
      model_boolean[k + n_conditions * (seq_along(responses) - 1), offsets[i] + x, a] <- TRUE
    }
  }
  model_boolean
}

# Constants checked against the entries: named numbers, one per fixed entry,
# each inside its parameter's domain.
check_constants <- function(constants, entry_names, type) {
  if (length(constants)) {
    if (!is.numeric(constants) || is.null(names(constants)) || anyNA(names(constants)))
      refuse("constants must be named numbers, one per fixed entry")
    stray <- setdiff(names(constants), entry_names)
    if (length(stray)) refuse("constant \"", stray[1], "\" names no parameter entry (entries: ",
                              paste(entry_names, collapse = ", "), ")")
    if (anyDuplicated(names(constants))) refuse("constants name an entry twice")
    check_constant_domains(constants, type)
  }
  setNames(as.numeric(constants), as.character(names(constants)))
}

setMethod("show", "rt_model", function(object) {
  spec <- object@model
  cat("An rt_model of type ", spec@type, "\n", sep = "")
  cat("Factors:\n")
  for (f in names(spec@factors)) cat("  ", f, ": ", paste(spec@factors[[f]], collapse = ", "), "\n", sep = "")
  cat("Responses: ", paste(spec@accumulators, collapse = ", "), "\n", sep = "")
  cat("Positive drift: ", paste(ifelse(object@is_positive_drift, "yes", "no"), collapse = ", "), "\n", sep = "")
  cat("Cells: ", paste(spec@cell_names, collapse = ", "), "\n", sep = "")
  free <- free_parameters(object)
  cat("Free parameters (", length(free), "): ", paste(free, collapse = ", "), "\n", sep = "")
  constants <- spec@constants
  cat("Constants: ",
      if (length(constants)) paste(names(constants), format(constants), sep = " = ", collapse = ", ") else "none",
      "\n", sep = "")
  show_data_terms(spec)
  derived <- derived_of(spec)
  if (length(derived))
    cat("Derived: ", paste(names(derived), vapply(derived, function(f) paste(deparse(f[[2]]), collapse = " "), ""),
                          sep = " = ", collapse = ", "), "\n", sep = "")
  invisible(object)
})

simulate_lba_trials <- function(model, parameters, n, use_inverse_method = FALSE, debug = FALSE)
  .simulate_lba_trials(model, routine_parameters(model, parameters), n, use_inverse_method, debug)

validate_lba_parameters <- function(model, parameters, debug = FALSE)
  .validate_lba_parameters(model, routine_parameters(model, parameters), debug)
