# dLBA, pLBA, qLBA, rLBA: the standard LBA (st0 per trial) with rtdists'
# arguments. Peers: rtdists (called as rtdists::dLBA, since both packages
# export these names) where it is exact, stats::integrate where it is not.

# Elementwise relative difference, exact zeros required to match.
expect_relative <- function(object, expected, tolerance) {
  expect_identical(object == 0, expected == 0)
  nonzero <- expected != 0
  expect_lt(max(c(0, abs(object[nonzero] / expected[nonzero] - 1))), tolerance)
}

# rtdists writes the early race (both normal arguments of the closed form
# positive) as differences of lower tails near 1, which keep few digits
# where the density is small; dLBA keeps them (checked against integrals
# below). Against rtdists, densities below 1e-6 must only agree on zeros.
expect_rtdists_density <- function(object, expected, tolerance) {
  expect_identical(object == 0, expected == 0)
  exact <- abs(expected) > 1e-6
  expect_relative(object[exact], expected[exact], tolerance)
}

# Calls f (dLBA or rtdists::dLBA, ...) with one case's arguments, some
# replaced or added.
call_case <- function(f, case, ...) {
  case[names(list(...))] <- list(...)
  case$at <- NULL
  do.call(f, case)
}

# Cases where rtdists is exact: st0 = 0, times before and after t0 and in
# the tail. Each holds the arguments of dLBA after rt; trialwise lengths
# divide the 12 times.
rtdists_cases <- list(
  two = list(response = 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1),
  three_free_drift = list(response = c(1, 2, 3), A = 0.4, b = 0.9, t0 = 0.15, mean_v = c(1.2, -0.5, 0.8),
                          sd_v = c(1, 0.6, 1.4), args.dist = list(posdrift = FALSE)),
  four_point_start = list(response = 4:1, A = 0, b = 1.1, t0 = 0.25, mean_v = c(2, 1.5, 1, -0.3), sd_v = 0.8),
  negative_mean_truncated = list(response = 2, A = 0.6, b = 1, t0 = 0.1, mean_v = c(-0.5, 1.1), sd_v = 1),
  trialwise_vectors = list(response = c(1, 2), A = c(0.3, 0.5, 0.7), b = c(1, 1.3), t0 = c(0.1, 0.2, 0.3),
                           mean_v = c(2, 1.2), sd_v = c(1, 0.7)),
  lists = list(response = 2, A = list(0.3, c(0.5, 0.6)), b = list(c(1, 1.1, 1.2), 0.9), t0 = list(0.1, 0.25),
               mean_v = list(c(2, 2.5, 1.8), 1.1), sd_v = list(1, c(0.7, 0.9))),
  # At 0.22 (decision time 0.02) rtdists' gamma formula cancels to three
  # digits. Times left out where rtdists is not exact are checked below
  # against integrals instead.
  one_value_lists = list(response = 1:2, A = list(0.3, 0.5), b = list(1, 0.9), t0 = list(0.1, 0.25),
                         mean_v = list(2, 1.1), sd_v = list(1, 0.8)),
  gamma_rate = list(at = -3, response = 2, A = 0.5, b = 1, t0 = 0.2, distribution = "gamma", shape_v = c(2, 1.5),
                    rate_v = c(2, 1.5)),
  gamma_scale_point_start = list(response = 1, A = 0, b = 0.8, t0 = 0.2, distribution = "gamma",
                                 shape_v = c(3, 2), scale_v = c(0.8, 0.5)),
  # At 6 rtdists' Frechet distribution function divides 0 by 0 (and takes
  # the NaN as 0); at 0.22 and 0.26 its gamma function of negative order
  # (shape_v < 1) is good to 1e-8; at 0.22 its log-normal formula cancels.
  frechet = list(at = 2:11, response = c(1, 2), A = 0.5, b = 1, t0 = 0.2, distribution = "frechet", shape_v = c(3, 2.5),
                 scale_v = c(2, 1.5)),
  frechet_heavy_tail = list(at = -(3:4), response = 1, A = 0.5, b = 1, t0 = 0.2, distribution = "frechet",
                            shape_v = c(0.8, 1),
                            scale_v = c(2, 1.5)),
  lnorm = list(at = 4:12, response = 1:3, A = 0.5, b = 1, t0 = 0.2, distribution = "lnorm",
               meanlog_v = c(0.5, 0.2, 0.1),
               sdlog_v = c(0.5, 0.8, 0.4))
)
case_times <- c(0.1, 0.18, 0.22, 0.26, 0.3, 0.38, 0.45, 0.7, 1.1, 1.6, 2.5, 6)

