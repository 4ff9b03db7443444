# Routines on the time grid: theoretical_dlba, theoretical_plba, plba and
# dlba_inverse_external, and the checks of the time parameter.

grid_models <- list(
  unequal_t0 = list(P = par_matrix(A = c(0.5, 0.3), b = c(1, 1.2), mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = c(0.1, 0.3)),
                    pos = c(TRUE, TRUE)),
  equal_t0   = list(P = par_matrix(A = c(0.5, 0.3, 0.6), b = 1, mean_v = c(2, 1, 1.5), t0 = 0.2),
                    pos = c(TRUE, FALSE, TRUE)),
  st0        = list(P = par_matrix(A = 0.4, b = c(0.9, 1.1), mean_v = c(1.2, -0.6), sd_v = c(0.9, 1.3),
                                   st0 = c(0.25, 0.1), t0 = 0.15),
                    pos = c(TRUE, FALSE)),
  one        = list(P = par_matrix(A = 0.5, b = 1, mean_v = 1.5, t0 = 0.2), pos = TRUE)
)
grid_parameters <- list(c(0, 10, 0.01), c(0, 1, 0.1), c(0, 0.3, 0.1), c(1, 1, 0.1), c(0.3, 3, 0.5),
                        c(0.05, 2.5, 0.07))

test_that("theoretical_dlba and theoretical_plba reproduce the grid densities and the rectangle rule", {
  for (name in names(grid_models)) {
    m <- grid_models[[name]]
    for (tp in grid_parameters) {
      label <- paste(name, paste(tp, collapse = " "))
      set.seed(505); d <- theoretical_dlba(m$P, m$pos, tp)
      set.seed(505); p <- theoretical_plba(m$P, m$pos, tp)
      after <- runif(1)
      set.seed(505); t0s <- ref_t0_sampled(m$P)
      expect_identical(after, runif(1), label = label)
      expect_identical(d, ref_theoretical_dlba(m$P, m$pos, t0s, tp), label = label)
      expect_identical(p, ref_theoretical_plba(m$P, m$pos, t0s, tp), label = label)
      expect_null(names(d)); expect_null(names(p))
    }
  }
})

test_that("the grid has trunc((tmax - tmin) / dt) + 1 points and ends at t0 + tmax", {
  P <- grid_models$unequal_t0$P
  counts <- list(list(c(0, 10, 0.01), 1001L), list(c(0, 1, 0.1), 11L), list(c(0, 0.3, 0.1), 3L),
                 list(c(1, 1, 0.1), 1L), list(c(0, 2, 0.7), 3L))
  for (case in counts) {
    expect_identical(lengths(theoretical_dlba(P, time_parameter_r = case[[1]])), rep(case[[2]], 2))
    expect_identical(lengths(theoretical_plba(P, time_parameter_r = case[[1]])), rep(case[[2]], 2))
  }
  # c(0, 0.3, 0.1): decision times 0, 0.1 and 0.3 on each accumulator's grid.
  d <- theoretical_dlba(P, time_parameter_r = c(0, 0.3, 0.1))
  at_1 <- dlba(0.1 + c(0, 0.1, 0.3), P)[[1]]
  at_2 <- dlba(0.3 + c(0, 0.1, 0.3), P)[[2]]
  expect_identical(d, list(at_1, at_2))
  # One point at t0 + tmax.
  expect_identical(theoretical_dlba(P, time_parameter_r = c(1, 1, 0.1)),
                   list(dlba(1.1, P)[[1]], dlba(1.3, P)[[2]]))
  # The grid is integer-valued when the time parameter is.
  expect_identical(theoretical_dlba(P, time_parameter_r = c(0L, 3L, 1L)),
                   theoretical_dlba(P, time_parameter_r = c(0, 3, 1)))
})

test_that("the rectangle rule: F[0] uncapped, then capped at 1; non-finite increments skipped", {
  # Coarse steps from inside the first accumulator's bulk: D[0] dt > 1.
  P <- grid_models$unequal_t0$P
  p <- theoretical_plba(P, time_parameter_r = c(0.3, 3, 0.5))
  d <- theoretical_dlba(P, time_parameter_r = c(0.3, 3, 0.5))
  expect_gt(p[[1]][1], 1)
  expect_identical(p[[1]][1], d[[1]][1] * 0.5)
  expect_identical(p[[1]][-1], rep(1, 5))
  # sd_v = Inf: the second accumulator's distribution is NaN from its t0 on,
  # so the first one's race density is NaN there and adds nothing.
  Pnan <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), sd_v = c(1, Inf), t0 = c(0.1, 0.4))
  set.seed(8); d <- theoretical_dlba(Pnan, time_parameter_r = c(0, 2, 0.05))
  set.seed(8); p <- theoretical_plba(Pnan, time_parameter_r = c(0, 2, 0.05))
  nan_from <- which(is.nan(d[[1]]))[1]
  expect_identical(nan_from, 7L)   # observed time 0.4
  expect_true(all(is.nan(d[[1]][nan_from:41])))
  expect_identical(p[[1]][nan_from:41], rep(p[[1]][nan_from - 1], 41 - nan_from + 1))
  expect_true(all(is.finite(p[[2]])))
})

