# The log-likelihood is the sum of every trial's own log density, as dLBA
# gives it, for any spacing of the trials in a cell: at and on both sides of
# t0 and t0 + st0, tied, far in the tail; with and without st0; on data
# frames and prepared trials, one vector or a batch, any thread count.

exact_model <- function() {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "S", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
              constants = c(sd_v = 1))
}

# Every trial's log(max(dLBA, min_density)) summed, from the condition matrices.
sum_of_trial_densities <- function(model, p, data, min_density = 1e-10) {
  matrices <- Tevrane:::condition_matrices(model, p)
  total <- 0
  for (condition in names(matrices)) {
    rows <- data$S == condition
    arguments <- Tevrane:::family_arguments(matrices[[condition]], model@is_positive_drift)
    d <- do.call(dLBA, c(list(rt = data$RT[rows], response = match(data$R[rows], c("r1", "r2"))), arguments))
    total <- total + sum(log(pmax(d, min_density)))
  }
  total
}

# Trials near t0 and t0 + st0 (both sides, and on them), tied, in the tail.
awkward_trials <- function(p, n) {
  t0 <- p[["t0"]]; st0 <- p[["st0"]]
  at <- c(t0, t0 + st0, t0 + c(-1, 1) * 1e-9, t0 + st0 + c(-1, 1) * 1e-9, t0 + st0 + c(1e-4, 3e-3),
          t0 + c(1e-4, 2e-3, 0.01), rep(t0 + st0 + 0.05, 3), t0 + st0 + 4, t0 + runif(n, 0, st0 + 1.5))
  data.frame(S = sample(c("s1", "s2"), length(at), TRUE), R = sample(c("r1", "r2"), length(at), TRUE), RT = at)
}

test_that("two trials of one cell, the second just above t0 + st0, give the sum of their own densities", {
  model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  p <- c(A = 0.53649, B = 0.002178, mean_v.r1 = 2.445153, mean_v.r2 = 0.478386, st0 = 0.09267, t0 = 0.240478)
  data <- data.frame(S = "s", R = "r1", RT = c(0.2554, 0.3360))
  each <- log(dLBA(data$RT, 1, A = 0.53649, b = 0.53649 + 0.002178, t0 = 0.240478, st0 = 0.09267,
                   mean_v = c(2.445153, 0.478386), sd_v = 1))
  # An independent integral of the st0 = 0 density over the non-decision time.
  by_integral <- vapply(data$RT, function(rt) log(integrate(function(u) dLBA(rt - 0.09267 * u, rep(1, length(u)),
    A = 0.53649, b = 0.53649 + 0.002178, t0 = 0.240478, mean_v = c(2.445153, 0.478386), sd_v = 1),
    0, 1, rel.tol = 1e-12, subdivisions = 1000)$value), 0)
  expect_equal(each, by_integral, tolerance = 1e-9)
  expect_equal(log_likelihood(model, p, data), sum(each), tolerance = 1e-10)
  expect_equal(log_likelihood(model, p, data, by_trial = TRUE), each, tolerance = 1e-10, ignore_attr = TRUE)
})

test_that("over random designs with awkward trials the log-likelihood is the per-trial sum of dLBA", {
  model <- exact_model()
  set.seed(20)
  worst <- 0
  for (design in 1:25) {
    p <- c(A = runif(1, 0.05, 1), B.s1 = runif(1, 0.001, 0.6), B.s2 = runif(1, 0.001, 0.6),
           mean_v.r1 = runif(1, 0.5, 3.5), mean_v.r2 = runif(1, -0.5, 2), st0 = sample(c(0, runif(1, 1e-4, 0.4)), 1),
           t0 = runif(1, 0.1, 0.4))
    data <- awkward_trials(p, 60)
    expected <- sum_of_trial_densities(model, p, data)
    trials <- prepare_trials(model, data)
    for (threads in 1:2) {
      lba_threads(threads)
      got <- c(log_likelihood(model, p, data), log_likelihood(model, p, trials),
               log_likelihood(model, cbind(p, p * 1.01, p), trials)[c(1, 3)])
      lba_threads(0)
      worst <- max(worst, abs(got / expected - 1))
    }
  }
  expect_lt(worst, 1e-10)
})

