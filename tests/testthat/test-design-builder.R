# build_model: cells, entries and model_boolean of a DMC-style design, and
# the refusals that keep the object consistent with what the design reads.

dmc_model <- function(...) {
  build_model(factors = list(S = c("s1", "s2"), E = c("easy", "hard")), responses = c("r1", "r2"),
              parameter_map = list(t0 = "1", mean_v = c("E", "M"), B = c("E", "R"), A = "1", sd_v = "M", st0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = 2)), constants = c(sd_v.true = 1, st0 = 0), ...)
}

test_that("a design with a factor, M and R gets its cells, entries and model_boolean", {
  m <- dmc_model()
  spec <- m@model
  expect_s4_class(m, "rt_model")
  expect_true(validObject(m))
  expect_identical(spec@cell_names, c("s1.easy.r1", "s2.easy.r1", "s1.hard.r1", "s2.hard.r1",
                                      "s1.easy.r2", "s2.easy.r2", "s1.hard.r2", "s2.hard.r2"))
  expect_identical(spec@parameter_x_condition_names, c(
    "A", "B.easy.r1", "B.hard.r1", "B.easy.r2", "B.hard.r2",
    "mean_v.easy.true", "mean_v.hard.true", "mean_v.easy.false", "mean_v.hard.false",
    "sd_v.true", "sd_v.false", "st0", "t0"))
  expect_identical(names(spec@parameter_map), c("A", "B", "mean_v", "sd_v", "st0", "t0"))
  expect_identical(spec@accumulators, c("r1", "r2"))
  expect_identical(spec@match_map, list(M = list(s1 = "r1", s2 = "r2")))
  expect_identical(spec@constants, c(sd_v.true = 1, st0 = 0))
  expect_identical(spec@type, "lba")
  expect_identical(m@is_positive_drift, c(TRUE, TRUE))
  expect_identical(dim(spec@model_boolean), c(8L, 13L, 2L))

  used <- function(cell, accumulator)
    spec@parameter_x_condition_names[spec@model_boolean[match(cell, spec@cell_names), , accumulator]]
  expected <- list(
    s1.easy = list(c("A", "B.easy.r1", "mean_v.easy.true", "sd_v.true", "st0", "t0"),
                   c("A", "B.easy.r2", "mean_v.easy.false", "sd_v.false", "st0", "t0")),
    s2.easy = list(c("A", "B.easy.r1", "mean_v.easy.false", "sd_v.false", "st0", "t0"),
                   c("A", "B.easy.r2", "mean_v.easy.true", "sd_v.true", "st0", "t0")),
    s1.hard = list(c("A", "B.hard.r1", "mean_v.hard.true", "sd_v.true", "st0", "t0"),
                   c("A", "B.hard.r2", "mean_v.hard.false", "sd_v.false", "st0", "t0")),
    s2.hard = list(c("A", "B.hard.r1", "mean_v.hard.false", "sd_v.false", "st0", "t0"),
                   c("A", "B.hard.r2", "mean_v.hard.true", "sd_v.true", "st0", "t0")))
  for (condition in names(expected)) for (response in c("r1", "r2")) for (a in 1:2)
    expect_identical(used(paste(condition, response, sep = "."), a), expected[[condition]][[a]])

  expect_identical(free_parameters(m), c("A", "B.easy.r1", "B.hard.r1", "B.easy.r2", "B.hard.r2",
                                         "mean_v.easy.true", "mean_v.hard.true", "mean_v.easy.false",
                                         "mean_v.hard.false", "sd_v.false", "t0"))
  expect_identical(free_parameters(spec), free_parameters(m))
})

test_that("the compiled design reads the builder's object as the builder meant it", {
  m <- dmc_model(is_positive_drift = c(TRUE, FALSE))
  p <- c(A = 0.5, B.easy.r1 = 0.5, B.hard.r1 = 0.9, B.easy.r2 = 0.6, B.hard.r2 = 1,
         mean_v.easy.true = 3, mean_v.hard.true = 2, mean_v.easy.false = 1, mean_v.hard.false = 0.5,
         sd_v.false = 0.8, t0 = -0.1)
  # Every cell fails on t0; the first cell's table shows its filled matrix.
  out <- capture.output(ok <- validate_lba_parameters(m, p))
  expect_false(ok)
  P <- par_matrix(A = 0.5, b = 0.5 + c(0.5, 0.6), mean_v = c(3, 1), sd_v = c(1, 0.8), st0 = 0, t0 = -0.1)
  expect_identical(out, c("Invalid LBA parameters at the condition, s1.easy.r1: ",
                          ref_parameter_table(P, c(TRUE, FALSE), c(-0.1, -0.1))))
  expect_true(validate_lba_parameters(m, replace(p, "t0", 0.1)))
  d <- simulate_lba_trials(m, replace(p, "t0", 0.1), 40)
  expect_identical(d$Condition, rep(c("s1.easy", "s2.easy", "s1.hard", "s2.hard"), each = 10))
})