test_that("plba reads each accumulator's distribution on its own grid of observed times", {
  x <- c(-1, 0, 0.1, 0.15, 0.3, 0.30001, 0.35, seq(0.4, 3, length.out = 30), 9.99, 10, 10.3, 12, NaN, NA)
  for (name in names(grid_models)) {
    m <- grid_models[[name]]
    for (tp in grid_parameters) {
      label <- paste(name, paste(tp, collapse = " "))
      set.seed(606)
      got <- plba(x, m$P, m$pos, tp)
      after <- runif(1)
      set.seed(606)
      t0s <- ref_t0_sampled(m$P)
      expect_identical(after, runif(1), label = label)
      expect_identical(got, ref_plba(x, m$P, m$pos, t0s, tp), label = label)
    }
  }
})

test_that("plba is 0 until each accumulator's non-decision time and ends at its grid total", {
  P <- par_matrix(A = c(0.5, 0.3), b = c(1, 1.2), mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = c(0.3, 0.5))
  tp <- c(0, 10, 0.01)
  got <- plba(c(0, 0.2, 0.3, 0.45, 0.5), P, time_parameter_r = tp)
  expect_identical(got[[1]][1:3], c(0, 0, 0))
  expect_gt(got[[1]][4], 0)
  expect_identical(got[[2]], rep(0, 5))
  totals <- vapply(theoretical_plba(P, time_parameter_r = tp), function(F) F[1001], numeric(1))
  far <- plba(c(10.5, 10.7, 100, NaN), P, time_parameter_r = tp)
  expect_identical(far, list(rep(totals[1], 4), rep(totals[2], 4)))
  # Just above the origin: between F[0] and F[1].
  F <- theoretical_plba(P, time_parameter_r = tp)[[1]]
  v <- plba(0.305, P, time_parameter_r = tp)[[1]]
  expect_true(v > F[1] && v < F[2])
  # An empty x; a one-point grid.
  expect_identical(plba(numeric(0), P), list(numeric(0), numeric(0)))
  one <- plba(c(0.3, 1.30001, 2, 50), P, time_parameter_r = c(1, 1, 0.1))
  F0 <- vapply(theoretical_plba(P, time_parameter_r = c(1, 1, 0.1)), `[`, numeric(1), 1)
  expect_identical(one[[1]], c(0, F0[1], F0[1], F0[1]))
})

test_that("plba agrees with the integral of dlba over observed times", {
  P <- par_matrix(A = c(0.5, 0.3), b = c(1, 1.2), mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = c(0.3, 0.45))
  tp <- c(0, 6, 0.001)
  x <- c(0.5, 0.7, 1, 1.5, 2.5, 6.5)
  got <- plba(x, P, time_parameter_r = tp)
  for (k in 1:2) {
    integral <- vapply(x, function(t)
      integrate(function(s) dlba(s, P)[[k]], P[6, k], t, rel.tol = 1e-9)$value, numeric(1))
    expect_lt(max(abs(got[[k]] - integral)), 0.005, label = paste("accumulator", k))
  }
  # Together the two accumulators have almost surely responded.
  expect_equal(got[[1]][6] + got[[2]][6], 1, tolerance = 0.005)
})

test_that("plba rescales totals above 1.0001 and prints them with debug", {
  P <- grid_models$unequal_t0$P
  tp <- c(0.3, 3, 0.5)
  set.seed(9)
  out <- capture.output(got <- plba(c(0.5, 1, 5), P, time_parameter_r = tp, debug = TRUE))
  set.seed(9)
  t0s <- ref_t0_sampled(P)
  F <- ref_theoretical_plba(P, c(TRUE, TRUE), t0s, tp)
  total <- F[[1]][6] + F[[2]][6]
  expect_gt(total, 1.0001)
  expect_identical(out, c(ref_parameter_table(P, c(TRUE, TRUE), t0s, tp),
                          sprintf("total_max = %g", total),
                          sprintf("Normalising using the scale factor = %g", 1 / total)))
  expect_identical(got[[1]][3], F[[1]][6] * (1 / total))
  expect_equal(got[[1]][3] + got[[2]][3], 1)
  # A total below 1: one line, values unchanged.
  out <- capture.output(got <- plba(20, P, debug = TRUE))
  expect_match(out[length(out)], "^total_max = 0\\.99[0-9]*$")
  expect_identical(unlist(got), vapply(theoretical_plba(P), function(F) F[1001], numeric(1)))
  expect_silent(plba(1, P, time_parameter_r = tp))
})