test_that("early in the race dLBA and pLBA keep their digits (against integrals over the start point)", {
  # Densities from 1e-200 to 1e-8, where the lower-tail closed form cancels.
  A <- 0.5; b <- 1; v <- c(2.4, 1.6)
  by_start <- function(t, v, what) {
    inner <- if (what == "density") function(d) d / t^2 * dnorm(d / t - v) else
      function(d) pnorm(d / t - v, lower.tail = FALSE)
    integrate(inner, b - A, b, rel.tol = 1e-13, abs.tol = 0)$value / A / pnorm(v)
  }
  decision <- c(0.015, 0.02, 0.03, 0.05, 0.08)
  reference <- vapply(decision, function(t) by_start(t, v[1], "density") * (1 - by_start(t, v[2], "distribution")), 0)
  expect_true(min(reference) < 1e-150 && max(reference) > 1e-9)
  expect_relative(dLBA(0.2 + decision, 1, A = A, b = b, t0 = 0.2, mean_v = v, sd_v = 1), reference, 1e-9)
  # Alone in the race (the other accumulator never finishes), untruncated.
  alone <- pLBA(0.2 + decision, 1, A = A, b = b, t0 = 0.2, mean_v = c(v[1], -50), sd_v = 1,
                args.dist = list(posdrift = FALSE))
  # (A probability is integrated to an absolute tolerance of 1e-15.)
  expected <- vapply(decision, function(t) by_start(t, v[1], "distribution"), 0) * pnorm(v[1])
  expect_relative(alone[expected > 1e-14], expected[expected > 1e-14], 1e-8)
  expect_lt(max(abs(alone - expected)), 1e-15)
})

test_that("dLBA equals rtdists::dLBA with st0 = 0 over a table of races and argument forms", {
  skip_if_not_installed("rtdists")
  for (name in names(rtdists_cases)) {
    case <- rtdists_cases[[name]]
    times <- if (is.null(case$at)) case_times else case_times[case$at]
    case$at <- NULL
    ours <- call_case(dLBA, case, rt = times)
    theirs <- call_case(rtdists::dLBA, case, rt = times, silent = TRUE)
    expect_rtdists_density(ours, theirs, 1e-10)
  }
  # Response as a factor (its levels count from the first accumulator) and
  # rt as a data frame with columns rt and response.
  case <- rtdists_cases$three_free_drift
  case$response <- NULL
  response <- factor(c("a", "c", "b", "a"), levels = c("a", "b", "c"))
  expected <- call_case(rtdists::dLBA, case, rt = case_times[2:5], response = as.integer(response), silent = TRUE)
  expect_rtdists_density(call_case(dLBA, case, rt = case_times[2:5], response = response), expected, 1e-10)
  expect_rtdists_density(call_case(dLBA, case, rt = data.frame(rt = case_times[2:5], response = as.integer(response))),
                         expected, 1e-10)
  # rtdists' pLBA and qLBA integrate and search to R's default tolerances
  # (about 1e-4); these are exact.
  case <- rtdists_cases$two
  expect_equal(call_case(pLBA, case, rt = c(0.4, 0.8)), call_case(rtdists::pLBA, case, rt = c(0.4, 0.8), silent = TRUE),
               tolerance = 1e-5)
  expect_equal(call_case(qLBA, case, p = c(0.2, 0.5)),
               suppressWarnings(call_case(rtdists::qLBA, case, p = c(0.2, 0.5), silent = TRUE)), tolerance = 1e-3)
})

