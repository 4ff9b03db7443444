# simulate_lba_trials: the node-1 cell of every condition is filled, loaded
# and raced; trials come back grouped by condition.

# Plain-R reproduction of a call on a warm engine: for each condition in turn,
# its non-decision times, then its trials.
ref_simulation <- function(matrices, pos, n_per_condition, inverse = FALSE) {
  parts <- lapply(names(matrices), function(condition) {
    P <- matrices[[condition]]
    t0s <- ref_t0_sampled(P, default_engine = FALSE)
    trials <- if (inverse) ref_race_inverse(P, pos, t0s, c(0, 10, 0.01), n_per_condition)
              else ref_race(P, pos, t0s, n_per_condition)
    trials$Condition <- rep(condition, n_per_condition)
    trials
  })
  do.call(rbind, parts)
}

test_that("a builder-made 2 x 2 design reproduces plain R draw for draw, by racing and by inverse transform", {
  warm_simulation_engine()
  m <- two_by_two()
  p <- two_by_two_parameters
  for (inverse in c(FALSE, TRUE)) {
    set.seed(2024)
    got <- simulate_lba_trials(m, p, 30, use_inverse_method = inverse)
    after <- runif(1)
    set.seed(2024)
    expect_identical(got, ref_simulation(two_by_two_matrices(), c(TRUE, TRUE), 15, inverse))
    expect_identical(after, runif(1))
  }
  # Accumulators with an untruncated drift race with plain normal drifts.
  set.seed(5)
  got <- simulate_lba_trials(two_by_two(is_positive_drift = c(FALSE, TRUE)), p, 40)
  set.seed(5)
  expect_identical(got, ref_simulation(two_by_two_matrices(), c(FALSE, TRUE), 20))
})

test_that("a hand-made model with its cells in another order simulates its node-1 cells in list order", {
  warm_simulation_engine()
  # Two conditions, cells listed response r2 first: s2.r2, s2.r1, s1.r2, s1.r1.
  entries <- c("A", "B", "mean_v.s1", "mean_v.s2", "sd_v", "st0", "t0")
  cells <- c("s2.r2", "s2.r1", "s1.r2", "s1.r1")
  mb <- array(FALSE, dim = c(4, 7, 2))
  mb[, c(1, 2, 5, 6, 7), ] <- TRUE
  mb[cells %in% c("s1.r1", "s1.r2"), 3, ] <- TRUE
  mb[cells %in% c("s2.r1", "s2.r2"), 4, ] <- TRUE
  spec <- new("rt_model_spec",
              parameter_map = list(A = "1", B = "1", mean_v = "S", sd_v = "1", st0 = "1", t0 = "1"),
              accumulators = c("r1", "r2"), factors = list(S = c("s1", "s2")),
              match_map = setNames(list(), character()), constants = c(sd_v = 1, st0 = 0), type = "lba",
              model_boolean = mb, cell_names = cells, parameter_x_condition_names = entries)
  m <- new("rt_model", model = spec, is_positive_drift = c(TRUE, TRUE))
  p <- c(A = 0.4, B = 0.8, mean_v.s1 = 1.7, mean_v.s2 = 2.9, t0 = 0.15)
  matrices <- list(s2 = par_matrix(A = 0.4, b = 0.4 + 0.8, mean_v = 2.9, t0 = 0.15, sd_v = c(1, 1)),
                   s1 = par_matrix(A = 0.4, b = 0.4 + 0.8, mean_v = 1.7, t0 = 0.15, sd_v = c(1, 1)))
  for (inverse in c(FALSE, TRUE)) {
    set.seed(77)
    got <- simulate_lba_trials(m, p, 21, use_inverse_method = inverse)
    set.seed(77)
    expect_identical(got, ref_simulation(matrices, c(TRUE, TRUE), 10, inverse))
  }
})