test_that("a threshold b is used as it is, and other model types take any parameter names", {
  m <- build_model(list(S = "s1"), c("r1", "r2"),
                   list(A = "1", b = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                   constants = c(sd_v = 1, st0 = 0))
  expect_identical(m@model@parameter_x_condition_names, c("A", "b", "mean_v.r1", "mean_v.r2", "sd_v", "st0", "t0"))
  expect_true(validate_lba_parameters(m, c(0.5, 0.5, 2, 1, 0.2)))
  expect_output(expect_false(validate_lba_parameters(m, c(0.5, 0.4, 2, 1, 0.2))), "s1.r1")

  fastdm <- build_model(list(S = "s1"), c("upper", "lower"), list(a = "1", v = "S", z = "1", t0 = "1"),
                        type = "fastdm")
  expect_identical(fastdm@model@parameter_x_condition_names, c("a", "t0", "v.s1", "z"))
  hyper <- build_model(list(S = "s1"), "r1", list(mu = "1"), type = "hyper")
  expect_identical(free_parameters(hyper), "mu")
})

test_that("a single condition, and is_positive_drift given per response", {
  m <- build_model(list(S = "s"), c("a", "b", "c"),
                   list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                   is_positive_drift = c(TRUE, FALSE, TRUE))
  expect_identical(m@model@cell_names, c("s.a", "s.b", "s.c"))
  expect_identical(m@is_positive_drift, c(TRUE, FALSE, TRUE))
  expect_identical(m@model@constants, setNames(numeric(), character()))
  expect_identical(m@model@match_map, setNames(list(), character()))
})

test_that("inconsistent descriptions are refused with a message naming the culprit", {
  lba_map <- list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1")
  match <- list(M = list(s1 = "r1", s2 = "r2"))
  S <- list(S = c("s1", "s2"))
  R <- c("r1", "r2")
  cases <- list(
    list(quote(build_model(S, R, c(lba_map, v = "1"), match)),
         "parameter \"v\" is not an LBA parameter (A, B or b, mean_v, sd_v, st0, t0)"),
    list(quote(build_model(S, R, lba_map[-6], match)), "parameter_map lacks the LBA parameter t0"),
    list(quote(build_model(S, R, c(lba_map, b = "1"), match)), "parameter_map must hold B or b, not both"),
    list(quote(build_model(list(M = "x"), R, lba_map, match)), "factor name \"M\" is reserved (\"1\", \"M\" and \"R\" are)"),
    list(quote(build_model(list(S = c("s1", "true")), R, lba_map, match)),
         "level \"true\" of factor S is reserved for the factor M"),
    list(quote(build_model(list(S = c("s1", "s2"), E = c("e", "s2")), R, lba_map, match)),
         "level \"s2\" occurs in more than one factor"),
    list(quote(build_model(list(S = c("s1", "s1")), R, lba_map, match)),
         "levels of factor S must not repeat: \"s1\""),
    list(quote(build_model(list(S = c("s.1", "s2")), R, lba_map, match)),
         "levels of factor S must not contain dots: \"s.1\""),
    list(quote(build_model(S, c("r.1", "r2"), lba_map, match)), "responses must not contain dots: \"r.1\""),
    list(quote(build_model(list(S.x = "a"), R, lba_map, match)), "factor names must not contain dots: \"S.x\""),
    list(quote(build_model(list(), R, lba_map, match)),
         paste0("factors must be a named list of level vectors with at least one factor, ",
                "e.g. list(S = c(\"s1\", \"s2\")); a single condition is list(S = \"s1\")")),
    list(quote(build_model(S, R, replace(lba_map, "mean_v", "T"), match)),
         "parameter_map$mean_v names \"T\", which is no factor"),
    list(quote(build_model(S, R, replace(lba_map, "mean_v", list(c("M", "S"))), match)),
         "parameter_map$mean_v must name M or R last"),
    list(quote(build_model(S, R, replace(lba_map, "mean_v", list(c("R", "M"))), match)),
         "parameter_map$mean_v may use M or R, not both"),
    list(quote(build_model(S, R, replace(lba_map, "mean_v", list(c("1", "S"))), match)),
         "parameter_map$mean_v must be \"1\" alone or factor names"),
    list(quote(build_model(S, R, lba_map)),
         paste0("parameter_map uses M, so match_map$M must name the matching response of every level of one ",
                "factor, e.g. list(M = list(s1 = \"r1\", s2 = \"r2\"))")),
    list(quote(build_model(S, R, lba_map, list(M = list(s1 = "r1")))),
         "match_map$M must score every level of exactly one factor once; its names are s1"),
    list(quote(build_model(S, R, lba_map, list(M = list(s1 = "r1", s2 = "r3")))),
         "match_map$M$s2 = \"r3\" is no response"),
    list(quote(build_model(S, R, lba_map, list(M = list(s1 = "r1", s2 = 3)))),
         "match_map$M$s2 = 3 is no response index (1 to 2)"),
    list(quote(build_model(S, R, lba_map, list(M = list(s1 = "r1", s2 = c("r1", "r2"))))),
         "match_map$M$s2 must be one response"),
    list(quote(build_model(S, R, lba_map, c(match, UH = list(list(s1 = "r1"))))),
         "match_map may hold only M, the response that matches each level of one factor"),
    list(quote(build_model(S, R, lba_map, match, constants = c(sd_v = 1, mean_v = 2))),
         paste0("constant \"mean_v\" names no parameter entry (entries: A, B, mean_v.true, mean_v.false, ",
                "sd_v, st0, t0)")),
    list(quote(build_model(S, R, lba_map, match, is_positive_drift = c(TRUE, FALSE, TRUE))),
         "is_positive_drift must be TRUE/FALSE, one value or one per response (2)"),
    list(quote(build_model(S, R, lba_map, match, type = "ddm")), "type must be one of \"lba\", \"fastdm\", \"hyper\""),
    list(quote(build_model(S, R, list(B = "1", v = "1"), type = "fastdm")),
         "parameter B needs a parameter that sorts before it (its threshold is that parameter + B)"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("the validity methods refuse hand-edited objects that break the relations", {
  m <- worked_model()
  spec <- m@model
  expect_error(validObject(edit_spec(m, model_boolean = spec@model_boolean[, 1:6, ])@model),
               "model_boolean must have dim c(2, 7, 2) (cells, parameter_x_condition_names, accumulators), not c(2, 6, 2)",
               fixed = TRUE)
  # Entries out of the parameters' order: B's entry before A's.
  swapped <- c("B", "A", "mean_v.1", "mean_v.2", "sd_v", "st0", "t0")
  expect_error(validObject(edit_spec(m, parameter_x_condition_names = swapped)@model),
               paste0("model_boolean must give cell s1.r1, accumulator r1 one entry per parameter ",
                      "(A, B, mean_v, sd_v, st0, t0) in that order; it gives B, A, mean_v.1, sd_v, st0, t0"),
               fixed = TRUE)
  missing <- spec@model_boolean
  missing[2, 7, 2] <- FALSE
  expect_error(validObject(edit_spec(m, model_boolean = missing)@model),
               "accumulator r2 one entry per parameter (A, B, mean_v, sd_v, st0, t0) in that order; it gives A, B, mean_v.2, sd_v, st0",
               fixed = TRUE)
  expect_error(new("rt_model", model = spec, is_positive_drift = TRUE),
               "is_positive_drift must have one flag per accumulator (2), not 1", fixed = TRUE)
  expect_error(free_parameters(list()), "model must be made by build_model()", fixed = TRUE)
})

test_that("printing shows factors, responses, cells, free parameters and constants", {
  expect_identical(capture.output(print(dmc_model())), c(
    "An rt_model of type lba",
    "Factors:",
    "  S: s1, s2",
    "  E: easy, hard",
    "Responses: r1, r2",
    "Positive drift: yes, yes",
    "Cells: s1.easy.r1, s2.easy.r1, s1.hard.r1, s2.hard.r1, s1.easy.r2, s2.easy.r2, s1.hard.r2, s2.hard.r2",
    paste0("Free parameters (11): A, B.easy.r1, B.hard.r1, B.easy.r2, B.hard.r2, mean_v.easy.true, ",
           "mean_v.hard.true, mean_v.easy.false, mean_v.hard.false, sd_v.false, t0"),
    "Constants: sd_v.true = 1, st0 = 0"))
  expect_output(show(two_by_two()), "Constants: sd_v = 1", fixed = TRUE)
})
