# rlba_r: simulated trials by racing the accumulators or by inverse transform
# over the grid densities.

rlba_models <- list(
  two       = list(P = par_matrix(A = c(0.5, 0.3), b = c(1, 1.2), mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = c(0.2, 0.3)),
                   pos = c(TRUE, TRUE)),
  mixed     = list(P = par_matrix(A = c(0.6, 0.4, 0.5), b = c(1.1, 0.9, 1), mean_v = c(1.5, -2, 0.8),
                                  sd_v = c(0.8, 1, 1.3), st0 = c(0.2, 0, 0.1), t0 = c(0.1, 0.25, 0.15)),
                   pos = c(FALSE, TRUE, FALSE)),
  below_one = list(P = par_matrix(A = 0.5, b = 1, mean_v = c(0.5, -0.5), sd_v = 1, t0 = c(0.2, 0.3)),
                   pos = c(FALSE, FALSE)),
  forty     = list(P = par_matrix(A = 0.5, b = 1, mean_v = seq(-1, 3, length.out = 40), t0 = 0.1),
                   pos = rep(TRUE, 40))
)

test_that("racing reproduces the seeded trials and leaves the stream after the last drift", {
  for (name in names(rlba_models)) {
    m <- rlba_models[[name]]
    n <- if (name == "forty") 6 else 150
    set.seed(909)
    got <- rlba_r(m$P, m$pos, n = n)
    after <- runif(1)
    set.seed(909)
    expect_identical(got, ref_rlba(m$P, m$pos, c(0, 10, 0.01), n), label = name)
    expect_identical(after, runif(1), label = name)
  }
})

test_that("the inverse method reproduces the seeded trials with one uniform per trial", {
  grids <- list(c(0, 3, 0.01), c(0, 0.3, 0.1), c(0.1, 2.5, 0.07), c(0, 10, 0.01))
  for (name in names(rlba_models)) {
    m <- rlba_models[[name]]
    for (tp in grids) {
      label <- paste(name, paste(tp, collapse = " "))
      set.seed(1010)
      got <- rlba_r(m$P, m$pos, tp, n = 300, use_inverse_method = TRUE)
      after <- runif(1)
      set.seed(1010)
      expect_identical(got, ref_rlba(m$P, m$pos, tp, 300, inverse = TRUE), label = label)
      expect_identical(after, runif(1), label = label)
    }
  }
  # A one-point grid has no mass: every trial is the last accumulator at its
  # first grid time.
  P <- rlba_models$two$P
  got <- rlba_r(P, time_parameter_r = c(1, 1, 0.1), n = 40, use_inverse_method = TRUE)
  expect_identical(got, data.frame(RT = rep(1.3, 40), R = rep(1, 40)))
})

test_that("the result is a data frame of n rows with double columns RT and R", {
  P <- rlba_models$two$P
  for (inverse in c(FALSE, TRUE)) {
    got <- rlba_r(P, n = 40, use_inverse_method = inverse)
    expect_s3_class(got, "data.frame")
    expect_identical(names(got), c("RT", "R"))
    expect_type(got$RT, "double")
    expect_type(got$R, "double")
    expect_identical(attr(got, "row.names"), 1:40)
    expect_true(all(got$R %in% c(0, 1)))
    expect_identical(nrow(rlba_r(P, n = 2.9, use_inverse_method = inverse)), 2L)
    empty <- rlba_r(P, n = 0, use_inverse_method = inverse)
    expect_identical(empty, data.frame(RT = numeric(0), R = numeric(0)))
    # No trial, no draw beyond the parameter loads.
    after <- next_uniform_after(4, rlba_r(P, n = 0, use_inverse_method = inverse))
    set.seed(4); runif(4)
    expect_identical(after, runif(1))
  }
  set.seed(1); a <- rlba_r(rlba_models$mixed$P, n = 50)
  set.seed(1); expect_identical(rlba_r(rlba_models$mixed$P, n = 50), a)
})

test_that("ties keep the earlier accumulator", {
  # b = 0: every accumulator finishes at its non-decision time.
  P <- par_matrix(A = 0, b = 0, mean_v = c(1, 2, 3), t0 = 0.25)
  expect_identical(rlba_r(P, n = 40), data.frame(RT = rep(0.25, 40), R = rep(0, 40)))
  P[6, 3] <- 0.2
  expect_identical(rlba_r(P, n = 40), data.frame(RT = rep(0.2, 40), R = rep(2, 40)))
})