test_that("the first call in a fresh process draws the engine's two uniforms before the cells' draws", {
  skip_on_cran()
  rscript <- file.path(R.home("bin"), "Rscript")
  skip_if_not(file.exists(rscript))
  skip_if(length(find.package("Tevrane", lib.loc = .libPaths(), quiet = TRUE)) == 0, "Tevrane is not installed")
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  for (inverse in c(FALSE, TRUE)) {
    script <- tempfile(fileext = ".R")
    result <- tempfile(fileext = ".rds")
    writeLines(c(
      "suppressPackageStartupMessages(library(Tevrane))",
      sprintf("p <- %s; inverse <- %s", deparse1(two_by_two_parameters), inverse),
      "m <- build_model(factors = list(S = c('s1', 's2')), responses = c('r1', 'r2'),",
      "  parameter_map = list(A = '1', B = 'R', mean_v = 'M', sd_v = '1', st0 = '1', t0 = '1'),",
      "  match_map = list(M = list(s1 = 'r1', s2 = 'r2')), constants = c(sd_v = 1))",
      "set.seed(31); first <- simulate_lba_trials(m, p, 12, inverse); after_first <- runif(1)",
      "set.seed(31); second <- simulate_lba_trials(m, p, 12, inverse)",
      sprintf("saveRDS(list(first, after_first, second), %s)", deparse(result))
    ), script)
    status <- system2(rscript, c("--vanilla", shQuote(script)), env = paste0("R_LIBS=", shQuote(libs)),
                      stdout = FALSE, stderr = FALSE)
    expect_identical(status, 0L)
    got <- readRDS(result)
    unlink(c(script, result))

    set.seed(31)
    runif(2)
    expect_identical(got[[1]], ref_simulation(two_by_two_matrices(), c(TRUE, TRUE), 6, inverse))
    expect_identical(got[[2]], runif(1))
    set.seed(31)
    expect_identical(got[[3]], ref_simulation(two_by_two_matrices(), c(TRUE, TRUE), 6, inverse))
  }
})

test_that("n is shared out over the conditions with the remainder dropped", {
  warm_simulation_engine()
  m <- two_by_two()
  p <- two_by_two_parameters
  d <- simulate_lba_trials(m, p, 101)
  expect_identical(nrow(d), 100L)
  expect_identical(d$Condition, rep(c("s1", "s2"), each = 50))
  expect_true(all(d$R %in% c(0, 1)))
  expect_type(d$R, "double")

  empty <- simulate_lba_trials(m, p, 1)
  expect_identical(names(empty), c("RT", "R", "Condition"))
  expect_identical(nrow(empty), 0L)
  expect_type(empty$RT, "double")
  expect_type(empty$R, "double")
  expect_type(empty$Condition, "character")
  # The node-1 cells are still loaded and checked.
  expect_output(expect_error(simulate_lba_trials(m, replace(p, "A", -1), 1), "Invalid paraemters", fixed = TRUE),
                "simulate_lba_trials", fixed = TRUE)
})

test_that("an invalid node-1 cell prints its table under the routine's name and fails", {
  warm_simulation_engine()
  bad <- replace(worked_parameters, "B", -0.1)  # b = 0.4 < A = 0.5
  set.seed(3)
  out <- capture.output(err <- error_of(simulate_lba_trials(worked_model(), bad, 10)))
  expect_identical(conditionMessage(err), "Invalid paraemters")
  set.seed(3)
  P <- par_matrix(A = 0.5, b = 0.4, mean_v = c(3, 1.5), sd_v = 1, st0 = 0, t0 = 0.2)
  expect_identical(out, ref_parameter_table(P, c(TRUE, TRUE), ref_t0_sampled(P, FALSE),
                                            title = "simulate_lba_trials"))
})

