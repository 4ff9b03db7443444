# Reading the model object: slot by slot, with the conversions' messages, and
# the relations between the slots refused before the design indexes by them.

# Message of validation (or of simulation when `simulate`) on an edited model.
message_of <- function(model, parameters = worked_parameters, simulate = FALSE) {
  err <- error_of(if (simulate) simulate_lba_trials(model, parameters, 10)
                  else validate_lba_parameters(model, parameters))
  if (is.null(err)) "no error" else conditionMessage(err)
}

test_that("malformed slots fail with the conversions' messages, in reading order", {
  m <- worked_model()
  unnamed_list <- list()
  cases <- list(
    list(edit = function(m) { attr(m, "model") <- list(); m }, message = "Not an S4 object."),
    list(edit = function(m) { attr(m, "model") <- NULL; m }, message = "No such slot: model."),
    list(edit = function(m) edit_spec(m, parameter_map = NULL), message = "No such slot: parameter_map."),
    list(edit = function(m) edit_spec(m, match_map = NULL), message = "No such slot: match_map."),
    # constants is read before cell_names.
    list(edit = function(m) edit_spec(m, constants = NULL, cell_names = NULL), message = "No such slot: constants."),
    list(edit = function(m) edit_spec(m, factors = unnamed_list),
         message = "Not compatible with STRSXP: [type=NULL]."),
    list(edit = function(m) edit_spec(m, parameter_map = unnamed_list),
         message = "Not compatible with STRSXP: [type=NULL]."),
    list(edit = function(m) edit_spec(m, match_map = unnamed_list),
         message = "Not compatible with STRSXP: [type=NULL]."),
    list(edit = function(m) edit_spec(m, constants = numeric()),
         message = "Not compatible with STRSXP: [type=NULL]."),
    list(edit = function(m) edit_spec(m, parameter_map = list(A = 1, B = "1")),
         message = "Expecting a string vector: [type=double; required=STRSXP]."),
    list(edit = function(m) edit_spec(m, factors = list(S = NULL)),
         message = "Expecting a string vector: [type=NULL; required=STRSXP]."),
    list(edit = function(m) edit_spec(m, accumulators = list("r1", "r2")),
         message = "Not compatible with STRSXP: [type=list]."),
    list(edit = function(m) edit_spec(m, match_map = list(M = list(s1 = 1))),
         message = "Expecting a single string value: [type=double; extent=1]."),
    list(edit = function(m) edit_spec(m, match_map = list(M = list("r1"))),
         message = "Not compatible with STRSXP: [type=NULL]."),
    list(edit = function(m) edit_spec(m, constants = list(sd_v = c(1, 2), st0 = 0)),
         message = "Expecting a single value: [extent=2]."),
    list(edit = function(m) edit_spec(m, constants = list(sd_v = "1", st0 = 0)),
         message = "Not compatible with requested type: [type=character; target=double]."),
    list(edit = function(m) edit_spec(m, type = c("lba", "lba")),
         message = "Expecting a single string value: [type=character; extent=2]."),
    list(edit = function(m) edit_spec(m, model_boolean = array("a", c(2, 7, 2))),
         message = "Not compatible with requested type: [type=character; target=logical]."),
    list(edit = function(m) edit_spec(m, model_boolean = matrix(TRUE, 2, 14)), message = "Input must be a 3D array."),
    list(edit = function(m) edit_spec(m, model_boolean = rep(TRUE, 28)),
         message = "Not compatible with requested type: [type=NULL; target=integer]."),
    list(edit = function(m) edit_spec(m, cell_names = factor(c("s1.r1", "s1.r2"))),
         message = "Expecting a string vector: [type=integer; required=STRSXP]."),
    list(edit = function(m) edit_spec(m, parameter_x_condition_names = 1:7),
         message = "Expecting a string vector: [type=integer; required=STRSXP]."),
    list(edit = function(m) edit_spec(m, cell_names = c("s1.r1", "s1.R2")),
         message = "Error: Response cell not found in accumulators"),
    list(edit = function(m) edit_spec(m, cell_names = c("s1.r1", "")),
         message = "Error: Response cell not found in accumulators"),
    list(edit = function(m) { attr(m, "is_positive_drift") <- NULL; m }, message = "No such slot: is_positive_drift."),
    list(edit = function(m) { attr(m, "is_positive_drift") <- c("yes", "no"); m },
         message = "Not compatible with requested type: [type=character; target=logical].")
  )
  for (case in cases) {
    edited <- case$edit(m)
    expect_identical(message_of(edited), case$message)
    expect_identical(message_of(edited, simulate = TRUE), case$message)
  }
})

