# First-passage density and distribution of one accumulator: fptpdf, fptcdf.

# Models for the first accumulator: point start (A = 0), the threshold of
# the point-start branch (A = 1e-10 uses the general formulas), truncated
# and untruncated drifts, negative drift means, st0 > 0.
first_passage_models <- list(
  general     = list(P = par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = 0.2), pos = c(TRUE, TRUE)),
  untruncated = list(P = par_matrix(A = 0.7, b = 1.2, mean_v = 1.5, sd_v = 0.6, t0 = 0.1), pos = FALSE),
  point_start = list(P = par_matrix(A = 0, b = 1, mean_v = 1.3, sd_v = 0.9, t0 = 0.15), pos = TRUE),
  tiny_range  = list(P = par_matrix(A = c(1e-10, 0.5), b = 1, mean_v = 1, t0 = 0.1), pos = c(FALSE, TRUE)),
  below_range = list(P = par_matrix(A = 9e-11, b = 1, mean_v = 1, t0 = 0.1), pos = TRUE),
  negative_v  = list(P = par_matrix(A = 0.4, b = 0.9, mean_v = -1, sd_v = 1.5, t0 = 0.05), pos = TRUE),
  st0         = list(P = par_matrix(A = 0.5, b = 1, mean_v = c(1, 2, 3), st0 = 0.3, t0 = 0.1), pos = c(TRUE, FALSE, TRUE)),
  equal_A_b   = list(P = par_matrix(A = 1, b = 1, mean_v = 2, t0 = 0), pos = TRUE)
)

# Times before, at and after t0, far out, missing and infinite; forty of them
# so that a read past the end is seen.
first_passage_times <- c(0, 0.05, 0.1, 0.15, 0.2, 0.2000001, 0.25, seq(0.3, 3, length.out = 30),
                         10, 1e3, NA, NaN, Inf, -Inf)

test_that("fptpdf and fptcdf reproduce the formulas with the seeded non-decision time", {
  x <- first_passage_times
  for (name in names(first_passage_models)) {
    m <- first_passage_models[[name]]
    set.seed(101); d <- fptpdf(x, m$P, m$pos)
    set.seed(101); p <- fptcdf(x, m$P, m$pos)
    set.seed(101); t0s <- ref_t0_sampled(m$P)
    expect_identical(d, ref_fptpdf(x, m$P, m$pos, t0s), label = paste("fptpdf", name))
    expect_identical(p, ref_fptcdf(x, m$P, m$pos, t0s), label = paste("fptcdf", name))
    expect_length(d, length(x))
  }
})

test_that("the worked numbers hold", {
  # A = 0, b = 1, v = 1, s = 1, untruncated, t = 0.5: 4 phi(1) and P(v > 2).
  P <- par_matrix(A = 0, b = 1, mean_v = 1, sd_v = 1, t0 = 0)
  expect_equal(fptpdf(0.5, P, FALSE), 4 * dnorm(1), tolerance = 1e-14)
  expect_equal(fptcdf(0.5, P, FALSE), pnorm(2, 1, 1, lower.tail = FALSE), tolerance = 1e-14)
  expect_equal(round(c(fptpdf(0.5, P, FALSE), fptcdf(0.5, P, FALSE)), 4), c(0.9679, 0.1587))
  # Without truncation the distribution tends to Phi(v / s); with it, to 1.
  P <- par_matrix(A = 0.5, b = 1, mean_v = 0.8, sd_v = 1.6, t0 = 0)
  expect_equal(fptcdf(1e4, P, FALSE), pnorm(0.5), tolerance = 1e-4)
  expect_equal(fptcdf(1e5, P, TRUE), 1, tolerance = 1e-4)
  # mean_v = 0, sd_v = 1 truncated: denominator 0.5, twice the untruncated
  # values, the distribution clamped at 1.
  P <- par_matrix(A = 0.5, b = 1, mean_v = 0, sd_v = 1, t0 = 0.1)
  x <- c(0.3, 0.8, 2, 6)
  expect_equal(fptpdf(x, P, TRUE), 2 * fptpdf(x, P, FALSE))
  expect_equal(fptcdf(x, P, TRUE), pmin(1, 2 * fptcdf(x, P, FALSE)))
  expect_equal(fptcdf(1e4, P, TRUE), 1, tolerance = 1e-3)
  expect_lte(max(fptcdf(10^(0:6), P, TRUE)), 1)
})

