# The model's conditions as the standard LBA family (dLBA, pLBA, qLBA, rLBA)
# takes them: each condition's parameter matrix by the compiled fill, turned
# into the family's arguments.

# The parameter matrix of every condition for a vector of free parameters
# (named or in the order of free_parameters), accumulators in the model's
# order; a list named by the condition labels.
condition_matrices <- function(model, parameters)
  .condition_matrices(model, complete_parameters(model, order_parameters(model, parameters)))

# The family's arguments for one condition's matrix: A, b and t0 one per
# accumulator (lists), the drift's mean and sd per accumulator (vectors), one
# st0 per trial. The standard model draws one non-decision time per trial,
# so st0 must be the same for every accumulator, and the family truncates
# all drifts or none.
family_arguments <- function(P, is_positive_drift) {
  if (length(unique(P["st0", ])) != 1)
    stop("the standard LBA draws one non-decision time per trial: st0 must be the same for every accumulator; ",
         "it is ", paste(format(P["st0", ]), collapse = ", "), call. = FALSE)
  if (length(unique(is_positive_drift)) != 1)
    stop("the standard LBA truncates the drifts of all accumulators or of none; is_positive_drift is ",
         paste(is_positive_drift, collapse = ", "), call. = FALSE)
  list(A = as.list(unname(P["A", ])), b = as.list(unname(P["b", ])), t0 = as.list(unname(P["t0", ])),
       mean_v = unname(P["mean_v", ]), sd_v = unname(P["sd_v", ]), st0 = P[["st0", 1]],
       args.dist = list(posdrift = is_positive_drift[[1]]))
}

# The model's conditions as a data frame of factor columns, one row per
# condition label, in the order of the cells.
condition_levels <- function(spec, labels) {
  conditions <- condition_grid(spec@factors)
  rows <- conditions$grid[match(labels, conditions$labels), , drop = FALSE]
  for (f in names(spec@factors)) rows[[f]] <- factor(rows[[f]], levels = spec@factors[[f]])
  rownames(rows) <- NULL
  rows
}

# R's convention for simulate methods: with a seed, set.seed(seed) and put
# the generator back afterwards (the caller runs restore() on exit); the
# "seed" attribute of the result is the seed with the generator's kind, or
# the generator's state before the draws.
simulation_seed <- function(seed) {
  check_seed(seed)
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  saved <- get(".Random.seed", envir = globalenv())
  if (is.null(seed)) return(list(attribute = saved, restore = function() NULL))
  set.seed(seed)
  list(attribute = structure(seed, kind = as.list(RNGkind())),
       restore = function() assign(".Random.seed", saved, envir = globalenv()))
}

# Trials of the standard model: `counts` trials of each condition (a vector
# named by condition labels) for each of `sets` data sets, drawn with one rLBA
# call per condition. Returns a list of `sets` data frames with the factor
# columns of the model (or a column Condition), R (response labels as a
# factor, or 0-based positions) and RT; the conditions in the model's order.
simulate_conditions <- function(model, parameters, counts, sets = 1, condition_columns = names(model@model@factors),
                                numeric_responses = FALSE, contaminant_range = NULL) {
  spec <- model@model
  matrices <- condition_matrices(model, parameters)
  responses <- spec@accumulators
  labels <- names(matrices)
  counts <- as.numeric(counts[labels])
  if (sum(counts) * sets > .Machine$integer.max)
    stop("nsim = ", sets, " data sets of ", sum(counts), " trials are more trials than R can index", call. = FALSE)
  arguments <- lapply(labels, function(label) family_arguments(matrices[[label]], model@is_positive_drift))
  draws <- lapply(seq_along(labels), function(k) do.call(rLBA, c(list(n = counts[k] * sets), arguments[[k]])))
  pc <- condition_pc(spec, order_parameters(model, parameters))[labels]
  check_pc_values(spec, pc)
  contaminant_range <- guess_range(spec, pc, contaminant_range)
  draws <- with_data_terms(spec, draws, pc, contaminant_range)
  # Truncated conditions are topped up to their counts, condition by
  # condition, after every condition's first draws.
  if (!is.null(data_terms_of(spec)$truncate))
    draws <- lapply(seq_along(labels), function(k)
      fill_window(spec, draws[[k]], k, counts[k] * sets, arguments[[k]], pc[[k]], contaminant_range))

  # The columns shared by every data set: its conditions.
  condition <- rep(labels, counts)
  fixed <- if (identical(condition_columns, "Condition")) list(Condition = condition)
           else as.list(condition_levels(spec, condition))
  n <- length(condition)
  lapply(seq_len(sets), function(i) {
    # Data set i takes the i-th block of every condition's draws.
    rows <- lapply(seq_along(labels), function(k) (i - 1) * counts[k] + seq_len(counts[k]))
    response <- unlist(Map(function(d, r) d$response[r], draws, rows), use.names = FALSE)
    rt <- unlist(Map(function(d, r) d$rt[r], draws, rows), use.names = FALSE)
    R <- if (numeric_responses) as.integer(response) - 1L else factor(responses[response], levels = responses)
    structure(c(fixed, list(R = R, RT = rt)), class = "data.frame", row.names = .set_row_names(n))
  })
}