test_that("far in the tails the non-normal kernels keep their precision, as direct integrals show", {
  # With the start point uniform on [0, A], an accumulator's density at
  # decision time t is (1 / A) times the integral of u g(u) over
  # [(b - A) / t, b / t], its distribution (t / A) times that of 1 - G.
  race_density <- function(t, A, b, g, upper) {
    over <- function(f) stats::integrate(f, (b - A) / t, b / t, rel.tol = 1e-13, abs.tol = 0,
                                         subdivisions = 1000)$value
    over(function(u) u * g[[1]](u)) / A * prod(vapply(upper[-1], function(U) 1 - t / A * over(U), 0))
  }
  frechet_density <- function(shape, scale)
    function(u) shape / scale * (u / scale)^(-1 - shape) * exp(-(u / scale)^-shape)
  frechet_upper <- function(shape, scale) function(u) -expm1(-(u / scale)^-shape)
  t <- 0.02
  expect_relative(call_case(dLBA, rtdists_cases$gamma_rate, rt = 0.2 + t),
                  race_density(t, 0.5, 1, list(function(u) dgamma(u, 1.5, 1.5)),
                               list(NULL, function(u) pgamma(u, 2, 2, lower.tail = FALSE))), 1e-10)
  expect_relative(call_case(dLBA, rtdists_cases$lnorm, rt = 0.2 + t, response = 3),
                  race_density(t, 0.5, 1, list(function(u) dlnorm(u, 0.1, 0.4)),
                               list(NULL, function(u) plnorm(u, 0.5, 0.5, lower.tail = FALSE),
                                    function(u) plnorm(u, 0.2, 0.8, lower.tail = FALSE))), 1e-10)
  for (t in c(0.02, 0.06))
    expect_relative(call_case(dLBA, rtdists_cases$frechet_heavy_tail, rt = 0.2 + t),
                    race_density(t, 0.5, 1, list(frechet_density(0.8, 2)), list(NULL, frechet_upper(1, 1.5))), 1e-10)
})

# The density with st0 > 0 as a tight integral of the st0 = 0 density (which
# agrees with rtdists above) over the uniform non-decision time: t0 + st0 * U
# moves the whole race back.
st0_reference <- function(case, rt, st0) {
  vapply(rt, function(x) {
    f <- function(u) call_case(dLBA, case, rt = x - st0 * u)
    t0 <- unlist(case$t0)
    cuts <- sort(unique(c(0, 1, pmin(pmax((x - t0) / st0, 0), 1))))
    sum(vapply(seq_len(length(cuts) - 1), function(j)
      stats::integrate(f, cuts[j], cuts[j + 1], rel.tol = 1e-11, abs.tol = 0, subdivisions = 1000)$value, 0))
  }, 0)
}

test_that("with st0 > 0 dLBA integrates the non-decision time out per trial", {
  st0_cases <- rtdists_cases[c("two", "three_free_drift", "four_point_start", "gamma_rate", "lnorm")]
  st0_cases$three_free_drift$response <- 2
  st0_cases$four_point_start$response <- 3
  st0_cases$lnorm$response <- 1
  st0_cases$unequal_t0 <- list(response = 1, A = 0.5, b = 1, t0 = list(0.2, 0.35), mean_v = c(1.5, 2), sd_v = 1)
  rt <- c(0.1, 0.24, 0.33, 0.5, 0.9, 2)
  for (name in names(st0_cases)) {
    case <- st0_cases[[name]]
    expect_relative(call_case(dLBA, case, rt = rt, st0 = 0.3), st0_reference(case, rt, 0.3), 1e-7)
  }
  # st0 is trialwise: each trial takes its own.
  case <- st0_cases$two
  expect_equal(call_case(dLBA, case, rt = c(0.5, 0.5, 0.5), st0 = c(0, 0.1, 0.3)),
               c(call_case(dLBA, case, rt = 0.5), call_case(dLBA, case, rt = 0.5, st0 = 0.1),
                 call_case(dLBA, case, rt = 0.5, st0 = 0.3)), tolerance = 1e-14)
})

test_that("missing values pass through, and times before t0 have density and distribution 0", {
  case <- rtdists_cases$two
  expect_identical(call_case(dLBA, case, rt = c(NA, 0.1, -1, 0.2)), c(NA, 0, 0, 0))
  expect_identical(call_case(pLBA, case, rt = c(NA, 0.1, -1, 0.2)), c(NA, 0, 0, 0))
  case$response <- c(1, NA)
  expect_identical(is.na(call_case(dLBA, case, rt = c(0.5, 0.5), st0 = 0.1)), c(FALSE, TRUE))
  expect_identical(call_case(qLBA, rtdists_cases$two, p = c(0.1, NA))[2], NA_real_)
})