test_that("by_trial gives each row's log-likelihood and marks the trials the floor holds", {
  model <- exact_model()
  p <- c(A = 0.5, B.s1 = 0.4, B.s2 = 0.6, mean_v.r1 = 2.5, mean_v.r2 = 1, st0 = 0.1, t0 = 0.25)
  data <- data.frame(S = c("s1", "s2", "s1", "s2", "s1"), R = c("r1", "r2", "r1", "r1", "r1"),
                     RT = c(0.6, 0.8, 0.2, 0.6, 0.6))
  by_trial <- log_likelihood(model, p, data, by_trial = TRUE)
  expect_equal(sum(by_trial), log_likelihood(model, p, data), tolerance = 1e-13)
  expect_identical(attr(by_trial, "floored"), c(FALSE, FALSE, TRUE, FALSE, FALSE))
  expect_identical(by_trial[3], log(1e-10))
  # Rows keep their order, ties included; the same on prepared trials.
  expect_identical(by_trial[1], by_trial[5])
  expect_identical(log_likelihood(model, p, prepare_trials(model, data), by_trial = TRUE), by_trial)
  expect_true(all(is.na(log_likelihood(model, replace(p, "A", -1), data, by_trial = TRUE))))
  expect_error(log_likelihood(model, cbind(p, p), data, by_trial = TRUE), "by_trial = TRUE takes one parameter vector")
  expect_error(log_likelihood(model, p, data, by_trial = NA), "by_trial must be TRUE or FALSE")
})

test_that("a fit says which trials sit at the floor at its estimates", {
  model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1, st0 = 0),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  set.seed(4)
  trials <- rLBA(300, A = 0.5, b = 1, t0 = 0.3, mean_v = c(2.4, 1.6), sd_v = 1)
  data <- data.frame(S = "s", R = c("r1", "r2")[trials$response], RT = trials$rt)
  # One fast guess pins t0 to it.
  data$RT[17] <- 0.12
  fit <- suppressWarnings(fit_lba(model, data))
  expect_identical(fit$floored, 17L)
  expect_identical(which(attr(logLik(fit, by_trial = TRUE), "floored")), 17L)
  expect_equal(sum(logLik(fit, by_trial = TRUE)), as.numeric(logLik(fit)), tolerance = 1e-12)
  expect_output(print(fit), "1 trial at the min_density floor at the estimates (row 17)", fixed = TRUE)
  # Under na.exclude a dropped trial keeps its row, as NA; under na.omit it
  # has none.
  data$RT[5] <- NA
  for (action in c("na.exclude", "na.omit")) {
    each <- logLik(suppressWarnings(fit_lba(model, data, starts = 1, na.action = action)), by_trial = TRUE)
    expect_length(each, if (action == "na.exclude") 300 else 299)
    expect_identical(is.na(each), seq_along(each) == 5 & action == "na.exclude", label = action)
    expect_identical(which(attr(each, "floored")), if (action == "na.exclude") 17L else 16L, label = action)
  }
})

test_that("many trials per cell, packed near t0 and t0 + st0, give each its own dLBA density", {
  # Enough trials per cell that a window spans many panels of the race
  # density and many windows start or end in the steep rise just after t0.
  model <- exact_model()
  set.seed(31)
  for (st0 in c(1e-4, 0.003, 0.05, 0.4)) {
    p <- c(A = 0.5, B.s1 = 0.3, B.s2 = 0.05, mean_v.r1 = 2.5, mean_v.r2 = 0.8, st0 = st0, t0 = 0.25)
    at <- c(0.25 + runif(1500, 0, st0 + 1.5), 0.25 + runif(150, 0, 0.02), 0.25 + st0 + runif(150, -0.01, 0.02))
    data <- data.frame(S = sample(c("s1", "s2"), length(at), TRUE), R = sample(c("r1", "r2"), length(at), TRUE),
                       RT = at)
    matrices <- Tevrane:::condition_matrices(model, p)
    each <- numeric(nrow(data))
    for (condition in names(matrices)) {
      rows <- data$S == condition
      arguments <- Tevrane:::family_arguments(matrices[[condition]], model@is_positive_drift)
      each[rows] <- log(pmax(do.call(dLBA, c(list(rt = data$RT[rows], response = match(data$R[rows], c("r1", "r2"))),
                                             arguments)), 1e-300))
    }
    by_trial <- log_likelihood(model, p, data, by_trial = TRUE, min_density = 1e-300)
    # dLBA integrates each trial's st0 to about 1e-9.
    expect_lt(max(abs(by_trial - each)), 1e-8)
    total <- log_likelihood(model, p, data, min_density = 1e-300)
    expect_equal(total, sum(each), tolerance = 1e-10)
    expect_identical(as.numeric(log_likelihood(model, p, data, min_density = 1e-300, gradient = TRUE)), total)
  }
})
