# The accumulator parameter set: loading (draws, denominators, resizing),
# validation and the printed parameter table.

test_that("the parameter table of the built-in set prints exactly", {
  out <- capture.output(dlba(1, default_parameters, c(TRUE, TRUE), debug = TRUE), type = "output")
  expected <- c(
    "",
    "  Accu       A       b  mean_v    sd_v     st0      t0  t0+st0 +drift?   denom",
    "     0    1.20    1.50    2.40    1.00    0.00    0.05    0.05       1    0.99",
    "     1    1.20    1.50    2.00    1.00    0.00    0.05    0.05       1    0.98",
    "[min, max, time_step]: [0.00, 10.00, 0.01]",
    "")
  expect_identical(out[seq_along(expected)], expected)
})

test_that("the table shows the drawn non-decision time, the flags and the grid", {
  P <- par_matrix(A = c(0.5, 0.25, 2), b = c(1, 1.125, 12.5), mean_v = c(-1.5, 3, 0.8),
                  sd_v = c(0.5, 2, 1), st0 = c(0.3, 0, 0.2), t0 = c(0.1, 0.25, 0))
  pos <- c(TRUE, FALSE, TRUE)
  tp <- c(0.5, 3, 0.005)
  set.seed(9)
  out <- capture.output(invisible(theoretical_dlba(P, pos, tp, debug = TRUE)))
  set.seed(9)
  t0s <- ref_t0_sampled(P)
  expect_identical(out, ref_parameter_table(P, pos, t0s, tp))
  # Numbers after the table come back in the stream's default format.
  out <- capture.output(invisible(plba(1, P, pos, c(0, 2, 0.01), debug = TRUE)))
  expect_match(out[length(out)], "^total_max = [0-9.]+$")
})

test_that("loading draws one uniform per accumulator, whatever st0", {
  x <- c(0.3, 0.7, 1.5)
  for (st0 in c(0, 0.4)) {
    P <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1, 0.5), st0 = st0, t0 = 0.2)
    set.seed(13)
    got <- fptpdf(x, P)
    after <- runif(1)
    set.seed(13)
    t0s <- ref_t0_sampled(P)
    expect_identical(got, ref_fptpdf(x, P, rep(TRUE, 3), t0s))
    expect_identical(after, runif(1))
  }
  # With st0 > 0 two loads give two non-decision times, so two results.
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), st0 = 0.4, t0 = 0.2)
  expect_false(identical(fptpdf(x, P), fptpdf(x, P)))
  set.seed(1); a <- fptpdf(x, P)
  set.seed(1); expect_identical(fptpdf(x, P), a)
})

test_that("truncation denominators follow the flags and never fall below 1e-10", {
  x <- c(0.4, 1, 2.5)
  cases <- list(
    list(mean_v = 1, sd_v = 1, pos = TRUE),
    list(mean_v = 1, sd_v = 1, pos = FALSE),
    list(mean_v = -50, sd_v = 1, pos = TRUE),    # Phi(-50) underflows: denominator 1e-10
    list(mean_v = -50, sd_v = 1, pos = FALSE),
    list(mean_v = -2, sd_v = 0.5, pos = TRUE),
    list(mean_v = 0, sd_v = 0, pos = TRUE)       # NaN quotient: denominator 1e-10
  )
  for (case in cases) {
    P <- par_matrix(A = 0.5, b = 1, mean_v = c(case$mean_v, 1), sd_v = c(case$sd_v, 1), t0 = 0.1)
    pos <- c(case$pos, TRUE)
    set.seed(4); d <- fptpdf(x, P, pos)
    set.seed(4); p <- fptcdf(x, P, pos)
    set.seed(4); t0s <- ref_t0_sampled(P)
    label <- paste(unlist(case), collapse = " ")
    expect_identical(d, ref_fptpdf(x, P, pos, t0s), label = label)
    expect_identical(p, ref_fptcdf(x, P, pos, t0s), label = label)
  }
  # Phi(-6.5) is below 1e-10: the floored denominator makes the truncated
  # distribution 1e10 times the untruncated one, well below 1.
  P <- par_matrix(A = 0.5, b = 1, mean_v = -6.5, sd_v = 1, t0 = 0)
  truncated <- fptcdf(c(5, 20), P, TRUE)
  expect_equal(truncated, fptcdf(c(5, 20), P, FALSE) * 1e10)
  expect_true(all(truncated > 0.1 & truncated < 0.4))
  P <- par_matrix(A = 0.5, b = 1, mean_v = -50, sd_v = 1, t0 = 0)
  out <- capture.output(invisible(fptpdf(1, P, TRUE, debug = TRUE)))
  expect_identical(out[3], "     0    0.50    1.00  -50.00    1.00    0.00    0.00    0.00       1    0.00")
})