test_that("debug shows node 1, each simulated cell with its table, and why other cells are skipped", {
  warm_simulation_engine()
  m <- worked_model(cells = c("s1.r1", "s1.r2", "s1.r1"))
  set.seed(8)
  out <- capture.output(invisible(simulate_lba_trials(m, worked_parameters, 0, debug = TRUE)))
  set.seed(8)
  P <- par_matrix(A = 0.5, b = 1.5, mean_v = c(3, 1.5), sd_v = 1, st0 = 0, t0 = 0.2)
  expect_identical(out, c(
    "Node 1 = r1",
    "LBA model implements node 1 (current condition = s1.r1) to simulate all 2 possible responses",
    ref_parameter_table(P, c(TRUE, TRUE), ref_t0_sampled(P, FALSE)),
    "Verify if this is node 1...",
    "Current and previous conditions: s1, s1",
    "Current node is: r2, which is not the node 1, r1",
    "",
    "Verify if this condition has done before:",
    "Current and previous conditions:s1, s1",
    ""))
  expect_silent(simulate_lba_trials(m, worked_parameters, 4))
})

test_that("which cells are simulated follows the cell list and the last condition simulated", {
  warm_simulation_engine()
  p <- worked_parameters
  conditions_of <- function(cells, n = 2 * length(cells))
    unique(rle(simulate_lba_trials(worked_model(cells = cells), p, n)$Condition)$values)
  # A repeat right after itself is simulated once, a later repeat again.
  d <- simulate_lba_trials(worked_model(cells = c("a.r1", "a.r1", "b.r1", "a.r1")), p, 12)
  expect_identical(rle(d$Condition)$values, c("a", "b", "a"))
  expect_identical(rle(d$Condition)$lengths, c(6L, 6L, 6L))
  # Conditions may hold dots: the response is what follows the last one.
  expect_identical(conditions_of(c("x.y.r2", "x.y.r1")), "x.y")
  # No node-1 cell: nothing is drawn and no trial returned.
  set.seed(1)
  expect_identical(nrow(simulate_lba_trials(worked_model(cells = c("s1.r2", "s2.r2")), p, 10)), 0L)
  expect_identical(runif(1), {set.seed(1); runif(1)})
  # An empty condition label is kept as an empty string. It is simulated as
  # the first cell, or after another condition, but not while the last
  # condition simulated is still the empty starting value.
  expect_identical(conditions_of(c(".r1", ".r2")), "")
  expect_identical(conditions_of(c("s1.r1", ".r1")), c("s1", ""))
  expect_identical(nrow(simulate_lba_trials(worked_model(cells = c("s1.r2", ".r1")), p, 4)), 0L)
})

test_that("a cell name without a dot warns and is not simulated", {
  warm_simulation_engine()
  expect_warning(d <- simulate_lba_trials(worked_model(cells = c("r1", "s1.r1")), worked_parameters, 4),
                 "Irregular cell name (no dot found): r1", fixed = TRUE)
  expect_identical(unique(d$Condition), "s1")
  # A percent sign in the name is printed as it is (a fastdm design does not
  # look the name up among the accumulators).
  expect_warning(simulate_lba_trials(worked_model("fastdm", cells = c("s1.r1", "100%d")), worked_parameters, 4),
                 "Irregular cell name (no dot found): 100%d", fixed = TRUE)
  # With warnings turned into errors the call fails cleanly.
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(simulate_lba_trials(worked_model(cells = c("r1", "s1.r1")), worked_parameters, 4),
               "Irregular cell name (no dot found): r1", fixed = TRUE)
})

test_that("the inverse method always works on the grid from 0 to 10 in steps of 0.01", {
  warm_simulation_engine()
  # A far threshold makes many races last longer than 10 s; read off the
  # grid, no response time passes t0 + 10.
  p <- replace(worked_parameters, "B", 20)
  set.seed(12)
  raced <- simulate_lba_trials(worked_model(), p, 400)
  inverse <- simulate_lba_trials(worked_model(), p, 400, use_inverse_method = TRUE)
  expect_gt(max(raced$RT), 10.2)
  expect_lte(max(inverse$RT), 10.2)
  expect_gte(min(inverse$RT), 0.2)
})