test_that("pLBA is a tight integral of the density and, with positive drifts, sums to 1 at Inf", {
  rt <- c(0.3, 0.6, 1.5, 4)
  for (case in rtdists_cases[c("two", "three_free_drift", "one_value_lists", "gamma_rate", "frechet", "lnorm")]) {
    case$response <- 1
    for (st0 in c(0, 0.25)) {
      lower <- min(unlist(case$t0))
      expected <- vapply(rt, function(x) stats::integrate(function(t) call_case(dLBA, case, rt = t, st0 = st0),
                                                          lower, x, rel.tol = 1e-11, abs.tol = 0)$value, 0)
      expect_lt(max(abs(call_case(pLBA, case, rt = rt, st0 = st0) - expected)), 1e-8)
    }
  }
  for (name in c("two", "four_point_start", "one_value_lists", "gamma_scale_point_start", "frechet",
                 "frechet_heavy_tail", "lnorm")) {
    case <- rtdists_cases[[name]]
    n_accumulators <- max(lengths(case[c("mean_v", "shape_v", "meanlog_v")]))
    case$response <- seq_len(n_accumulators)
    for (st0 in c(0, 0.2))
      expect_equal(sum(call_case(pLBA, case, rt = rep(Inf, n_accumulators), st0 = st0)), 1, tolerance = 1e-9)
  }
  # Parameters that vary over trials take another path (each trial on its
  # own) than one race for all (trials in order of time): the same numbers.
  rt <- c(2, 0.3, Inf, 0.25, 0.9, 0.6)
  for (st0 in c(0, 0.2)) {
    one_race <- pLBA(rt, 1:2, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = st0)
    expect_equal(pLBA(rt, 1:2, A = rep(0.5, 6), b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = st0),
                 one_race, tolerance = 1e-10)
  }
  # Without truncation a trial finishes only if some drift is positive.
  case <- rtdists_cases$three_free_drift
  case$response <- 1:3
  never <- prod(pnorm(0, case$mean_v, case$sd_v))
  expect_equal(sum(call_case(pLBA, case, rt = rep(Inf, 3))), 1 - never, tolerance = 1e-9)
})

test_that("a start-point range far below the threshold keeps the far tail exact, so the probabilities sum to 1", {
  # Fits drive A towards its bound at 0; the closed form then cancels in the
  # tail, and the integral to Inf once summed to 1.12 at A = 1e-6.
  b <- 0.7858; t0 <- 0.159; v <- c(0.681, 0.319)
  for (A in c(1e-6, 1e-5, 1e-3)) {
    total <- sum(vapply(1:2, function(r) pLBA(Inf, r, A = A, b = b, t0 = t0, mean_v = v, sd_v = 1), 0))
    expect_equal(total, 1, tolerance = 1e-9)
    # Against the uniform start averaged out directly by integrate().
    point_f <- function(t, d, v) (d / t^2) * dnorm(d / t, v, 1) / pnorm(v)
    point_F <- function(t, d, v) pnorm(d / t, v, 1, lower.tail = FALSE) / pnorm(v)
    for (rt in c(0.3, 2, 100)) {
      t <- rt - t0
      f1 <- integrate(function(d) point_f(t, d, v[1]), b - A, b, rel.tol = 1e-13)$value / A
      F2 <- integrate(function(d) point_F(t, d, v[2]), b - A, b, rel.tol = 1e-13)$value / A
      expect_equal(dLBA(rt, 1, A = A, b = b, t0 = t0, mean_v = v, sd_v = 1), f1 * (1 - F2), tolerance = 1e-8)
    }
  }
})

