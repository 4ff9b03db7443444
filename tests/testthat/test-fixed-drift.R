# dLBA, pLBA, qLBA and rLBA at sd_v = 0: a drift without spread. The finishing
# time of an accumulator with rate v > 0 is (b - a) / v with a uniform on
# [0, A], uniform on [(b - A) / v, b / v]; with v <= 0 it never finishes.

# The race density of `response` with fixed drifts and st0 = 0, written with
# R's uniform distribution (independent of the compiled kernel).
uniform_race_density <- function(rt, response, A, b, t0, mean_v) {
  finish <- function(k, t) {
    v <- mean_v[k]
    if (v <= 0) return(list(f = 0 * t, F = 0 * t))
    list(f = dunif(t - t0, (b - A) / v, b / v), F = punif(t - t0, (b - A) / v, b / v))
  }
  g <- finish(response, rt)$f
  for (k in setdiff(seq_along(mean_v), response)) g <- g * (1 - finish(k, rt)$F)
  g
}

# Cases: the arguments of dLBA after rt and response, as lists.
fixed_cases <- list(
  two = list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 0),
  three_one_negative = list(A = 0.4, b = 0.9, t0 = 0.15, mean_v = c(1.2, -0.5, 0.8), sd_v = 0,
                            args.dist = list(posdrift = FALSE)),
  negative_truncated = list(A = 0.6, b = 1, t0 = 0.1, mean_v = c(-0.5, 1.1), sd_v = 0),
  mixed_spread = list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = c(0, 0.8)),
  with_st0 = list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 0, st0 = 0.15),
  three_with_st0 = list(A = 0.3, b = 0.8, t0 = 0.1, mean_v = c(1.5, 2, 1), sd_v = c(0, 0, 0.5), st0 = 0.2)
)

# Times spread over each case's support.
set.seed(218)
fixed_times <- sort(runif(60, 0.05, 1.4))

# Where a case's race density jumps or bends at st0 = 0.
case_breaks <- function(case) {
  v <- case$mean_v[case$mean_v > 0 & case$sd_v == 0]
  sort(unique(c(case$t0, case$t0 + c(case$b - case$A, case$b) / rep(v, each = 2))))
}

# The integral of f over [lower, upper], cut at the breaks.
integral_with_breaks <- function(f, lower, upper, breaks) {
  pieces <- c(lower, breaks[breaks > lower & breaks < upper], upper)
  sum(mapply(function(l, u) integrate(f, l, u, rel.tol = 1e-12)$value, head(pieces, -1), pieces[-1]))
}

test_that("the density at sd_v = 0 is the uniform-start closed form", {
  for (name in c("two", "three_one_negative", "negative_truncated", "with_st0")) {
    case <- fixed_cases[[name]]
    st0 <- if (is.null(case$st0)) 0 else case$st0
    for (r in seq_along(case$mean_v)) {
      f0 <- function(t) uniform_race_density(t, r, case$A, case$b, case$t0, case$mean_v)
      # With st0 > 0 the density is the average of f0 over [rt - st0, rt].
      expected <- if (st0 == 0) f0(fixed_times) else
        vapply(fixed_times, function(t) integral_with_breaks(f0, t - st0, t, case_breaks(case)) / st0, 0)
      got <- do.call(dLBA, c(list(rt = fixed_times, response = r), case))
      expect_equal(got, expected, tolerance = if (st0 == 0) 1e-14 else 1e-9, info = paste(name, r))
      # The distribution is the integral of the density, cut at its jumps.
      at <- fixed_times[c(10, 30, 50)]
      density <- function(t) do.call(dLBA, c(list(rt = t, response = r), case))
      expected <- vapply(at, function(t) integral_with_breaks(density, 0, t, c(case_breaks(case),
                                                                                case_breaks(case) + st0)), 0)
      expect_equal(do.call(pLBA, c(list(rt = at, response = r), case)), expected, tolerance = 1e-9,
                   info = paste(name, r))
    }
  }
})