test_that("dlba_inverse_external reads the responding accumulator's grid density", {
  tp <- c(0, 3, 0.01)
  for (name in names(grid_models)) {
    m <- grid_models[[name]]
    n_acc <- ncol(m$P)
    x <- c(-0.1, 0, 0.05, 0.1, seq(0.15, 2.95, length.out = 34), 3, 3.0001, NaN, 0.5)
    response <- c(rep(seq_len(n_acc) - 1L, length.out = 40), 0L, n_acc, -1L, NA)[seq_along(x)]
    response[41:42] <- c(n_acc, -1L)
    set.seed(707)
    got <- dlba_inverse_external(x, response, m$P, m$pos, tp)
    after <- runif(1)
    set.seed(707)
    t0s <- ref_t0_sampled(m$P)
    expect_identical(after, runif(1), label = name)
    expect_identical(got, ref_dlba_inverse(x, response, m$P, m$pos, t0s, tp), label = name)
  }
})

test_that("dlba_inverse_external's edge cases", {
  P <- grid_models$unequal_t0$P
  tp <- c(0, 3, 0.01)
  D <- theoretical_dlba(P, time_parameter_r = tp)
  # Responses out of range, negative or missing, and times outside [tmin, tmax].
  expect_identical(dlba_inverse_external(c(1, 1, 1, -0.001, 3.001), c(2L, -1L, NA, 0L, 1L), P,
                                         time_parameter_r = tp), rep(0, 5))
  # tmin and tmax are inside; a time before the grid's start or missing gets D[0].
  expect_identical(dlba_inverse_external(c(0, 0.05, NaN, 3), c(0L, 1L, 1L, 0L), P, time_parameter_r = tp),
                   c(D[[1]][1], D[[2]][1], D[[2]][1], D[[1]][291]))
  # At a grid point the density is the grid value, up to rounding.
  grid_1 <- 0.1 + (0:300) * 0.01
  expect_equal(dlba_inverse_external(grid_1[c(2, 50, 200)], c(0L, 0L, 0L), P, time_parameter_r = tp),
               D[[1]][c(2, 50, 200)], tolerance = 1e-12)
  # Responses given as doubles are truncated toward zero.
  expect_identical(dlba_inverse_external(c(1, 1), c(0.7, 1.9), P, time_parameter_r = tp),
                   dlba_inverse_external(c(1, 1), c(0L, 1L), P, time_parameter_r = tp))
  expect_identical(dlba_inverse_external(numeric(0), integer(0), P), numeric(0))
  # More responses than times are fine; fewer are refused before any draw.
  x40 <- seq(0.2, 2, length.out = 40)
  set.seed(1); a <- dlba_inverse_external(x40, rep(0:1, 25), P)
  set.seed(1); expect_identical(a, dlba_inverse_external(x40, rep(0:1, 20), P))
  set.seed(1)
  e <- error_of(dlba_inverse_external(x40, rep(0L, 39), P))
  expect_identical(conditionMessage(e), "response must have one entry per element of x (40); it has 39")
  after <- runif(1); set.seed(1); expect_identical(after, runif(1))
})

test_that("every routine with a time parameter checks it first, in order", {
  P <- grid_models$unequal_t0$P
  routines <- list(
    theoretical_dlba = function(tp) theoretical_dlba(P, time_parameter_r = tp),
    theoretical_plba = function(tp) theoretical_plba(P, time_parameter_r = tp),
    plba = function(tp) plba(c(0.5, 1), P, time_parameter_r = tp),
    dlba_inverse_external = function(tp) dlba_inverse_external(c(0.5, 1), c(0L, 1L), P, time_parameter_r = tp),
    rlba_r = function(tp) rlba_r(P, time_parameter_r = tp, n = 10),
    rlba_r_inverse = function(tp) rlba_r(P, time_parameter_r = tp, n = 10, use_inverse_method = TRUE)
  )
  length_msg <- "time_parameter_r must be length 3: c(tmin, tmax, dt)"
  cases <- list(
    list(c(0, 1), length_msg),
    list(c(0, 1, -1, 2), length_msg),
    list(numeric(0), length_msg),
    list(seq(0, 1, length.out = 40), length_msg),
    list(c(0, -1, 0), "dt must be > 0"),
    list(c(0, 1, -0.1), "dt must be > 0"),
    list(c(0, 1, NA), "dt must be > 0"),
    list(c(2, 1, 0.1), "tmax must be >= tmin"),
    list(c(NA, 1, 0.1), "tmax must be >= tmin"),
    list(c(0, NaN, 0.1), "tmax must be >= tmin"),
    list(c(0, 4294967295, 1),
         "time_parameter_r gives too many grid points: trunc((tmax - tmin) / dt) + 1 must not exceed 4294967295"),
    list(c(0, Inf, 0.1),
         "time_parameter_r gives too many grid points: trunc((tmax - tmin) / dt) + 1 must not exceed 4294967295")
  )
  for (name in names(routines)) {
    for (case in cases) {
      set.seed(10)
      e <- error_of(routines[[name]](case[[1]]))
      label <- paste(name, paste(case[[1]], collapse = " "))
      expect_identical(conditionMessage(e), case[[2]], label = label)
      after <- runif(1)
      set.seed(10)
      expect_identical(after, runif(1), label = label)
    }
    # tmin = tmax is a one-point grid.
    expect_no_error(routines[[name]](c(1, 1, 0.5)))
  }
  expect_identical(lengths(theoretical_plba(P, time_parameter_r = c(1, 1, 0.5))), c(1L, 1L))
})