# Races whose drifts barely spread: each accumulator finishes within a sliver
# of time between t0 + (b - A) / v and t0 + b / v (a narrow peak of density
# with a small A). Each case holds the race and, per accumulator, drifts
# beyond which it keeps no mass to speak of; the references integrate
# between them on a fine grid, so that they see the peak wherever it lies.
narrow_cases <- list(
  two = list(race = list(A = 0.01, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1e-3),
             low = c(2.388, 1.588), high = c(2.412, 1.612)),
  close = list(race = list(A = 0.01, b = 1, t0 = 0.2, mean_v = c(2.4, 2.395), sd_v = 1e-3),
               low = c(2.388, 2.383), high = c(2.412, 2.407)),
  point_start = list(race = list(A = 0, b = 1, t0 = 0.2, mean_v = c(2.4, 2.3), sd_v = 1e-2),
                     low = c(2.28, 2.18), high = c(2.52, 2.42)),
  # Some 400 s after t0, where the map of the time integrals squeezes time.
  slow = list(race = list(A = 0.1, b = 1, t0 = 0.2, mean_v = c(0.0024, 0.0023), sd_v = 1e-4),
              low = c(0.0012, 0.0011), high = c(0.0036, 0.0035)),
  lnorm = list(race = list(A = 0.01, b = 1, t0 = 0.2, meanlog_v = log(c(2.4, 2.395)), sdlog_v = 1e-3,
                           distribution = "lnorm"),
               low = c(2.37, 2.365), high = c(2.43, 2.425)),
  gamma = list(race = list(A = 0.01, b = 1, t0 = 0.2, shape_v = c(2.4, 2.395) * 1e6, rate_v = 1e6,
                           distribution = "gamma"),
               low = c(2.37, 2.365), high = c(2.43, 2.425)),
  frechet = list(race = list(A = 0.01, b = 1, t0 = 0.2, shape_v = c(1000, 1000), scale_v = c(2.4, 2.395),
                             distribution = "frechet"),
                 low = c(2.35, 2.345), high = c(2.55, 2.545))
)

# The times where the case's accumulators may finish, finely spaced.
narrow_grid <- function(case) {
  with(case$race, sort(unlist(lapply(seq_along(case$low), function(k)
    seq(t0 + (b - A) / case$high[k], t0 + b / case$low[k], length.out = 60)))))
}

# The integral of f from `from` to each x, cut at the grid.
integral_on_grid <- function(f, from, x, grid) {
  vapply(x, function(to) {
    cuts <- c(from, grid[grid > from & grid < to], to)
    sum(vapply(seq_len(length(cuts) - 1), function(i)
      stats::integrate(f, cuts[i], cuts[i + 1], rel.tol = 1e-10, abs.tol = 1e-16, subdivisions = 1000)$value, 0))
  }, 0)
}

test_that("with nearly fixed drifts the integrals find the narrow peak, whatever else the call asks for", {
  for (name in names(narrow_cases)) {
    case <- narrow_cases[[name]]
    race <- case$race
    grid <- narrow_grid(case)
    x <- c(race$t0 + 0.1, quantile(grid, c(0.2, 0.5, 0.8), names = FALSE), max(grid) + 1, Inf)
    for (r in 1:2) {
      density <- function(t) do.call(dLBA, c(list(rt = t, response = r), race))
      expected <- integral_on_grid(density, race$t0, x, grid)
      together <- do.call(pLBA, c(list(rt = x, response = r), race))
      expect_lt(max(abs(together - expected)), 1e-9, label = paste(name, r))
      # Each time alone, and each trial on its own race: the same values.
      alone <- vapply(x, function(t) do.call(pLBA, c(list(rt = t, response = r), race)), 0)
      trialwise <- do.call(pLBA, c(list(rt = x, response = r), modifyList(race, list(t0 = rep(race$t0, 6)))))
      expect_lt(max(abs(c(alone, trialwise) - together)), 1e-12, label = paste(name, r))
    }
    expect_equal(sum(do.call(pLBA, c(list(rt = c(Inf, Inf), response = 1:2), race))), 1, tolerance = 1e-9,
                 label = name)
  }
  # With st0 > 0: the density is (P0(rt) - P0(rt - st0)) / st0 and the
  # distribution the mean of P0 over [rt - st0, rt], P0 at st0 = 0 as checked above.
  st0 <- 0.2
  for (name in c("two", "close", "lnorm")) {
    case <- narrow_cases[[name]]
    race <- case$race
    grid <- narrow_grid(case)
    x <- c(quantile(grid, c(0.3, 0.7), names = FALSE) + c(0, 0.1), max(grid) + 0.1, max(grid) + 1)
    for (r in 1:2) {
      P0 <- function(t) do.call(pLBA, c(list(rt = t, response = r), race))
      expect_lt(max(abs(do.call(dLBA, c(list(rt = x, response = r, st0 = st0), race)) - (P0(x) - P0(x - st0)) / st0)),
                1e-8, label = paste(name, r))
      expected <- vapply(x, function(t) integral_on_grid(P0, t - st0, t, grid) / st0, 0)
      expect_lt(max(abs(do.call(pLBA, c(list(rt = x, response = r, st0 = st0), race)) - expected)), 1e-9,
                label = paste(name, r))
    }
  }
  # The scaled quantiles of the issue's race invert pLBA, at several start-point ranges.
  for (A in c(0.01, 0.05, 0.1)) {
    race <- modifyList(narrow_cases$two$race, list(A = A, st0 = st0))
    q <- do.call(qLBA, c(list(p = c(0.1, 0.5, 0.9), response = 1, scale_p = TRUE), race))
    total <- do.call(pLBA, c(list(rt = Inf, response = 1), race))
    expect_lt(max(abs(do.call(pLBA, c(list(rt = q, response = 1), race)) / total - c(0.1, 0.5, 0.9))), 1e-8)
  }
})

