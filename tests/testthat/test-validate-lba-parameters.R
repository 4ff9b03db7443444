# validate_lba_parameters: every cell of the model filled from the vector and
# checked by the engine; the first failing cell is reported.

test_that("a valid vector gives TRUE silently, whatever debug says, after drawing for every cell", {
  for (debug in c(FALSE, TRUE)) {
    set.seed(11)
    expect_silent(ok <- validate_lba_parameters(worked_model(), worked_parameters, debug))
    expect_true(ok)
    # Two uniforms for the engine, then one per accumulator and cell.
    expect_identical(runif(1), {set.seed(11); runif(2 + 2 * 2); runif(1)})
  }
  expect_true(validate_lba_parameters(two_by_two(), two_by_two_parameters))
})

test_that("the worked design's cells are filled by slot: node 1 first for lba, model order for fastdm", {
  # t0 < 0 fails the check after A, b, mean_v, sd_v and st0 have passed, so
  # the table shows the cell's filled matrix (b = A + B).
  p <- replace(worked_parameters, "t0", -0.2)
  node_1_first <- par_matrix(A = 0.5, b = 1.5, mean_v = c(1.5, 3.0), sd_v = 1, st0 = 0, t0 = -0.2)
  model_order <- par_matrix(A = 0.5, b = 1.5, mean_v = c(3.0, 1.5), sd_v = 1, st0 = 0, t0 = -0.2)
  cases <- list(
    list(type = "lba", cells = c("s1.r2", "s1.r1"), P = node_1_first),
    list(type = "lba", cells = c("s1.r1", "s1.r2"), P = model_order),
    list(type = "fastdm", cells = c("s1.r2", "s1.r1"), P = model_order))
  for (case in cases) {
    set.seed(4)
    out <- capture.output(ok <- validate_lba_parameters(worked_model(case$type, case$cells), p))
    expect_false(ok)
    set.seed(4)
    runif(2)
    expect_identical(out, c(paste0("Invalid LBA parameters at the condition, ", case$cells[1], ": "),
                            ref_parameter_table(case$P, c(TRUE, TRUE), ref_t0_sampled(case$P, FALSE))))
    # Nothing was drawn for the second cell.
    expect_identical(runif(1), {set.seed(4); runif(2 + 2); runif(1)})
  }
})

test_that("the first failing cell is reported and the later ones are not validated", {
  # B.r2 is the threshold distance of accumulator r2 in every cell, so a
  # negative one breaks them all: only the first, s1.r1, is reported.
  m <- two_by_two()
  p <- replace(two_by_two_parameters, "B.r2", -0.7)  # b = A + B = -0.1
  set.seed(9)
  out <- capture.output(ok <- validate_lba_parameters(m, p))
  expect_false(ok)
  expect_identical(out[1], "Invalid LBA parameters at the condition, s1.r1: ")
  expect_identical(runif(1), {set.seed(9); runif(2 + 2); runif(1)})

  # Cells of every response are validated: a hand-made design whose only
  # invalid entry is used in its third cell, by a response other than node 1.
  entries <- c("A", "B", "mean_v", "sd_v", "st0", "t0.a", "t0.b")
  cells <- c("s1.r1", "s2.r1", "s2.r2", "s1.r2")
  mb <- array(FALSE, dim = c(4, 7, 2))
  mb[, 1:5, ] <- TRUE
  mb[, 6, ] <- TRUE
  mb[3, 6, ] <- FALSE
  mb[3, 7, ] <- TRUE
  spec <- new("rt_model_spec",
              parameter_map = list(A = "1", B = "1", mean_v = "1", sd_v = "1", st0 = "1", t0 = "1"),
              accumulators = c("r1", "r2"), factors = list(S = c("s1", "s2")),
              match_map = setNames(list(), character()), constants = c(sd_v = 1, st0 = 0), type = "lba",
              model_boolean = mb, cell_names = cells, parameter_x_condition_names = entries)
  m <- new("rt_model", model = spec, is_positive_drift = c(TRUE, FALSE))
  p <- c(A = 0.5, B = 0.5, mean_v = 1, t0.a = 0.2, t0.b = -0.1)
  set.seed(2)
  out <- capture.output(ok <- validate_lba_parameters(m, p))
  expect_false(ok)
  set.seed(2)
  runif(2 + 2 * 2)
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(1, 1), sd_v = 1, st0 = 0, t0 = -0.1)
  # The flags reach the engine in accumulator order.
  expect_identical(out, c("Invalid LBA parameters at the condition, s2.r2: ",
                          ref_parameter_table(P, c(TRUE, FALSE), ref_t0_sampled(P, FALSE))))
})

test_that("debug turns a failing named parameter into the engine's error and shows A above b", {
  p <- replace(worked_parameters, "B", -0.1)  # b = 0.4 < A = 0.5
  out <- capture.output(ok <- validate_lba_parameters(worked_model(), p, debug = TRUE))
  expect_false(ok)
  expect_identical(out[1:2], c("b must be greater than A. b = 0.4, A = 0.5",
                               "Invalid LBA parameters at the condition, s1.r1: "))
  # Without debug the same vector gives the cell message only.
  out <- capture.output(validate_lba_parameters(worked_model(), p))
  expect_identical(out[1], "Invalid LBA parameters at the condition, s1.r1: ")

  expect_error(validate_lba_parameters(worked_model(), replace(worked_parameters, "A", -1), debug = TRUE),
               "invalid parameter A = -1.000000", fixed = TRUE)
  expect_output(expect_false(validate_lba_parameters(worked_model(), replace(worked_parameters, "A", -1))),
                "Invalid LBA parameters at the condition, s1.r1: ", fixed = TRUE)
})

test_that("B = 0 gives b = A, which passes; a negative B fails while A + B is still above 0", {
  expect_true(validate_lba_parameters(worked_model(), replace(worked_parameters, "B", 0)))
  expect_output(expect_false(validate_lba_parameters(worked_model(), replace(worked_parameters, "B", -0.2))),
                "Invalid LBA parameters")
})

test_that("a vector of the wrong length fails before anything is printed or drawn", {
  for (p in list(worked_parameters[-5], c(worked_parameters, 1), numeric())) {
    set.seed(6)
    expect_silent(err <- error_of(validate_lba_parameters(worked_model(), p)))
    expect_identical(conditionMessage(err),
                     sprintf("Invalid parameter vector: Expected length 5, but got %d", length(p)))
    expect_identical(runif(1), {set.seed(6); runif(1)})
  }
})

test_that("a design without cells is not valid, silently", {
  empty <- edit_spec(worked_model(), cell_names = character(), model_boolean = array(FALSE, c(0, 7, 2)))
  expect_silent(expect_false(validate_lba_parameters(empty, worked_parameters)))
})
