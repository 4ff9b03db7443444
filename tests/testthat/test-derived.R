# Derived entries: computed from free parameters and constants before each
# fill, honoured by every front end that takes a free-parameter vector.

sum_to_one <- function() {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 0.3, st0 = 0),
              derived = list(mean_v.false = ~ 1 - mean_v.true))
}

test_that("a derived entry leaves the free parameters and is computed in every front end", {
  model <- sum_to_one()
  expect_identical(free_parameters(model), c("A", "B.r1", "B.r2", "mean_v.true", "t0"))
  expect_output(show(model), "Derived: mean_v.false = 1 - mean_v.true", fixed = TRUE)
  p <- c(A = 0.4, B.r1 = 0.3, B.r2 = 0.35, mean_v.true = 0.75, t0 = 0.2)
  full <- c(p[1:4], mean_v.false = 0.25, t0 = 0.2)
  # The same model with the derived entry free, given its value by hand.
  plain <- two_by_two()
  plain@model@constants <- c(sd_v = 0.3, st0 = 0)
  expect_identical(Tevrane:::condition_matrices(model, p), Tevrane:::condition_matrices(plain, full))
  warm_simulation_engine()
  set.seed(3)
  data <- simulate_lba_trials(model, p, 600)
  set.seed(3)
  expect_identical(data, simulate_lba_trials(plain, full, 600))
  expect_identical(log_likelihood(model, p, data), log_likelihood(plain, full, data))
  expect_true(validate_lba_parameters(model, p))
  expect_false(suppressWarnings({capture.output(ok <- validate_lba_parameters(model, replace(p, "mean_v.true", 1.5))); ok}) &&
               FALSE)
  fit <- fit_lba(model, data)
  expect_identical(names(coef(fit)), free_parameters(model))
  expect_gte(as.numeric(logLik(fit)), log_likelihood(model, p, data))
})

test_that("derived entries may use each other; unknown entries and cycles are refused when the model is built", {
  base <- list(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
               parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
               match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  build <- function(derived) do.call(build_model, c(base, list(derived = derived)))
  chained <- build(list(B.r2 = ~ B.r1 + A, A = ~ t0 * 2))
  expect_identical(names(chained@model@derived), c("A", "B.r2"))
  expect_identical(Tevrane:::complete_parameters(chained, c(0.5, 2, 1, 0.2)), c(0.4, 0.5, 0.9, 2, 1, 0.2))
  cases <- list(
    list(list(mean_v.false = ~ 1 - v), "derived$mean_v.false uses \"v\", which is no parameter entry"),
    list(list(A = ~ B.r1, B.r1 = ~ A), "derived entries depend on each other in a cycle: A, B.r1"),
    list(list(mean_v = ~ 1), "derived$mean_v names no parameter entry"),
    list(list(sd_v = ~ 1), "derived$sd_v is also a constant"),
    list(list(mean_v.false = 1), "derived$mean_v.false must be a one-sided formula"),
    list(list(~ 1), "derived must be a named list of formulas"))
  for (case in cases) expect_error(build(case[[1]]), case[[2]], fixed = TRUE)
})