test_that("qLBA inverts pLBA on the defective scale, scaled or not, and is NA beyond a response's reach", {
  for (name in c("two", "three_free_drift", "gamma_rate", "lnorm")) {
    case <- rtdists_cases[[name]]
    case$response <- 1
    for (st0 in c(0, 0.2)) {
      total <- call_case(pLBA, case, rt = Inf, st0 = st0)
      p <- c(0.05, 0.3, 0.6, 0.95) * total
      q <- call_case(qLBA, case, p = p, st0 = st0)
      expect_lt(max(abs(call_case(pLBA, case, rt = q, st0 = st0) - p)), 1e-8)
      t <- c(0.35, 0.8, 1.6)
      expect_equal(call_case(qLBA, case, p = call_case(pLBA, case, rt = t, st0 = st0), st0 = st0), t,
                   tolerance = 1e-8)
      # scale_p: quantiles of the response's own RT distribution (up to scale_max).
      q <- call_case(qLBA, case, p = c(0.1, 0.5, 0.9), st0 = st0, scale_p = TRUE)
      expect_lt(max(abs(call_case(pLBA, case, rt = q, st0 = st0) / total - c(0.1, 0.5, 0.9))), 1e-8)
      q <- call_case(qLBA, case, p = 0.5, st0 = st0, scale_p = TRUE, scale_max = 1)
      expect_equal(call_case(pLBA, case, rt = q, st0 = st0), 0.5 * call_case(pLBA, case, rt = 1, st0 = st0),
                   tolerance = 1e-8)
    }
    expect_identical(call_case(qLBA, case, p = c(min(1, total + 1e-6), 1)), c(NA_real_, NA_real_))
  }
  # The quantile lies beyond the searched interval: NA.
  expect_identical(call_case(qLBA, rtdists_cases$two, p = 0.5, interval = c(0, 0.3)), NA_real_)
})

test_that("rLBA draws per trial in a fixed order, so a seed reproduces it and plain R can redraw it", {
  # Per trial: for each accumulator a uniform start point and a drift, then
  # one uniform for the non-decision time.
  redraw <- function(n, A, b, t0, st0, drift) {
    rt <- numeric(n)
    response <- integer(n)
    for (i in seq_len(n)) {
      finish <- vapply(seq_along(b), function(k) {
        start <- A * runif(1)
        v <- drift(k)
        if (v > 0) (b[k] - start) / v + t0 else Inf
      }, 0)
      rt[i] <- min(finish) + st0 * runif(1)
      response[i] <- if (is.finite(min(finish))) which.min(finish) else NA_integer_
    }
    data.frame(rt = rt, response = response)
  }
  b <- c(1, 1.2, 0.9)
  draws <- list(
    norm = list(list(mean_v = c(1, -0.5, 0.4), sd_v = c(1, 0.5, 0.8), args.dist = list(posdrift = FALSE)),
                function(k) c(1, -0.5, 0.4)[k] + c(1, 0.5, 0.8)[k] * rnorm(1)),
    gamma = list(list(distribution = "gamma", shape_v = c(2, 1.5, 3), rate_v = c(2, 1, 4)),
                 function(k) rgamma(1, c(2, 1.5, 3)[k], rate = c(2, 1, 4)[k])),
    frechet = list(list(distribution = "frechet", shape_v = c(3, 2, 2.5), scale_v = c(2, 1.5, 1)),
                   function(k) c(2, 1.5, 1)[k] * rexp(1)^(-1 / c(3, 2, 2.5)[k])),
    lnorm = list(list(distribution = "lnorm", meanlog_v = c(0.5, 0.1, 0), sdlog_v = c(0.5, 0.8, 0.3)),
                 function(k) rlnorm(1, c(0.5, 0.1, 0)[k], c(0.5, 0.8, 0.3)[k])))
  for (d in draws) {
    set.seed(42)
    ours <- do.call(rLBA, c(list(n = 200, A = 0.5, b = as.list(b), t0 = 0.2, st0 = 0.1), d[[1]]))
    set.seed(42)
    expect_equal(ours, redraw(200, 0.5, b, 0.2, 0.1, d[[2]]), tolerance = 1e-14)
  }
  # Normal drifts truncated at 0: the same seed, the same trials.
  set.seed(7)
  first <- rLBA(1000, A = 0.5, b = 1, t0 = 0.2, mean_v = c(1, -1), sd_v = 1, st0 = 0.1)
  set.seed(7)
  expect_identical(rLBA(1000, A = 0.5, b = 1, t0 = 0.2, mean_v = c(1, -1), sd_v = 1, st0 = 0.1), first)
  expect_identical(nrow(rLBA(0, A = 0.5, b = 1, t0 = 0.2, mean_v = c(1, 1), sd_v = 1)), 0L)
})

