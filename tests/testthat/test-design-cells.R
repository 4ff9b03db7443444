# Cell names: the condition and response of a cell, and the node-1 order of
# each cell's accumulators, seen through the routines that use them.

test_that("each cell's accumulators are ordered with its response first, the rest in model order", {
  responses <- c("a", "b", "c", "d")
  m <- build_model(list(S = "s1"), responses,
                   list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                   constants = c(sd_v = 1, st0 = 0))
  p <- c(A = 0.5, B = 1, mean_v.a = 1, mean_v.b = 2, mean_v.c = 3, mean_v.d = 4, t0 = -1)
  drift_slots <- function(first_cell) {
    cells <- c(first_cell, setdiff(m@model@cell_names, first_cell))
    edited <- edit_spec(m, cell_names = cells)
    out <- capture.output(validate_lba_parameters(edited, p))
    expect_identical(out[1], paste0("Invalid LBA parameters at the condition, ", first_cell, ": "))
    as.numeric(substr(out[4:7], 23, 30))
  }
  expect_identical(drift_slots("s1.a"), c(1, 2, 3, 4))
  expect_identical(drift_slots("s1.c"), c(3, 1, 2, 4))
  expect_identical(drift_slots("s1.d"), c(4, 1, 2, 3))
})

test_that("the response is the text after the last dot; the condition may hold dots or be empty", {
  warm_simulation_engine()
  p <- worked_parameters
  conditions <- function(cells) unique(simulate_lba_trials(worked_model(cells = cells), p, 2 * length(cells))$Condition)
  expect_identical(conditions(c("s1..r1", "s1..r2")), "s1.")
  expect_identical(conditions(c("a.b.r1", "a.b.r2")), "a.b")
  expect_identical(conditions(c(".r1", ".r2")), "")
})

test_that("a name ending in a dot is found among the accumulators by its last field but never simulated", {
  warm_simulation_engine()
  m <- worked_model(cells = c("s1.r1", "r1."))
  out <- capture.output(d <- simulate_lba_trials(m, worked_parameters, 4, debug = TRUE))
  expect_identical(d$Condition, rep("s1", 4))
  expect_identical(tail(out, 4), c("Verify if this is node 1...",
                                   "Current and previous conditions: r1, s1",
                                   "Current node is: , which is not the node 1, r1",
                                   ""))
  # Its matrix is that of a cell whose response is r1.
  out <- capture.output(validate_lba_parameters(edit_spec(m, cell_names = c("r1.", "s1.r1")),
                                                replace(worked_parameters, "t0", -1)))
  expect_identical(out[1], "Invalid LBA parameters at the condition, r1.: ")
  expect_identical(substr(out[4:5], 23, 30), c("    3.00", "    1.50"))
})

test_that("a response that names no accumulator, letter case included, fails the design", {
  for (cells in list(c("s1.r1", "s1.R1"), c("s1.r1", "s1.r3"), c("s1.r1", "s1"), c("s1.r1", "")))
    expect_error(validate_lba_parameters(worked_model(cells = cells), worked_parameters),
                 "Error: Response cell not found in accumulators", fixed = TRUE)
  # A fastdm design does not look responses up.
  expect_true(validate_lba_parameters(worked_model("fastdm", cells = c("s1.R1", "")), worked_parameters))
})