test_that("floors: before t0 the density is 1e-10 and the distribution 0; NaN density becomes 1e-10", {
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), t0 = 0.3)
  x <- c(-1, 0, 0.1, 0.2999999)
  expect_identical(fptpdf(x, P), rep(1e-10, 4))
  expect_identical(fptcdf(x, P), rep(0, 4))
  # Point start at decision time 0: b / 0^2 * 0 is undefined, floored.
  P <- par_matrix(A = 0, b = 1, mean_v = 1, t0 = 0.3)
  expect_identical(fptpdf(0.3, P), 1e-10)
  # A missing time keeps the distribution missing but floors the density.
  expect_identical(fptpdf(NA_real_, P), 1e-10)
  expect_true(is.na(fptcdf(NA_real_, P)))
  # Far in the tail the density never goes below the floor.
  expect_identical(fptpdf(1e6, par_matrix(A = 0.5, b = 1, mean_v = 3, sd_v = 0.1)), 1e-10)
})

test_that("only the first column is evaluated, but every column is loaded", {
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1, 4), st0 = c(0, 0.5, 0.5), t0 = 0.1)
  x <- seq(0.05, 2, length.out = 40)
  after <- next_uniform_after(3, got <- fptpdf(x, P))
  set.seed(3); t0s <- ref_t0_sampled(P)
  expect_identical(after, runif(1))
  expect_identical(got, fptpdf(x, P[, 1, drop = FALSE]))
  expect_identical(fptpdf(numeric(0), P), numeric(0))
  expect_identical(fptcdf(numeric(0), P), numeric(0))
})

test_that("fptpdf and fptcdf agree with rtdists' dlba_norm and plba_norm", {
  skip_if_not_installed("rtdists")
  cases <- list(
    list(A = 0.5, b = 1, t0 = 0.2, v = 2, s = 1, pos = TRUE),
    list(A = 0.5, b = 1, t0 = 0.2, v = 2, s = 1, pos = FALSE),
    list(A = 1.1, b = 1.6, t0 = 0.05, v = 0.4, s = 0.7, pos = TRUE),
    list(A = 0.3, b = 0.8, t0 = 0.3, v = -0.5, s = 1.2, pos = TRUE),
    list(A = 0.3, b = 0.8, t0 = 0.3, v = -0.5, s = 1.2, pos = FALSE),
    list(A = 0, b = 1, t0 = 0.1, v = 1.5, s = 0.5, pos = TRUE)
  )
  for (case in cases) {
    P <- par_matrix(A = case$A, b = case$b, mean_v = case$v, sd_v = case$s, t0 = case$t0)
    x <- case$t0 + c(0.05, 0.1, 0.3, 0.6, 1, 1.5, 2.5, 4)
    d <- fptpdf(x, P, case$pos)
    p <- fptcdf(x, P, case$pos)
    label <- paste(unlist(case), collapse = " ")
    keep <- d > 1e-8
    expect_gt(sum(keep), 4)
    expect_equal(d[keep], rtdists::dlba_norm(x, case$A, case$b, case$t0, case$v, case$s, posdrift = case$pos)[keep],
                 tolerance = 1e-10, label = label)
    expect_equal(p, rtdists::plba_norm(x, case$A, case$b, case$t0, case$v, case$s, posdrift = case$pos),
                 tolerance = 1e-10, label = label)
  }
})