test_that("validation accepts A = b, a negative drift mean and NaN, and stops at the first failure", {
  x <- seq(0.3, 2, length.out = 40)
  ok_sets <- list(
    par_matrix(A = c(1, 0.5), b = c(1, 1), mean_v = c(1, -2), t0 = 0.1),
    par_matrix(A = c(0.5, NA), b = 1, mean_v = 1, t0 = 0.1)
  )
  for (P in ok_sets) {
    n1PDF(0, P)  # the kept engine exists from here on
    set.seed(6)
    expect_silent(got <- n1PDF(x, P, debug = FALSE))
    set.seed(6)
    expect_identical(got, ref_n1pdf(x, P, c(TRUE, TRUE), ref_t0_sampled(P, default_engine = FALSE)))
  }
  # Messages with debug set: the first failing accumulator and parameter.
  msg_cases <- list(
    list(par_matrix(A = -1, b = 1, mean_v = 1), "invalid parameter A = -1.000000"),
    list(par_matrix(A = 0, b = -0.25, mean_v = 1), "invalid parameter b = -0.250000"),
    list(par_matrix(A = 0.5, b = 1, mean_v = 1, sd_v = -0.5), "invalid parameter sd_v = -0.500000"),
    list(par_matrix(A = 0.5, b = 1, mean_v = 1, st0 = -1e-7), "invalid parameter st0 = -0.000000"),
    list(par_matrix(A = 0.5, b = 1, mean_v = 1, t0 = -0.1), "invalid parameter t0 = -0.100000"),
    list(par_matrix(A = c(0.5, -2), b = 1, mean_v = 1, sd_v = c(-0.5, 1)), "invalid parameter sd_v = -0.500000"),
    list(par_matrix(A = c(0.5, 0.5), b = 1, mean_v = 1, t0 = c(0, -1234.5)), "invalid parameter t0 = -1234.500000")
  )
  for (case in msg_cases) {
    e <- error_of(n1PDF(1, case[[1]], debug = TRUE))
    expect_identical(conditionMessage(e), case[[2]])
    expect_s3_class(e, "std::runtime_error")
    e <- error_of(rlba_r(case[[1]], n = 2, debug = TRUE))
    expect_identical(conditionMessage(e), case[[2]])
  }
})

test_that("a start-point range above the threshold prints its line with debug and gives zeros", {
  P <- par_matrix(A = c(0.5, 2), b = c(1, 1), mean_v = 1, t0 = 0.1)
  x <- seq(0.2, 3, length.out = 40)
  set.seed(2)
  out <- capture.output(got <- n1PDF(x, P, debug = TRUE))
  expect_identical(out[1], "b must be greater than A. b = 1, A = 2")
  expect_identical(out[2:3], c("", "  Accu       A       b  mean_v    sd_v     st0      t0  t0+st0 +drift?   denom"))
  expect_identical(got, numeric(40))
  # Without debug: no line about b, but the table, and zeros.
  out <- capture.output(got <- n1PDF(x, P))
  expect_identical(out[1:2], c("", "  Accu       A       b  mean_v    sd_v     st0      t0  t0+st0 +drift?   denom"))
  expect_identical(got, numeric(40))
  # A negative t0 without debug: false, the table, zeros; no error.
  P <- par_matrix(A = 0.5, b = 1, mean_v = 1, t0 = c(0.1, -0.1))
  out <- capture.output(got <- n1PDF(x[1:3], P))
  expect_length(out, 6)
  expect_identical(got, numeric(3))
})

test_that("the kept engine of n1PDF resizes to every number of accumulators", {
  x <- seq(0.15, 2.5, length.out = 40)
  sets <- list(
    list(par_matrix(A = 0.5, b = 1, mean_v = c(2, 1, 0.5), sd_v = c(1, 0.7, 1.3), t0 = c(0.1, 0.2, 0.05)), c(TRUE, FALSE, TRUE)),
    list(par_matrix(A = 0.3, b = 0.9, mean_v = 1.2, t0 = 0.1), FALSE),
    list(par_matrix(A = 0.4, b = 1, mean_v = seq(-1, 3, length.out = 40), t0 = 0.12), rep(c(FALSE, TRUE), 20)),
    list(par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), t0 = 0.1, st0 = 0.2), c(TRUE, TRUE))
  )
  n1PDF(0, sets[[1]][[1]])
  for (s in sets) {
    set.seed(30)
    got <- n1PDF(x, s[[1]], s[[2]])
    after <- runif(1)
    set.seed(30)
    t0s <- ref_t0_sampled(s[[1]], default_engine = FALSE)
    expect_identical(got, ref_n1pdf(x, s[[1]], s[[2]], t0s))
    expect_identical(after, runif(1))
  }
})
