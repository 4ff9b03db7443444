# Participants as the Stan program's likelihood reads them: each one's
# prepared trials registered once with the compiled side, which then gives
# the log-likelihood and its gradient at a free-parameter vector through one
# C function (Tevrane_participant_log_likelihood, registered with
# R_RegisterCCallable) without calling R.

# What sampler = "nuts" cannot take, with the reason, or NULL. Derived
# entries are R formulas, evaluated (and differentiated) in R on every call;
# censored or truncated trials in cells whose accumulators differ in st0
# have no exact gradient.
nuts_refusal <- function(model) {
  derived <- derived_of(model_spec_of(model))
  if (length(derived))
    return(paste0("its derived entries (", paste(names(derived), collapse = ", "), ") are R formulas, which ",
                  "would be evaluated in R at every gradient"))
  if (!has_exact_gradient(model))
    return(paste0("its censored or truncated trials have no exact gradient where the accumulators of a cell ",
                  "differ in st0"))
  NULL
}

check_nuts_model <- function(model) {
  reason <- nuts_refusal(model)
  if (!is.null(reason)) stop("sampler = \"nuts\" cannot sample this model: ", reason, "; use sampler = \"pmwg\"",
                             call. = FALSE)
}

# Where each cell's pc comes from, for the compiled side: the free parameter
# (counted from 0) that is its pc entry, or -1 and the entry's constant
# (NA, an invalid pc, for an entry neither free nor constant).
pc_sources <- function(spec, trials) {
  if (is.null(trials$pc_of_cell)) return(list(parameter = integer(), constant = double()))
  terms <- data_terms_of(spec)
  entry <- terms$pc_entries[trials$pc_of_cell]
  parameter <- match(entry, free_parameters(spec)) - 1L
  constant <- unname(as.double(terms$pc_constants[entry]))
  list(parameter = ifelse(is.na(parameter), -1L, parameter), constant = ifelse(is.na(parameter), constant, 0))
}

# One participant registered from its prepared trials: a handle whose
# attribute "id" is the participant's number in the Stan program's data.
# The participant stays registered while the handle is kept.
nuts_participant <- function(model, trials, min_density) {
  if (is.null(.likelihood_model(model))) stop("the model cannot serve the likelihood", call. = FALSE)
  distinct <- trials$distinct
  pc <- pc_sources(model_spec_of(model), trials)
  .register_participant(model, distinct$cell_start, distinct$rt, distinct$weight, min_density, trials$terms,
                        pc$parameter, pc$constant)
}
