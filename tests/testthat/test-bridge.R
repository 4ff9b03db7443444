# The call bridge: registration, argument conversion, errors as R conditions,
# and the random-number scope around every routine.

P2 <- par_matrix(A = c(0.5, 0.4), b = c(1, 1.1), mean_v = c(2, 1), sd_v = c(1, 1.2), t0 = c(0.2, 0.3))

test_that("the routines are registered with their argument counts and no dynamic lookup", {
  routines <- getDLLRegisteredRoutines("Tevrane")$.Call
  counts <- vapply(routines, function(r) r$numParameters, integer(1))
  names(counts) <- vapply(routines, function(r) r$name, character(1))
  expected <- c(`_Tevrane_fptpdf` = 4L, `_Tevrane_fptcdf` = 4L, `_Tevrane_n1PDF` = 4L,
                `_Tevrane_dlba` = 4L, `_Tevrane_plba` = 5L, `_Tevrane_rlba_r` = 6L,
                `_Tevrane_theoretical_dlba` = 4L, `_Tevrane_theoretical_plba` = 4L,
                `_Tevrane_dlba_inverse_external` = 5L)
  design <- c(`_Tevrane_validate_lba_parameters` = 3L, `_Tevrane_simulate_lba_trials` = 5L)
  expect_identical(counts[names(expected)], expected)
  present <- intersect(names(design), names(counts))
  expect_identical(counts[present], design[present])
  # Every routine under the package's registered-name scheme, none twice.
  expect_true(all(startsWith(names(counts), "_Tevrane_")))
  expect_false(anyDuplicated(names(counts)) > 0)
  expect_length(getDLLRegisteredRoutines("Tevrane")$.C, 0)
  expect_length(getDLLRegisteredRoutines("Tevrane")$.External, 0)
  expect_false(getLoadedDLLs()[["Tevrane"]][["dynamicLookup"]])
})

test_that("the registered routines are called by position with the table's arguments", {
  set.seed(11)
  via_call <- .Call("_Tevrane_dlba", c(0.5, 1), P2, c(TRUE, TRUE), FALSE, PACKAGE = "Tevrane")
  set.seed(11)
  expect_identical(via_call, dlba(c(0.5, 1), P2))
  expect_error(.Call("_Tevrane_dlba", 1, P2, TRUE, PACKAGE = "Tevrane"))
})

test_that("argument conversion fails with Rcpp's messages and classes", {
  cases <- list(
    list(quote(dlba("a", P2)), "Not compatible with requested type: [type=character; target=double].",
         "Rcpp::not_compatible"),
    list(quote(dlba(1, 1:6)), "Not a matrix.", "Rcpp::not_a_matrix"),
    list(quote(dlba(1, P2, debug = c(TRUE, FALSE))), "Expecting a single value: [extent=2].",
         "Rcpp::not_compatible"),
    list(quote(fptpdf(1, P2, debug = logical(0))), "Expecting a single value: [extent=0].",
         "Rcpp::not_compatible"),
    # The last argument is converted first: a bad debug hides a bad x.
    list(quote(n1PDF("a", P2, debug = c(TRUE, TRUE))), "Expecting a single value: [extent=2].",
         "Rcpp::not_compatible"),
    list(quote(plba(1, P2, time_parameter_r = "x")),
         "Not compatible with requested type: [type=character; target=double].", "Rcpp::not_compatible"),
    list(quote(dlba_inverse_external(1, list(1), P2)),
         "Not compatible with requested type: [type=list; target=integer].", "Rcpp::not_compatible"),
    list(quote(rlba_r(P2, n = 1, use_inverse_method = 1:3)), "Expecting a single value: [extent=3].",
         "Rcpp::not_compatible")
  )
  for (case in cases) {
    e <- error_of(eval(case[[1]]))
    expect_identical(conditionMessage(e), case[[2]], label = deparse(case[[1]]))
    expect_identical(class(e), c(case[[3]], "C++Error", "error", "condition"), label = deparse(case[[1]]))
  }
})

test_that("engine exceptions reach R with their text and class", {
  e <- error_of(n1PDF(1, par_matrix(A = c(-1, 0.4), b = 1, mean_v = 1), debug = TRUE))
  expect_identical(conditionMessage(e), "invalid parameter A = -1.000000")
  expect_identical(class(e), c("std::runtime_error", "C++Error", "error", "condition"))
  e <- error_of(theoretical_plba(P2, time_parameter_r = c(0, 1)))
  expect_identical(class(e), c("Rcpp::exception", "C++Error", "error", "condition"))
})