test_that("an unknown model type prints its name and fails", {
  for (type in c("LBA", "lba ")) {
    m <- edit_spec(worked_model(), type = type)
    out <- capture.output(expect_error(validate_lba_parameters(m, worked_parameters),
                                       "Unknown model type detected in design_light", fixed = TRUE))
    expect_identical(out, paste0("model type ", type))
  }
})

test_that("values are coerced as R would coerce them", {
  m <- worked_model()
  accepted <- list(
    # 0/1 double and integer arrays; any non-zero value and NA are true.
    edit_spec(m, model_boolean = m@model@model_boolean * 1),
    edit_spec(m, model_boolean = array(as.integer(m@model@model_boolean) * 7L, c(2, 7, 2))),
    # Constants as a list, or with a repeated name (the first one counts).
    edit_spec(m, constants = list(sd_v = 1L, st0 = FALSE)),
    edit_spec(m, constants = c(sd_v = 1, st0 = 0, sd_v = 5)),
    # Factors and the match map only need to convert: empty named lists, or
    # a named vector for an inner list.
    edit_spec(m, factors = setNames(list(), character()), match_map = list(M = c(s1 = "r1"))),
    # Elements of parameter_map are converted but not used.
    edit_spec(m, parameter_map = list(A = "x", B = character(), mean_v = "1", sd_v = "1", st0 = "1", t0 = "1")))
  for (edited in accepted) expect_true(validate_lba_parameters(edited, worked_parameters))

  na_true <- m@model@model_boolean
  na_true[na_true] <- NA
  expect_true(validate_lba_parameters(edit_spec(m, model_boolean = na_true), worked_parameters))

  # The first of two constants of one name counts.
  out <- capture.output(validate_lba_parameters(edit_spec(m, constants = c(sd_v = 2, st0 = 0, sd_v = 5)),
                                                replace(worked_parameters, "t0", -1)))
  expect_identical(substr(out[4], 31, 38), "    2.00")

  # Accumulators given as numbers become the names "1" and "2".
  numbered <- edit_spec(m, accumulators = c(1, 2), cell_names = c("s1.1", "s1.2"))
  expect_true(validate_lba_parameters(numbered, worked_parameters))
})

test_that("model_boolean is read in R's column-major order", {
  # Only cell s1.r1 (row 1) changes: accumulator r1 takes mean_v.2 there, so
  # both accumulators drift at 1.5 in the table of that failing cell.
  m <- worked_model()
  mb <- m@model@model_boolean
  mb[1, 3, 1] <- FALSE
  mb[1, 4, 1] <- TRUE
  out <- capture.output(validate_lba_parameters(edit_spec(m, model_boolean = mb), replace(worked_parameters, "t0", -1)))
  expect_identical(out[1], "Invalid LBA parameters at the condition, s1.r1: ")
  expect_identical(substr(out[4:5], 23, 30), c("    1.50", "    1.50"))
})

test_that("flags of the model object are coerced: zero clears, anything else (NA too) sets", {
  m <- worked_model()
  p <- replace(worked_parameters, "t0", -1)
  flags_and_denoms <- function(flags) {
    attr(m, "is_positive_drift") <- flags
    substr(capture.output(validate_lba_parameters(m, p))[4:5], 63, 78)
  }
  # Slot 0 is r1 (mean_v 3), slot 1 is r2 (mean_v 1.5, denominator pnorm(1.5)).
  expect_identical(flags_and_denoms(c(0, 3)), c("       0    1.00", "       1    0.93"))
  expect_identical(flags_and_denoms(c(NA, FALSE)), c("       1    1.00", "       0    1.00"))
  # More flags than accumulators are accepted.
  expect_identical(flags_and_denoms(c(FALSE, TRUE, FALSE)), c("       0    1.00", "       1    0.93"))
})

test_that("relations between the slots are refused before the design indexes by them", {
  m <- worked_model()
  mb <- m@model@model_boolean
  one_short <- mb
  one_short[2, 5, 2] <- FALSE
  one_extra <- mb
  one_extra[1, 4, 1] <- TRUE
  cases <- list(
    list(edit_spec(m, model_boolean = mb[c(1, 2, 2), , ]),
         "model_boolean must have one row per cell: its first dimension is 3, but there are 2 cell_names"),
    list(edit_spec(m, model_boolean = mb[, 1:6, ]),
         paste0("model_boolean must have one column per parameter-by-condition entry: its second dimension is 6, ",
                "but there are 7 parameter_x_condition_names")),
    list(edit_spec(m, model_boolean = mb[, , c(1, 2, 2)]),
         "model_boolean must have one layer per accumulator: its third dimension is 3, but there are 2 accumulators"),
    list(edit_spec(m, model_boolean = one_short),
         paste0("model_boolean must mark exactly 6 parameter-by-condition entries (one per parameter) for every ",
                "cell and accumulator; cell s1.r2, accumulator r2 has 5")),
    list(edit_spec(m, model_boolean = one_extra),
         paste0("model_boolean must mark exactly 6 parameter-by-condition entries (one per parameter) for every ",
                "cell and accumulator; cell s1.r1, accumulator r1 has 7")),
    list({ attr(m, "is_positive_drift") <- TRUE; m },
         "is_positive_drift of the model must have one flag per accumulator (2); it has 1"))
  for (case in cases) {
    expect_identical(message_of(case[[1]]), case[[2]])
    expect_identical(message_of(case[[1]], simulate = TRUE), case[[2]])
  }
  # The same relations hold for fastdm designs.
  expect_identical(message_of(edit_spec(m, type = "fastdm", model_boolean = one_short)), cases[[4]][[2]])
})

