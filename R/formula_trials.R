# Trials prepared for a formula model: each trial's covariate row (its
# condition with its covariates' values; trials that share one share their
# parameters), the design matrix of every parameter over the distinct rows
# and accumulators, and the formula cells, one per covariate row and
# response, that the compiled likelihood evaluates as it evaluates cells.

prepare_formula_trials <- function(model, data) {
  base_model <- factor_model_of(model)
  spec <- base_model@model
  cells <- model_cells(spec)
  base <- prepare_model_trials(base_model, data, cells)
  if (!base$n_rows) stop("the data hold no trials", call. = FALSE)
  f <- model@formula
  covariates <- covariate_values(data, f$covariates)

  # Covariate rows over every trial, also the censored ones without a
  # response, whose probabilities are summed per row.
  condition <- trial_conditions(data, trial_condition_columns(data, names(spec@factors)), spec@factors,
                                cells$conditions)
  key <- do.call(paste, c(list(condition), lapply(covariates, sprintf, fmt = "%a")))
  first <- which(!duplicated(key))
  row_of_trial <- match(key, key[first])
  n_covariate_rows <- length(first)
  row <- row_of_trial[base$rows]

  responses <- cells$responses
  n_responses <- length(responses)
  grid <- condition_grid(spec@factors)
  levels <- grid$grid[match(cells$conditions, grid$labels)[condition[first]], , drop = FALSE]
  frame <- covariate_frame(levels[rep(seq_len(n_covariate_rows), each = n_responses), , drop = FALSE],
                           rep(seq_len(n_responses), n_covariate_rows), spec@factors, responses, spec@match_map$M,
                           lapply(covariates, function(x) x[rep(first, each = n_responses)]))
  x <- lapply(f$parameters, function(p) design_matrix(p, frame, f$fixed, first[rep(seq_len(n_covariate_rows),
                                                                                      each = n_responses)], covariates))

  # The formula cells, ordered by covariate row and response: the pairs with
  # trials, or every pair where the terms sum over a row's responses
  # (truncation windows, censored trials without a response).
  pair <- (row - 1L) * n_responses + base$response
  every <- !is.null(base$terms$truncate) || !is.null(base$no_response)
  pairs <- if (every) seq_len(n_covariate_rows * n_responses) else sort(unique(pair))
  cell_row <- (pairs - 1L) %/% n_responses + 1L
  cell_response <- (pairs - 1L) %% n_responses + 1L
  cell_base <- trial_cells(condition[first][cell_row], cell_response, cells)
  cell <- match(pair, pairs)
  n_cells <- length(pairs)

  offsets <- cumsum(c(0L, vapply(x[formula_rows], ncol, integer(1))))
  formula_cells <- list(cell_base = cell_base - 1L, cell_row = cell_row - 1L, n_covariate_rows = n_covariate_rows,
                        x = unname(x[formula_rows]), offset = as.integer(offsets[seq_along(formula_rows)]),
                        link = vapply(f$parameters[formula_rows], `[[`, "", "link", USE.NAMES = FALSE),
                        by_accumulator = vapply(x[formula_rows], varies_by_accumulator_only, NA, n_responses,
                                                USE.NAMES = FALSE))
  no_response <- if (!is.null(base$no_response))
    no_response_counts(data$RT, row_of_trial, !is.na(data$R), n_covariate_rows)
  structure(list(cell = cell, rt = base$rt, response = base$response, row = row, rows = base$rows,
                 n_rows = base$n_rows, covariate_row = first, n_covariate_rows = n_covariate_rows,
                 data_row = row_of_trial, row_condition = condition[first],
                 distinct = collapse_trials(cell, base$rt, n_cells), formula_cells = formula_cells,
                 pc_x = if (!is.null(x$pc)) x$pc[seq(1, nrow(x$pc), by = n_responses), , drop = FALSE],
                 pc_cell_row = cell_row,
                 terms = formula_cell_terms(base$terms, cell_base, cell_row, no_response),
                 base_model = base_model, compiled_model = base$compiled_model,
                 coefficients = f$coefficients, formula = formula_signature(model)),
            class = "lba_formula_trials")
}