test_that("integer and logical arguments are coerced; debug = NA counts as true", {
  Pint <- matrix(c(1L, 2L, 3L, 1L, 0L, 0L, 1L, 3L, 1L, 1L, 0L, 0L), 6)
  set.seed(5); a <- dlba(c(1L, 2L), Pint, c(1, 0))
  set.seed(5); b <- dlba(c(1, 2), Pint * 1.0, c(TRUE, FALSE))
  expect_identical(a, b)
  expect_output(fptpdf(1, P2, debug = NA), "  Accu       A", fixed = TRUE)
  expect_silent(fptpdf(1, P2))
})

test_that("routines draw from R's stream and leave it after their last draw", {
  x <- c(0.4, 0.9)
  # Engine set-up: two uniforms for the built-in set, one per accumulator.
  for (f in list(fptpdf, fptcdf, dlba)) {
    got <- next_uniform_after(21, f(x, P2))
    set.seed(21); runif(2 + 2)
    expect_identical(got, runif(1))
  }
  got <- next_uniform_after(21, theoretical_dlba(P2, time_parameter_r = c(0, 1, 0.1)))
  set.seed(21); runif(4); expect_identical(got, runif(1))
  got <- next_uniform_after(21, dlba_inverse_external(x, c(0L, 1L), P2))
  set.seed(21); runif(4); expect_identical(got, runif(1))
  # A failing argument check draws nothing.
  got <- next_uniform_after(21, try(dlba(x, P2[1:5, ]), silent = TRUE))
  set.seed(21); expect_identical(got, runif(1))
})

test_that("the engine's input limits are checked before any draw, in every routine", {
  P40 <- par_matrix(A = 0.5, b = 1, mean_v = seq(0.5, 2.5, length.out = 40), t0 = 0.1)
  tp <- c(0, 1, 0.1)
  calls <- list(
    fptpdf = function(P, pos) fptpdf(0.5, P, pos),
    fptcdf = function(P, pos) fptcdf(0.5, P, pos),
    dlba = function(P, pos) dlba(0.5, P, pos),
    n1PDF = function(P, pos) n1PDF(0.5, P, pos),
    theoretical_dlba = function(P, pos) theoretical_dlba(P, pos, tp),
    theoretical_plba = function(P, pos) theoretical_plba(P, pos, tp),
    plba = function(P, pos) plba(0.5, P, pos, tp),
    dlba_inverse_external = function(P, pos) dlba_inverse_external(0.5, 0L, P, pos, tp),
    rlba_r = function(P, pos) rlba_r(P, pos, tp, n = 3),
    rlba_r_inverse = function(P, pos) rlba_r(P, pos, tp, n = 3, use_inverse_method = TRUE)
  )
  bad <- list(
    list(P40[1:5, ], rep(TRUE, 40), "parameter_r must have six rows (A, b, mean_v, sd_v, st0, t0); it has 5"),
    list(P40[0, ], rep(TRUE, 40), "parameter_r must have six rows (A, b, mean_v, sd_v, st0, t0); it has 0"),
    list(P40[, 0], logical(0), "parameter_r must have one column per accumulator; it has none"),
    list(P40, rep(TRUE, 39), "is_positive_drift must have one entry per accumulator (40); it has 39"),
    list(P40[, 1:2], TRUE, "is_positive_drift must have one entry per accumulator (2); it has 1")
  )
  for (name in names(calls)) {
    for (case in bad) {
      set.seed(3)
      e <- error_of(calls[[name]](case[[1]], case[[2]]))
      expect_identical(conditionMessage(e), case[[3]], label = name)
      after <- runif(1)
      set.seed(3)
      expect_identical(after, runif(1), label = paste(name, "draws"))
    }
    # Forty accumulators with forty flags, and more flags than accumulators.
    expect_no_error(suppressMessages(calls[[name]](P40, rep(c(TRUE, FALSE), 20))))
    expect_no_error(calls[[name]](P40[, 1:3], rep(TRUE, 40)))
  }
})

test_that("rows after the sixth are ignored", {
  P7 <- rbind(P2, extra = c(-5, NA))
  x <- seq(0.1, 2, length.out = 40)
  set.seed(8); a <- dlba(x, P7)
  set.seed(8); b <- dlba(x, P2)
  expect_identical(a, b)
})

test_that("the R front ends default to truncated drifts and no output", {
  P3 <- par_matrix(A = 0.5, b = 1, mean_v = c(1, -0.5, 0.3), t0 = 0.1)
  x <- c(0.3, 0.8)
  set.seed(2); a <- dlba(x, P3)
  set.seed(2); b <- dlba(x, P3, c(TRUE, TRUE, TRUE), FALSE)
  expect_identical(a, b)
  expect_silent(plba(x, P3))
  expect_silent(rlba_r(P3, n = 5))
  expect_identical(formals(rlba_r)$time_parameter_r, quote(c(0, 10, 0.01)))
})