test_that("sd_v = 0 is the limit of small sd_v, and qLBA inverts pLBA there", {
  # At sd_v = 1e-4 the normal drift rounds the jumps of the densities over
  # about 1e-4 s; times further from them agree closely. (Smaller sd_v
  # leaves the smooth kernel's quadratures too steep a step to resolve.)
  for (name in names(fixed_cases)) {
    case <- fixed_cases[[name]]
    small <- case
    small$sd_v[small$sd_v == 0] <- 1e-4
    st0 <- if (is.null(case$st0)) 0 else case$st0
    jumps <- c(case_breaks(case), case_breaks(case) + st0)
    away <- c(fixed_times[vapply(fixed_times, function(t) min(abs(t - jumps)) > 0.01, NA)], Inf)
    for (r in seq_along(case$mean_v)) {
      for (f in list(dLBA, pLBA))
        expect_lt(max(abs(do.call(f, c(list(rt = away, response = r), case)) -
                            do.call(f, c(list(rt = away, response = r), small)))), 1e-5)
      # qLBA inverts pLBA.
      chance <- do.call(pLBA, c(list(rt = Inf, response = r), case))
      if (chance == 0) next
      p <- c(0.1, 0.5, 0.9) * chance
      q <- do.call(qLBA, c(list(p = p, response = r), case))
      expect_equal(do.call(pLBA, c(list(rt = q, response = r), case)), p, tolerance = 1e-10, info = paste(name, r))
    }
  }
})

test_that("qLBA of a response's whole probability is the last time it can win", {
  # Without spread every accumulator with a positive drift has finished b /
  # mean_v after t0 + st0 * U, so a response wins by the earliest of those
  # times or not at all; the distribution is flat from there on.
  for (name in c("two", "three_one_negative", "negative_truncated", "with_st0")) {
    case <- fixed_cases[[name]]
    st0 <- if (is.null(case$st0)) 0 else case$st0
    v <- case$mean_v
    for (r in which(v > 0)) {
      last <- case$t0 + st0 + min(case$b / v[v > 0])
      expect_equal(do.call(qLBA, c(list(p = 1, response = r, scale_p = TRUE), case)), last, tolerance = 1e-10,
                   info = paste(name, r))
    }
  }
})

test_that("rLBA at sd_v = 0 draws the distribution pLBA gives", {
  set.seed(1818)
  n <- 20000
  for (name in c("two", "three_one_negative", "mixed_spread", "three_with_st0")) {
    case <- fixed_cases[[name]]
    trials <- do.call(rLBA, c(list(n = n), case))
    for (r in seq_along(case$mean_v)) {
      at <- quantile(c(trials$rt[trials$response %in% r], Inf), c(0.2, 0.5, 0.8), names = FALSE)
      observed <- vapply(at, function(t) mean(trials$response %in% r & trials$rt <= t), 0)
      expected <- do.call(pLBA, c(list(rt = at, response = r), case))
      expect_true(all(abs(observed - expected) <= 4 * sqrt(pmax(expected * (1 - expected), 1e-4) / n)),
                  info = paste(name, r))
    }
  }
  # A point start with a fixed drift finishes at b / mean_v exactly.
  point <- rLBA(5, A = 0, b = 1, t0 = 0.2, mean_v = c(2.5, 1.6), sd_v = 0)
  expect_identical(point$rt, rep(0.2 + 1 / 2.5, 5))
  expect_identical(point$response, rep(1L, 5))
})

test_that("log_likelihood at sd_v = 0 is the sum of the log densities of dLBA", {
  # The likelihood runs on the same kernel, so the limit comes with it.
  model <- build_model(factors = list(S = "s1"), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  data <- data.frame(RT = c(0.45, 0.5, 0.47, 0.52), R = c("r1", "r2", "r1", "r2"), Condition = "s1")
  for (st0 in c(0, 0.05)) {
    p <- c(A = 0.5, B = 0.5, mean_v.r1 = 2, mean_v.r2 = 1.8, sd_v = 0, st0 = st0, t0 = 0.2)
    densities <- dLBA(data$RT, c(1, 2, 1, 2), A = 0.5, b = 1, t0 = 0.2, mean_v = c(2, 1.8), sd_v = 0, st0 = st0)
    expect_equal(log_likelihood(model, p, data, min_density = 0), sum(log(densities)), tolerance = 1e-8)
  }
})
