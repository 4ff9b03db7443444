# The truncated-normal drift sampler, seen through single-accumulator races:
# with A = 0, b = 1 and t0 = 0 every response time is 1 / drift.

drift_race <- function(mean_v, sd_v, pos) par_matrix(A = 0, b = 1, mean_v = mean_v, sd_v = sd_v, t0 = 0)

test_that("each region of the sampler reproduces its draws and its draw count", {
  cases <- list(
    normal_rejection   = list(mean_v = 1, sd_v = 1, pos = TRUE),      # l = -1
    many_rejections    = list(mean_v = 0.05, sd_v = 1, pos = TRUE),   # l = -0.05
    untruncated        = list(mean_v = 1, sd_v = 0.5, pos = FALSE),   # l = -Inf: one normal per draw
    untruncated_neg    = list(mean_v = -1, sd_v = 0.5, pos = FALSE),
    tail_at_zero       = list(mean_v = 0, sd_v = 1, pos = TRUE),      # l = 0: exponential proposal
    tail_small         = list(mean_v = -0.5, sd_v = 2, pos = TRUE),   # l = 0.25
    tail_far           = list(mean_v = -3, sd_v = 1, pos = TRUE)      # l = 3
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    P <- drift_race(case$mean_v, case$sd_v)
    set.seed(808)
    got <- rlba_r(P, case$pos, n = 60)
    after <- runif(1)
    set.seed(808)
    expect_identical(got, ref_rlba(P, case$pos, c(0, 10, 0.01), 60), label = name)
    expect_identical(after, runif(1), label = name)
    if (case$pos) expect_true(all(got$RT > 0), label = name)
  }
  # Without truncation exactly one normal draw per trial.
  P <- drift_race(1, 0.5)
  after <- next_uniform_after(9, rlba_r(P, FALSE, n = 40))
  set.seed(9); runif(3 + 40); z <- rnorm(40)
  expect_identical(after, runif(1))
  set.seed(9)
  expect_identical(rlba_r(P, FALSE, n = 40)$RT, 1 / (z * 0.5 + 1))
})

test_that("drawn drifts follow the truncated normal distribution", {
  truncated_cdf <- function(v, m, s) {
    # 1 - P(V > v) / P(V > 0), in upper tails to keep far tails accurate.
    1 - pnorm((v - m) / s, lower.tail = FALSE) / pnorm(-m / s, lower.tail = FALSE)
  }
  set.seed(2024)
  for (case in list(c(1, 1), c(0, 1), c(-0.5, 2), c(-3, 1), c(-6, 0.5))) {
    v <- 1 / rlba_r(drift_race(case[1], case[2]), TRUE, n = 5000)$RT
    expect_true(all(v >= 0))
    p <- suppressWarnings(ks.test(v, truncated_cdf, m = case[1], s = case[2])$p.value)
    expect_gt(p, 0.001, label = paste("drift mean", case[1], "sd", case[2]))
  }
  # Untruncated drifts are plain normals, negative ones included.
  v <- 1 / rlba_r(drift_race(-0.2, 1), FALSE, n = 5000)$RT
  expect_gt(ks.test(v, pnorm, mean = -0.2, sd = 1)$p.value, 0.001)
  expect_true(any(v < 0))
})

test_that("bad drift parameters fail in the sampler with its messages, after the earlier drifts", {
  sd_msg <- "The standard deviation must be a finite value, gretaer than 0"
  mean_msg <- "The mean must have a finite value."
  cases <- list(
    list(mean_v = c(1, 1), sd_v = c(1, 0), msg = sd_msg),
    list(mean_v = c(1, 1), sd_v = c(1, Inf), msg = sd_msg),
    list(mean_v = c(1, 1), sd_v = c(1, NaN), msg = sd_msg),
    list(mean_v = c(1, Inf), sd_v = c(1, 1), msg = mean_msg),
    list(mean_v = c(1, NA), sd_v = c(1, 1), msg = mean_msg),
    list(mean_v = c(-Inf, 1), sd_v = c(1, 1), msg = mean_msg),
    # sd is checked before the mean.
    list(mean_v = c(NA, 1), sd_v = c(0, 1), msg = sd_msg)
  )
  for (case in cases) {
    P <- par_matrix(A = 0.5, b = 1, mean_v = case$mean_v, sd_v = case$sd_v, t0 = 0.1)
    for (pos in list(c(TRUE, TRUE), c(FALSE, FALSE))) {
      set.seed(31)
      e <- error_of(rlba_r(P, pos, n = 7))
      after <- runif(1)
      label <- paste(c(case$mean_v, case$sd_v, pos), collapse = " ")
      expect_identical(conditionMessage(e), case$msg, label = label)
      expect_identical(class(e), c("std::runtime_error", "C++Error", "error", "condition"))
      # The start points, then the drifts of trial 1 up to the failing one.
      set.seed(31)
      runif(2 + 2 + 2 * 7)
      if (is.finite(case$sd_v[1]) && case$sd_v[1] > 0 && is.finite(case$mean_v[1]))
        ref_tnorm(case$mean_v[1], case$sd_v[1], if (pos[1]) 0 else -Inf, Inf)
      expect_identical(after, runif(1), label = label)
    }
  }
  # The inverse method does not use the sampler.
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(1, 1), sd_v = c(1, 0), t0 = 0.1)
  expect_no_error(rlba_r(P, n = 5, time_parameter_r = c(0, 3, 0.01), use_inverse_method = TRUE))
})