# Whether a design matrix (rows covariate row by accumulator) repeats the
# rows of its first covariate row: the parameter then varies with the
# accumulator alone, and the likelihood works its values out once.
varies_by_accumulator_only <- function(x, n_accumulators) {
  first <- rep_len(seq_len(n_accumulators), nrow(x))
  all(x == x[first, , drop = FALSE])
}

# The covariates' columns, checked: present, numeric, finite.
covariate_values <- function(data, covariates) {
  values <- lapply(setNames(covariates, covariates), function(name) {
    if (!(name %in% names(data))) stop("data lacks the covariate ", name, call. = FALSE)
    x <- data[[name]]
    if (!is.numeric(x)) stop("covariate ", name, " must be numeric; data$", name, " is ", class(x)[1], call. = FALSE)
    bad <- which(!is.finite(x))
    if (length(bad)) stop("covariate ", name, " must be a finite number in every trial; data$", name, " is ",
                          if (anyNA(x[bad])) "missing" else "not finite", " in ", describe_rows(bad), call. = FALSE)
    as.double(x)
  })
  values
}

# What trials prepared for a formula model depend on: each parameter's terms,
# link and coefficients, the covariates and the fixed coefficients.
formula_signature <- function(model) {
  f <- model@formula
  list(parameters = lapply(f$parameters, function(p) list(paste(deparse(p$terms), collapse = ""), p$link,
                                                           p$coefficients)),
       covariates = f$covariates, fixed = f$fixed)
}

# A parameter's design matrix over the covariate rows and accumulators,
# refused where a coefficient the data cannot tell apart is free: a column
# of zeros, or one that the other columns give (collinear); and where a
# column is not finite (trial: the data row of each design row).
design_matrix <- function(parameter, frame, fixed, trial, covariates) {
  # A transform outside its domain (log of 0) is kept (na.pass), to be
  # reported below by trial, not dropped.
  x <- suppressWarnings(stats::model.matrix(parameter$terms, stats::model.frame(parameter$terms, frame,
                                                                                na.action = stats::na.pass)))
  names <- parameter$coefficients
  attributes(x) <- list(dim = dim(x))
  bad <- which(!is.finite(x), arr.ind = TRUE)
  if (nrow(bad)) {
    rows <- sort(unique(trial[bad[bad[, 2] == bad[1, 2], 1]]))
    values <- vapply(names(covariates), function(v)
      paste0(v, " = ", paste(format(covariates[[v]][utils::head(rows, 5)], trim = TRUE), collapse = ", ")), "")
    stop("coefficient ", names[bad[1, 2]], ": its column of the design matrix is not finite for the trials of ",
         describe_rows(rows), if (length(values)) paste0(" (", paste(values, collapse = "; "), ")"), call. = FALSE)
  }
  free <- which(!(names %in% names(fixed)))
  zero <- free[colSums(x[, free, drop = FALSE] != 0) == 0]
  if (length(zero)) stop("coefficient ", names[zero[1]], " is not estimable from these data: its column of the ",
                         "design matrix is all zero (no trial has that level or value)", call. = FALSE)
  decomposition <- qr(x[, free, drop = FALSE])
  if (decomposition$rank < length(free)) {
    aliased <- free[decomposition$pivot[seq(decomposition$rank + 1, length(free))]]
    stop("coefficient ", names[aliased[1]], " is not estimable from these data: its column of the design matrix ",
         "is collinear with the others", call. = FALSE)
  }
  x
}

# The data terms per formula cell: each cell's windows from its cell of the
# model, each covariate row a condition of its own (its window and its
# censored trials without a response belong to its parameters).
formula_cell_terms <- function(terms, cell_base, cell_row, no_response) {
  if (is.null(terms)) return(NULL)
  n_base <- length(terms$cell_condition)
  per_cell <- function(bounds) if (!is.null(bounds)) c(bounds[cell_base], bounds[n_base + cell_base])
  list(contaminant_range = terms$contaminant_range, censor = per_cell(terms$censor),
       truncate = per_cell(terms$truncate), cell_condition = cell_row - 1L,
       no_response = if (!is.null(terms$no_response) && !is.null(no_response)) as.double(no_response))
}
