# Names: parameter matrices read by their row names, free-parameter vectors by
# their names, and models of type lba holding only the six LBA parameters.

test_that("a parameter matrix is read by its row names in any order; other names are refused", {
  P <- par_matrix(A = 0.5, b = c(1, 1.2), mean_v = c(2.2, 0.9), sd_v = c(1, 0.8), st0 = 0, t0 = 0.2)
  # rtdists' order of the arguments.
  rtdists_order <- P[c("A", "b", "t0", "mean_v", "sd_v", "st0"), ]
  unnamed <- unname(P)
  x <- c(0.3, 0.5, 0.8, 1.4)
  for (f in list(dlba, n1PDF, fptpdf, fptcdf)) {
    expect_identical(f(x, rtdists_order), f(x, P))
    expect_identical(f(x, unnamed), f(x, P))
  }
  expect_identical(plba(x, rtdists_order), plba(x, P))
  expect_identical(theoretical_dlba(rtdists_order, time_parameter_r = c(0, 2, 0.01)),
                   theoretical_dlba(P, time_parameter_r = c(0, 2, 0.01)))
  expect_identical(dlba_inverse_external(x, c(0L, 1L, 0L, 1L), rtdists_order),
                   dlba_inverse_external(x, c(0L, 1L, 0L, 1L), P))
  set.seed(4)
  a <- rlba_r(rtdists_order, n = 100)
  set.seed(4)
  expect_identical(a, rlba_r(P, n = 100))

  cases <- list(
    list(rbind(P, C = 1)[c(7, 1:6), ], "parameter_r has row names that are not LBA parameters: \"C\""),
    list(`rownames<-`(P, c("A", "b", "v", "sv", "st0", "t0")),
         "parameter_r has row names that are not LBA parameters: \"v\", \"sv\""),
    list(P[c(2, 2:6), ], "parameter_r must name each of its rows A, b, mean_v, sd_v, st0, t0 once; it names b, b, mean_v"),
    list(P[6:2, ], "parameter_r must name each of its rows A, b, mean_v, sd_v, st0, t0 once; it names t0, st0"))
  # Rows named in the documented order are read by position: rows after the
  # sixth are ignored, as without names.
  expect_identical(dlba(x, rbind(P, C = 1)), dlba(x, P))
  for (case in cases) {
    expect_error(dlba(x, case[[1]]), case[[2]], fixed = TRUE)
    expect_error(rlba_r(case[[1]], n = 1), case[[2]], fixed = TRUE)
  }
})

test_that("simulate_lba_trials and validate_lba_parameters read a named vector by its names", {
  model <- two_by_two()
  p <- two_by_two_parameters
  shuffled <- p[c(7, 3, 1, 6, 2, 5, 4)]
  warm_simulation_engine()
  set.seed(12)
  by_position <- simulate_lba_trials(model, unname(p), 400)
  set.seed(12)
  expect_identical(simulate_lba_trials(model, shuffled, 400), by_position)
  expect_identical(by_position$R, {set.seed(12); simulate_lba_trials(model, p, 400)$R})
  # Swapping two values under their names changes nothing; swapping them by
  # position does.
  expect_true(validate_lba_parameters(model, shuffled))
  expect_false(isTRUE(suppressWarnings(capture.output(
    ok <- validate_lba_parameters(model, replace(unname(p), c(1, 7), c(p[["t0"]], -1)))))) && ok)

  unknown <- setNames(p, replace(names(p), 7, "t1"))
  msg <- paste0("parameters are named, but not by the model's free parameters (A, B.r1, B.r2, mean_v.true, ",
                "mean_v.false, st0, t0); unknown: t1; missing: t0")
  expect_error(simulate_lba_trials(model, unknown, 10), msg, fixed = TRUE)
  expect_error(validate_lba_parameters(model, unknown), msg, fixed = TRUE)
  expect_error(log_likelihood(model, unknown, data.frame(RT = 0.5, R = 0, Condition = "s1")), msg, fixed = TRUE)
  repeated <- setNames(p, replace(names(p), 7, "A"))
  expect_error(validate_lba_parameters(model, repeated), "missing: t0; repeated: A", fixed = TRUE)
})

test_that("a model of type lba holds the six LBA parameters and nothing else", {
  m <- worked_model()
  extra <- edit_spec(m, parameter_map = c(m@model@parameter_map, C = "1"))
  expect_error(validObject(extra@model),
               "a model of type lba must have the parameters A, B (or b), mean_v, sd_v, st0, t0 once each; it has t0, A, st0, B, sd_v, mean_v, C",
               fixed = TRUE)
  expect_true(validObject(m@model))
  # The layers of the standard model refuse it too.
  expect_error(simulate(extra, 10, parameters = worked_parameters), "a model of type lba must have the parameters",
               fixed = TRUE)
  expect_error(fit_lba(extra, data.frame(RT = 0.5, R = "r1", S = "s1")), "a model of type lba must have the parameters",
               fixed = TRUE)
})

test_that("a parameter fixed by a constant needs no parameter_map entry", {
  implied <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                         parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
                         match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0.1))
  spelled <- two_by_two()
  spelled@model@constants <- c(sd_v = 1, st0 = 0.1)
  expect_identical(implied, spelled)
  expect_error(build_model(factors = list(S = "s1"), responses = c("r1", "r2"),
                           parameter_map = list(A = "1", B = "1", mean_v = "R", t0 = "1"), constants = c(sd_v = 1)),
               "parameter_map lacks the LBA parameter st0", fixed = TRUE)
})
