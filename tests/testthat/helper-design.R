# Model objects shared by the design tests.

# The small design written out by hand: accumulators r1 and r2, one condition
# s1, parameters A, B, mean_v, sd_v, st0, t0, where r1 takes its drift from
# mean_v.1 and r2 from mean_v.2, and sd_v = 1, st0 = 0 are constants. Free
# parameters: A, B, mean_v.1, mean_v.2, t0. `cells` may list the two cells in
# any order (or other cells of the same form).
worked_model <- function(type = "lba", cells = c("s1.r1", "s1.r2"), is_positive_drift = c(TRUE, TRUE)) {
  entries <- c("A", "B", "mean_v.1", "mean_v.2", "sd_v", "st0", "t0")
  mb <- array(FALSE, dim = c(length(cells), length(entries), 2))
  mb[, c(1, 2, 5, 6, 7), ] <- TRUE
  mb[, 3, 1] <- TRUE
  mb[, 4, 2] <- TRUE
  spec <- new("rt_model_spec",
              parameter_map = list(t0 = "1", A = "1", st0 = "1", B = "1", sd_v = "1", mean_v = "R"),
              accumulators = c("r1", "r2"),
              factors = list(S = "s1"),
              match_map = setNames(list(), character()),
              constants = c(st0 = 0, sd_v = 1),
              type = type,
              model_boolean = mb,
              cell_names = cells,
              parameter_x_condition_names = entries)
  new("rt_model", model = spec, is_positive_drift = is_positive_drift)
}
worked_parameters <- c(A = 0.5, B = 1.0, mean_v.1 = 3.0, mean_v.2 = 1.5, t0 = 0.2)

# Sets or removes (NULL) slots of the model description without validity
# checks, as a hand-edited object would have them.
edit_spec <- function(model, ...) {
  spec <- model@model
  edits <- list(...)
  for (slot in names(edits)) attr(spec, slot) <- edits[[slot]]
  model@model <- spec
  model
}

# A builder-made 2 x 2 design: stimulus S (s1, s2) by response (r1, r2), the
# drift rate by match, the threshold distance by response.
two_by_two <- function(is_positive_drift = TRUE) {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")),
              constants = c(sd_v = 1), is_positive_drift = is_positive_drift)
}
two_by_two_parameters <- c(A = 0.6, B.r1 = 0.5, B.r2 = 0.7, mean_v.true = 2.2, mean_v.false = 0.9,
                           st0 = 0.1, t0 = 0.25)
# The node-1 cell's matrix of each condition, written out: the accumulators in
# their order, b = A + B.
two_by_two_matrices <- function() list(
  s1 = par_matrix(A = 0.6, b = 0.6 + c(0.5, 0.7), mean_v = c(2.2, 0.9), sd_v = 1, st0 = 0.1, t0 = 0.25),
  s2 = par_matrix(A = 0.6, b = 0.6 + c(0.5, 0.7), mean_v = c(0.9, 2.2), sd_v = 1, st0 = 0.1, t0 = 0.25))

# Builds the engine of simulate_lba_trials if this process has not yet, so
# that later calls draw only for their cells.
warm_simulation_engine <- function() {
  invisible(simulate_lba_trials(worked_model(), worked_parameters, 0))
}
