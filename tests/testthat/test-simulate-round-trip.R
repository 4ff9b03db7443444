# Simulated response proportions against the race densities integrated over
# time, condition by condition.

test_that("response proportions of 1e5 simulated trials agree with integrated dlba for each condition", {
  warm_simulation_engine()
  m <- two_by_two()
  p <- replace(two_by_two_parameters, "st0", 0)
  set.seed(606)
  d <- simulate_lba_trials(m, p, 1e5)
  expect_identical(nrow(d), 100000L)
  matrices <- two_by_two_matrices()
  for (condition in names(matrices)) {
    P <- matrices[[condition]]
    P["st0", ] <- 0
    # Probability that each accumulator wins: its defective density over time.
    win <- vapply(1:2, function(k) integrate(function(t) dlba(t, P)[[k]], 0.25, Inf, rel.tol = 1e-8)$value,
                  numeric(1))
    expect_equal(sum(win), 1, tolerance = 1e-6)
    trials <- d[d$Condition == condition, ]
    observed <- mean(trials$R == 0)
    # Five standard errors of a proportion from 5e4 trials.
    expect_lt(abs(observed - win[1]), 5 * sqrt(win[1] * (1 - win[1]) / 5e4))
    # The same for the joint probability of each response by three times.
    for (q in quantile(trials$RT, c(0.2, 0.5, 0.8))) for (k in 1:2) {
      expected <- integrate(function(t) dlba(t, P)[[k]], 0.25, q, rel.tol = 1e-8)$value
      observed <- mean(trials$R == k - 1 & trials$RT <= q)
      expect_lt(abs(observed - expected), 5 * sqrt(expected * (1 - expected) / 5e4))
    }
  }
})