test_that("invalid parameters give the table and all-zero trials, or an error with debug", {
  P <- par_matrix(A = c(0.5, 2), b = c(1, 1), mean_v = c(2, 1), t0 = 0.2)
  for (inverse in c(FALSE, TRUE)) {
    set.seed(14)
    out <- capture.output(got <- rlba_r(P, n = 40, use_inverse_method = inverse))
    after <- runif(1)
    set.seed(14)
    t0s <- ref_t0_sampled(P)
    expect_identical(out, ref_parameter_table(P, c(TRUE, TRUE), t0s))
    expect_identical(got, data.frame(RT = numeric(40), R = numeric(40)))
    expect_identical(after, runif(1))
    # With debug the line about b and A comes first.
    out <- capture.output(got <- rlba_r(P, n = 40, use_inverse_method = inverse, debug = TRUE))
    expect_identical(out[1:3], c("b must be greater than A. b = 1, A = 2", "",
                                 "  Accu       A       b  mean_v    sd_v     st0      t0  t0+st0 +drift?   denom"))
    expect_identical(got, data.frame(RT = numeric(40), R = numeric(40)))
    e <- error_of(rlba_r(par_matrix(A = 0.5, b = 1, mean_v = 1, sd_v = c(1, -0.25)), n = 3,
                         use_inverse_method = inverse, debug = TRUE))
    expect_identical(conditionMessage(e), "invalid parameter sd_v = -0.250000")
  }
  # Valid parameters with debug: the table, then the trials.
  set.seed(15)
  out <- capture.output(got <- rlba_r(rlba_models$two$P, n = 5, debug = TRUE))
  set.seed(15)
  expect_identical(out, ref_parameter_table(rlba_models$two$P, c(TRUE, TRUE), ref_t0_sampled(rlba_models$two$P)))
  set.seed(15)
  expect_identical(got, ref_rlba(rlba_models$two$P, c(TRUE, TRUE), c(0, 10, 0.01), 5))
})

test_that("a non-finite response time stops the race where the first trial meets it", {
  msg <- "LBA's r function generates non-finite response time."
  cases <- list(
    # b = Inf in the second accumulator: after two drifts.
    list(P = par_matrix(A = 0.5, b = c(1, Inf), mean_v = 1, t0 = 0.1), drifts = 2),
    # A missing threshold in the first accumulator: after one drift, before
    # the second accumulator's sampler would refuse its sd_v.
    list(P = par_matrix(A = 0.5, b = c(NA, 1), mean_v = 1, sd_v = c(1, 0), t0 = 0.1), drifts = 1),
    list(P = par_matrix(A = 0.5, b = c(Inf, 1), mean_v = c(1, NA), t0 = 0.1), drifts = 1)
  )
  for (case in cases) {
    set.seed(16)
    e <- error_of(rlba_r(case$P, n = 40))
    after <- runif(1)
    expect_identical(conditionMessage(e), msg)
    expect_identical(class(e), c("std::runtime_error", "C++Error", "error", "condition"))
    set.seed(16)
    runif(2 + 2 + 2 * 40)
    for (j in seq_len(case$drifts)) ref_tnorm(1, 1, 0, Inf)
    expect_identical(after, runif(1))
  }
})

test_that("n must be a count that fits 32 bits, checked before any draw", {
  P <- rlba_models$two$P
  n_msg <- "n must be a number from 0 to 4294967295 (a count of trials)"
  cases <- list(
    list(-1, n_msg), list(-0.5, n_msg), list(NA, n_msg), list(NaN, n_msg), list(2^32, n_msg), list(Inf, n_msg),
    list(c(1, 2), "Expecting a single value: [extent=2]."),
    list(numeric(0), "Expecting a single value: [extent=0]."),
    list("10", "Not compatible with requested type: [type=character; target=double]."),
    list(2^31, "n times the number of accumulators must not exceed 4294967295")
  )
  for (inverse in c(FALSE, TRUE)) {
    for (case in cases) {
      set.seed(17)
      e <- error_of(rlba_r(P, n = case[[1]], use_inverse_method = inverse))
      after <- runif(1)
      expect_identical(conditionMessage(e), case[[2]], label = deparse(case[[1]]))
      set.seed(17)
      expect_identical(after, runif(1))
    }
  }
  e <- error_of(rlba_r(rlba_models$forty$P, n = 2^32 / 40 + 1))
  expect_identical(conditionMessage(e), "n times the number of accumulators must not exceed 4294967295")
})

