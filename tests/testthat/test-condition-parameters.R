# condition_parameters(): every condition's and accumulator's parameters as
# the model fills them, constants and derived entries included.

test_that("a model with B, constants and a derived drift gives each cell its b = A + B and 1 - mean_v.true", {
  model <- build_model(factors = list(S = c("s1", "s2"), E = c("fast", "slow")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0.1),
                       derived = list(mean_v.false = ~ 1 - mean_v.true))
  p <- c(A = 0.4, B.fast = 0.2, B.slow = 0.6, mean_v.true = 0.8, t0 = 0.25)
  table <- condition_parameters(model, p)
  # Written out by hand: conditions s1.fast, s2.fast, s1.slow, s2.slow, each
  # with accumulators r1 and r2.
  S <- rep(c("s1", "s2", "s1", "s2"), each = 2)
  E <- rep(c("fast", "slow"), each = 4)
  accumulator <- rep(c("r1", "r2"), 4)
  matches <- (S == "s1" & accumulator == "r1") | (S == "s2" & accumulator == "r2")
  expected <- data.frame(S = factor(S, c("s1", "s2")), E = factor(E, c("fast", "slow")),
                         accumulator = factor(accumulator, c("r1", "r2")), A = 0.4,
                         b = 0.4 + ifelse(E == "fast", 0.2, 0.6), mean_v = ifelse(matches, 0.8, 0.2), sd_v = 1,
                         st0 = 0.1, t0 = 0.25)
  expect_equal(table, expected, tolerance = 1e-15)
  # The names may come in any order; the values must be one per free parameter.
  expect_identical(condition_parameters(model, rev(p)), table)
  expect_error(condition_parameters(model, p[-1]),
               "parameters must be 5 numbers, one per free parameter (A, B.fast, B.slow, mean_v.true, t0)",
               fixed = TRUE)
  expect_error(condition_parameters(model), "condition_parameters(model) needs parameters", fixed = TRUE)
})

test_that("a fit's table is the model's at the estimates; fits of many participants stack theirs under the id", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  expect_identical(condition_parameters(f$moving), condition_parameters(f$moving$model, coef(f$moving)))
  table <- condition_parameters(f$moving_by)
  expect_identical(names(table), c("subject", "S", "E", "accumulator", "A", "b", "mean_v", "sd_v", "st0", "t0"))
  for (id in c("2", "3")) {
    rows <- table[table$subject == id, -1]
    rownames(rows) <- NULL
    expect_identical(rows, condition_parameters(f$moving_by[[id]]))
  }
  # Thresholds per instruction: b = A + B.speed and A + B.accuracy.
  estimates <- coef(f$moving_by[["3"]])
  speed <- table$subject == "3" & table$E == "speed"
  expect_equal(unique(table$b[speed]), unname(estimates["A"] + estimates["B.speed"]))
})