test_that("rLBA's choice proportions and RT deciles agree with pLBA and qLBA", {
  races <- list(
    list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = 0),
    list(A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = 0.3),
    list(A = 0.4, b = 0.9, t0 = 0.15, mean_v = c(1.2, -0.5, 0.8), sd_v = c(1, 0.6, 1.4), st0 = 0.1,
         args.dist = list(posdrift = FALSE)),
    list(A = 0.5, b = 1, t0 = 0.2, st0 = 0.2, distribution = "gamma", shape_v = c(2, 1.5), rate_v = c(2, 1.5)))
  n <- 1e5
  set.seed(2026)
  for (race in races) {
    trials <- do.call(rLBA, c(list(n = n), race))
    expect_identical(nrow(trials), as.integer(n))
    n_accumulators <- max(lengths(race[c("mean_v", "shape_v")]))
    chance <- do.call(pLBA, c(list(rt = rep(Inf, n_accumulators), response = seq_len(n_accumulators)), race))
    observed <- tabulate(trials$response, n_accumulators) / n
    expect_true(all(abs(observed - chance) < 4 * sqrt(chance * (1 - chance) / n)))
    # Trials no accumulator finishes: rt Inf, response NA.
    expect_identical(is.na(trials$response), is.infinite(trials$rt))
    expect_lt(abs(mean(is.na(trials$response)) - (1 - sum(chance))), 4 * sqrt((1 - sum(chance)) / n) + 1e-12)
    for (r in seq_len(n_accumulators)) {
      rt <- trials$rt[which(trials$response == r)]
      deciles <- do.call(qLBA, c(list(p = 1:9 / 10, response = r, scale_p = TRUE), race))
      below <- vapply(deciles, function(q) mean(rt <= q), 0)
      expect_true(all(abs(below - 1:9 / 10) < 4 * sqrt(0.25 / length(rt))))
    }
  }
})