# Defective distribution P(R = k, RT <= t) by integrating dlba.
integrated_cdf <- function(t, P, pos, k) {
  vapply(t, function(ti) {
    if (ti <= P[6, k]) return(0)
    integrate(function(s) dlba(s, P, pos)[[k]], P[6, k], ti, rel.tol = 1e-8)$value
  }, numeric(1))
}

test_that("raced trials follow the integrated race densities", {
  m <- rlba_models$two
  set.seed(2025)
  trials <- rlba_r(m$P, m$pos, n = 1e5)
  for (k in 1:2) {
    rt <- trials$RT[trials$R == k - 1]
    p_k <- integrated_cdf(30, m$P, m$pos, k)
    expect_lt(abs(length(rt) / 1e5 - p_k), 0.006)
    q <- quantile(rt, c(0.1, 0.3, 0.5, 0.7, 0.9), names = FALSE)
    expect_lt(max(abs(integrated_cdf(q, m$P, m$pos, k) / p_k - c(0.1, 0.3, 0.5, 0.7, 0.9))), 0.015,
              label = paste("quantiles of accumulator", k))
  }
  expect_true(all(trials$RT > 0.2))
})

test_that("raced trials agree with rtdists' rLBA", {
  skip_if_not_installed("rtdists")
  m <- rlba_models$two
  set.seed(2026)
  ours <- rlba_r(m$P, m$pos, n = 2e4)
  theirs <- rtdists::rLBA(2e4, A = as.list(m$P[1, ]), b = as.list(m$P[2, ]), t0 = as.list(m$P[6, ]),
                          mean_v = m$P[3, ], sd_v = m$P[4, ], silent = TRUE)
  expect_lt(abs(mean(ours$R == 0) - mean(theirs$response == 1)), 0.015)
  for (k in 1:2) {
    p <- suppressWarnings(ks.test(ours$RT[ours$R == k - 1], theirs$rt[theirs$response == k])$p.value)
    expect_gt(p, 0.001, label = paste("KS accumulator", k))
  }
})

# Trapezoid masses and tables of the grid densities, by accumulator.
grid_tables <- function(P, pos, tp) {
  set.seed(1)
  D <- theoretical_dlba(P, pos, tp)
  set.seed(1)
  grid <- ref_time_grid(ref_t0_sampled(P), tp)
  lapply(seq_along(D), function(j) {
    C <- c(0, cumsum((D[[j]][-1] + D[[j]][-length(D[[j]])]) * 0.5 * diff(grid[j, ])))
    list(time = grid[j, ], C = C)
  })
}

test_that("inverse-method trials follow the grid densities, also when their masses sum below 1", {
  tp <- c(0, 5, 0.01)
  for (name in c("two", "below_one", "mixed")) {
    m <- rlba_models[[name]]
    P <- m$P
    P[5, ] <- 0   # one non-decision time per accumulator, known in advance
    tables <- grid_tables(P, m$pos, tp)
    mass <- vapply(tables, function(tb) tb$C[length(tb$C)], numeric(1))
    total <- sum(mass)
    if (name == "below_one") expect_lt(total, 0.85)
    set.seed(2027)
    trials <- rlba_r(P, m$pos, tp, n = 1e5, use_inverse_method = TRUE)
    for (j in seq_along(tables)) {
      rt <- trials$RT[trials$R == j - 1]
      expect_lt(abs(length(rt) / 1e5 - mass[j] / total), 0.006, label = paste(name, j))
      # The last accumulator does not collect the mass missing from 1.
      if (name == "below_one" && j == 2) expect_gt(mass[j] + (1 - total) - length(rt) / 1e5, 0.1)
      points <- tables[[j]]$time[seq(20, length(tables[[j]]$time), by = 20)]
      empirical <- vapply(points, function(t) sum(rt <= t), numeric(1)) / length(rt)
      expected <- approx(tables[[j]]$time, tables[[j]]$C, points)$y / mass[j]
      # Dvoretzky-Kiefer-Wolfowitz bound at level 1e-4 for this many trials.
      expect_lt(max(abs(empirical - expected)), sqrt(log(2e4) / (2 * length(rt))), label = paste(name, j))
    }
  }
})