test_that("a parameter B must have a row before it, and the engine needs six rows", {
  m <- worked_model()
  # Rename A to a: B sorts first in byte order.
  renamed <- edit_spec(m, parameter_map = list(a = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  expect_identical(message_of(renamed),
                   "parameter B must not sort first: its threshold row adds the row before it (A in an LBA model)")
  five <- edit_spec(m, parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", t0 = "1"),
                    model_boolean = m@model@model_boolean[, -6, ],
                    parameter_x_condition_names = c("A", "B", "mean_v.1", "mean_v.2", "sd_v", "t0"))
  msg <- "needs at least six model parameters (A, B or b, mean_v, sd_v, st0, t0); the model has 5"
  expect_identical(message_of(five), paste("validate_lba_parameters", msg))
  expect_identical(message_of(five, simulate = TRUE), paste("simulate_lba_trials", msg))
})

test_that("hyper models, designs without conditions and vectors of the wrong length are refused in simulation", {
  hyper <- worked_model("hyper")
  expect_identical(message_of(hyper),
                   "validate_lba_parameters needs a model of type lba or fastdm; a hyper model has no parameter matrices")
  expect_identical(message_of(hyper, simulate = TRUE),
                   "simulate_lba_trials needs a model of type lba or fastdm; a hyper model has no parameter matrices")
  # The length is still checked first in validation.
  expect_identical(message_of(hyper, worked_parameters[1:4]), "Invalid parameter vector: Expected length 5, but got 4")

  no_accumulators <- edit_spec(worked_model("fastdm"), accumulators = character(),
                               model_boolean = array(FALSE, c(2, 7, 0)))
  attr(no_accumulators, "is_positive_drift") <- logical()
  expect_identical(message_of(no_accumulators, simulate = TRUE),
                   "simulate_lba_trials needs a model with accumulators; it has none")
  one_cell <- edit_spec(worked_model(), cell_names = "s1.r1", model_boolean = worked_model()@model@model_boolean[1, , , drop = FALSE])
  expect_identical(message_of(one_cell, simulate = TRUE),
                   "simulate_lba_trials needs at least one cell per accumulator; the model has 1 cells and 2 accumulators")
  no_cells <- edit_spec(worked_model(), cell_names = character(), model_boolean = array(FALSE, c(0, 7, 2)))
  expect_identical(message_of(no_cells, simulate = TRUE),
                   "simulate_lba_trials needs at least one cell per accumulator; the model has 0 cells and 2 accumulators")

  set.seed(3)
  expect_identical(message_of(worked_model(), worked_parameters[-1], simulate = TRUE),
                   "Invalid parameter vector: Expected length 5, but got 4")
  expect_identical(runif(1), {set.seed(3); runif(1)})
})

test_that("entry names: a constant names its entry whatever the order; a repeated free name counts twice", {
  m <- worked_model()
  # Constants listed in any order fix their own entries.
  reordered <- edit_spec(m, constants = c(st0 = 0.05, sd_v = 0.5))
  out <- capture.output(validate_lba_parameters(reordered, replace(worked_parameters, "t0", -1)))
  expect_identical(substr(out[4], 31, 46), "    0.50    0.05")
  # A constant that names no entry is allowed and unused.
  expect_true(validate_lba_parameters(edit_spec(m, constants = c(sd_v = 1, st0 = 0, zz = -3)), worked_parameters))
  # An entry name used twice counts as two free parameters, and both
  # entries read the first of the two positions.
  twice <- edit_spec(m, parameter_x_condition_names = c("A", "B", "mean_v.1", "mean_v.1", "sd_v", "st0", "t0"))
  expect_identical(message_of(twice, worked_parameters[1:4]), "Invalid parameter vector: Expected length 5, but got 4")
  out <- capture.output(validate_lba_parameters(twice, c(0.5, 1, 2.5, 99, -1)))
  expect_identical(substr(out[4:5], 23, 30), c("    2.50", "    2.50"))
})