test_that("bad input is an error that names the parameter and its value", {
  race <- function(...) {
    args <- list(rt = c(0.5, 0.6), response = 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2, 1), sd_v = 1)
    args[names(list(...))] <- list(...)
    args[vapply(args, is.null, NA)] <- NULL
    args
  }
  refusals <- list(
    list(race(A = -0.1), "A must be a finite number >= 0; A is -0.1"),
    list(race(A = c(0.5, NaN)), "A must be a finite number >= 0; A[2] is NaN"),
    list(race(b = 0.3), "b must be at least A; b is 0.3 where A is 0.5"),
    list(race(b = list(1, c(1, 0.4)), A = list(0.5, 0.5)),
         "b must be at least A; b[[2]][2] is 0.4 where A[[2]] is 0.5"),
    list(race(b = Inf), "b must be a finite number; b is Inf"),
    list(race(t0 = -0.2), "t0 must be a finite number >= 0; t0 is -0.2"),
    list(race(st0 = c(0.1, -1)), "st0 must be a finite number >= 0; st0[2] is -1"),
    list(race(sd_v = c(1, -1)), "sd_v must be a finite number >= 0; sd_v[2] is -1"),
    list(race(sd_v = NA_real_), "sd_v must be a finite number >= 0; sd_v is NA"),
    list(race(sd_v = c(1, 0), A = list(0.5, c(0.5, 0))),
         paste("A must be > 0 where sd_v is 0 (the finishing time is then the point b / mean_v, which has no",
               "density); A[[2]][2] is 0 where sd_v[2] is 0")),
    list(race(mean_v = list(c(1, NA), 2)), "mean_v must be a finite number; mean_v[[1]][2] is NA"),
    list(race(mean_v = NULL, sd_v = NULL, distribution = "gamma", shape_v = c(1, 0), rate_v = 1),
         "shape_v must be a finite number > 0; shape_v[2] is 0"),
    list(race(mean_v = NULL, sd_v = NULL, distribution = "gamma", shape_v = 1, scale_v = -2),
         "scale_v must be a finite number > 0; scale_v is -2"),
    list(race(mean_v = NULL, sd_v = NULL, distribution = "gamma", shape_v = 1, scale_v = 2, rate_v = 1),
         "give rate_v or scale_v, not both"),
    list(race(mean_v = NULL, sd_v = NULL, distribution = "frechet", shape_v = c(2, 2), scale_v = -Inf),
         "scale_v must be a finite number > 0; scale_v is -Inf"),
    list(race(mean_v = NULL, sd_v = NULL, distribution = "lnorm", meanlog_v = 0, sdlog_v = c(1, -0.5)),
         "sdlog_v must be a finite number > 0; sdlog_v[2] is -0.5"),
    list(race(distribution = "lnorm"),
         "distribution = \"lnorm\" does not use mean_v, sd_v; its drift parameters are meanlog_v and sdlog_v"),
    list(race(sd_v = NULL), "distribution = \"norm\" needs sd_v"),
    list(race(sdv = 1), "distribution = \"norm\" does not use sdv; its drift parameters are mean_v and sd_v"),
    list(race(response = 3), "response must be an accumulator number from 1 to 2; response is 3"),
    list(race(response = c(1, 1.5)), "response must be an accumulator number from 1 to 2; response[2] is 1.5"),
    list(race(response = "1"), "response must hold accumulator numbers (1 = first accumulator) or be a factor"),
    list(race(A = c(0.1, 0.2, 0.3)), "A has 3 values, which do not recycle to the 2 trials"),
    list(race(A = list(0.5, 0.5, 0.5)), "A is a list, so it needs one element per accumulator (2); it has 3"),
    list(race(sd_v = c(1, 1, 1)), "the drift parameters give different numbers of accumulators: mean_v 2, sd_v 3"),
    list(race(mean_v = list(c(1, 2, 3), 1)), "mean_v[[1]] has 3 values, which do not recycle to the 2 trials"),
    list(race(rt = "0.5"), "rt must be numeric"),
    list(race(distribution = "wald"),
         "distribution must be one of \"norm\", \"gamma\", \"frechet\", \"lnorm\", not wald"),
    list(race(args.dist = list(posdrift = NA)), "args.dist$posdrift must be TRUE or FALSE"),
    list(race(args.dist = list(pos = TRUE)),
         "args.dist may hold posdrift (and robust, which changes nothing here); it holds pos"))
  for (refusal in refusals) {
    expect_error(do.call(dLBA, refusal[[1]]), refusal[[2]], fixed = TRUE)
    expect_error(do.call(pLBA, refusal[[1]]), refusal[[2]], fixed = TRUE)
  }
  args <- race(rt = NULL)
  expect_error(do.call(qLBA, c(list(p = c(0.5, 1.2)), args)), "p must hold probabilities from 0 to 1; p[2] is 1.2",
               fixed = TRUE)
  expect_error(do.call(qLBA, c(list(p = 0.5, interval = c(1, 0)), args)),
               "interval must be two finite increasing times, not 1, 0", fixed = TRUE)
  expect_error(do.call(qLBA, c(list(p = 0.5, scale_max = -1), args)),
               "scale_max must be one time > 0 (Inf allowed), not -1", fixed = TRUE)
  args$response <- NULL
  expect_error(do.call(rLBA, c(list(n = 2.5), args)), "n must be one whole number from 0 to 2147483647, not 2.5",
               fixed = TRUE)
  expect_error(do.call(rLBA, c(list(n = 10, b = 0.2), args[names(args) != "b"])),
               "b must be at least A; b is 0.2 where A is 0.5", fixed = TRUE)
  expect_error(dLBA(data.frame(time = 1), A = 0.5, b = 1, t0 = 0.2, mean_v = c(1, 1), sd_v = 1),
               "a data frame given as rt needs the columns rt and response; it lacks rt, response", fixed = TRUE)
})
