# What the front ends ask of a model object: its description (the model
# slot), free parameters, cells and the entries that feed each cell. A fit
# asks once (model_facts) and passes the answers along.
#
# Which entry feeds which cell, parameter and accumulator is read from the
# compiled design (.design_tables), the one place that turns model_boolean
# into the sources of every cell's parameter matrix.

# (inherits rather than is: it follows S4 inheritance too, at a tenth of the
# cost, and the likelihood's front end asks on every call.)
model_spec_of <- function(model) {
  if (inherits(model, "rt_model")) model@model
  else if (inherits(model, "rt_model_spec")) model
  else stop("model must be made by build_model()", call. = FALSE)
}

check_model <- function(model) {
  if (!inherits(model, "rt_model")) stop("model must be a model object made by build_model()", call. = FALSE)
}

# The layers that fit and simulate the standard model read the model by its
# names: a hand-edited model whose slots do not hold together (an lba model
# with a seventh parameter, say) is refused with the validity message.
check_coherent_model <- function(model) {
  check_model(model)
  refuse_formula_model(model, sub("[.]rt_model$", "", deparse(sys.call(-1)[[1]])))
  validObject(model, complete = TRUE)
}

# The layers that read a model by its cells' entries do not take a formula
# model yet (they would read the model of its factors alone).
refuse_formula_model <- function(model, what) {
  if (is_formula_model(model))
    stop(what, " does not take a formula model yet; log_likelihood, prepare_trials and fit_lba do", call. = FALSE)
}

# A model whose slots all hold together; a hand-edited one goes to the
# compiled routines as it is, which say what is wrong with it.
is_coherent_model <- function(model)
  is(model, "rt_model") && isTRUE(tryCatch(validObject(model, test = TRUE, complete = TRUE),
                                           error = function(e) FALSE))

# The design's free entries, then the contaminant's (pc).
free_parameters <- function(model) {
  if (is_formula_model(model)) return(formula_free_parameters(model))
  spec <- model_spec_of(model)
  c(design_free_parameters(spec), free_pc_entries(spec))
}

# pc's free entries follow the design's free parameters in a vector of free
# parameters: of n values, the design's are the first n - n_pc and pc's the
# last n_pc.
design_positions <- function(n, n_pc) seq_len(n - n_pc)
pc_positions <- function(n, n_pc) n - n_pc + seq_len(n_pc)

# The design's free entries alone: neither constants nor derived.
design_free_parameters <- function(spec) {
  entries <- spec@parameter_x_condition_names
  entries[!(entries %in% c(names(spec@constants), names(derived_of(spec))))]
}

# The parameter that an entry belongs to: the entry name up to its first dot.
entry_parameter <- function(entries) sub("[.].*$", "", entries)

# A cell name is the condition label, ".", the response name: both cut at
# the last dot, as the compiled parse_cell_name cuts them (a name ending in
# a dot has an empty response). A name without a dot stands for both.
split_cell_names <- function(cells) {
  dot <- regexpr("[.][^.]*$", cells)
  cut <- dot > 0
  list(condition = ifelse(cut, substr(cells, 1L, dot - 1L), cells),
       response = ifelse(cut, substring(cells, dot + 1L), cells))
}

# Conditions and responses of a model's cells, in the order of cell_names.
model_cells <- function(spec) {
  parts <- split_cell_names(spec@cell_names)
  list(condition = parts$condition, response = parts$response, conditions = unique(parts$condition),
       responses = spec@accumulators)
}

# The entry (a position among parameter_x_condition_names) that gives each
# cell's accumulators each parameter: an integer array [cell, parameter,
# accumulator], accumulators in the model's order.
cell_entries <- function(model) .design_tables(model)

# The cells (a logical vector over them) whose responding accumulator takes
# the entry, responder[c] being the position of cell c's responding
# accumulator: the trials that bound a t0 entry from above.
responder_cells <- function(facts, responder, entry) {
  column <- match(entry, facts$spec@parameter_x_condition_names)
  n_rows <- dim(facts$entries)[2]
  cell <- rep(seq_along(responder), each = n_rows)
  taken <- facts$entries[cbind(cell, rep(seq_len(n_rows), length(responder)), responder[cell])]
  as.vector(colSums(matrix(taken == column, n_rows)) > 0)
}

# Everything a fit reads of its model, worked out once: the description
# (model slot), free parameters, cells and (unless the caller adds them
# later, once the model is known to serve the likelihood) the entries of
# every cell.
model_facts <- function(model, entries = TRUE) {
  spec <- model_spec_of(model)
  list(spec = spec, free = free_parameters(spec), cells = model_cells(spec),
       entries = if (entries) cell_entries(model))
}

# The model's contaminant, censoring and truncation terms, and its derived
# entries (empty lists for model objects made before they existed).
data_terms_of <- function(spec) if (methods::.hasSlot(spec, "data_terms")) spec@data_terms else list()
derived_of <- function(spec) if (methods::.hasSlot(spec, "derived")) spec@derived else list()

# The pc entries of a model that are free parameters, in order.
free_pc_entries <- function(spec) {
  terms <- data_terms_of(spec)
  setdiff(terms$pc_entries, names(terms$pc_constants))
}

# True when the model adds contaminant, censoring or truncation terms to
# the race.
has_data_terms <- function(model) {
  terms <- data_terms_of(model_spec_of(model))
  !is.null(terms$pc_entries) || !is.null(terms$censor) || !is.null(terms$truncate)
}

st0_entries <- function(model) {
  entries <- model_spec_of(model)@parameter_x_condition_names
  entries[entry_parameter(entries) == "st0"]
}

# Every st0 entry a constant 0: the fits whose searches cost least.
has_no_st0 <- function(model) {
  st0 <- st0_entries(model)
  constants <- model_spec_of(model)@constants
  length(st0) > 0 && all(st0 %in% names(constants)) && all(constants[st0] == 0)
}

# True when the likelihood has its exact gradient whatever the free
# parameters are: always, except that censored and truncated trials take it
# only where every cell's accumulators share their st0 entry (or st0 is a
# constant 0 throughout).
has_exact_gradient <- function(model) {
  terms <- data_terms_of(model_spec_of(model))
  if ((is.null(terms$censor) && is.null(terms$truncate)) || has_no_st0(model)) return(TRUE)
  entries <- cell_entries(model)
  if (is.null(entries) || !("st0" %in% dimnames(entries)[[2]])) return(TRUE)
  all(apply(entries[, "st0", , drop = FALSE], 1, function(e) all(e == e[1])))
}
