# lba_objective: the lean function of the parameters gives log_likelihood's
# numbers, value and gradient, on its direct path (plain designs) and on the
# path that works out derived entries and data terms in R.

objective_cases <- function() {
  base <- list(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
               parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
               match_map = list(M = list(s1 = "r1", s2 = "r2")))
  with <- function(...) do.call(build_model, utils::modifyList(base, list(...)))
  list(
    "st0 = 0" = list(model = with(constants = c(sd_v = 1, st0 = 0)),
                     p = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)),
    "st0 free" = list(model = with(constants = c(sd_v = 1)),
                      p = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, st0 = 0.15,
                            t0 = 0.2)),
    "derived drift" = list(model = with(constants = c(sd_v = 0.3, st0 = 0),
                                        derived = list(mean_v.false = ~ 1 - mean_v.true)),
                           p = c(A = 0.4, B.r1 = 0.3, B.r2 = 0.35, mean_v.true = 0.75, t0 = 0.2)),
    "contaminant" = list(model = with(constants = c(sd_v = 1, st0 = 0),
                                      parameter_map = c(base$parameter_map, pc = "1"), contaminant_range = c(0, 3)),
                         p = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2,
                               pc = 0.05))
  )
}

test_that("the objective's value and named gradient are log_likelihood's, for one vector and a matrix", {
  for (name in names(cases <- objective_cases())) {
    case <- cases[[name]]
    set.seed(3)
    data <- simulate(case$model, nsim = 150, parameters = case$p)
    prepared <- prepare_trials(case$model, data)
    P <- cbind(case$p, case$p * 1.05)
    value <- lba_objective(case$model, prepared)
    with_gradient <- lba_objective(case$model, data, gradient = TRUE)
    expect_identical(value(unname(case$p)), as.vector(log_likelihood(case$model, case$p, prepared)), label = name)
    expect_identical(with_gradient(unname(case$p)), log_likelihood(case$model, case$p, prepared, gradient = TRUE),
                     label = name)
    expected <- log_likelihood(case$model, P, prepared, gradient = TRUE)
    got <- with_gradient(unname(P))
    expect_identical(as.vector(got), unname(as.vector(expected)), label = name)
    expected_gradient <- unname(attr(expected, "gradient"))
    rownames(expected_gradient) <- free_parameters(case$model)
    expect_identical(attr(got, "gradient"), expected_gradient, label = name)
  }
})

test_that("bad arguments are refused by name before anything is prepared", {
  model <- objective_cases()[[1]]$model
  data <- data.frame(S = "s1", R = "r1", RT = 0.5)
  expect_error(lba_objective(model, data, gradient = NA), "gradient must be TRUE or FALSE", fixed = TRUE)
  expect_error(lba_objective(model, data, min_density = -1), "min_density")
})

test_that("parameters that are not numbers are refused in the package's words on every path", {
  for (name in names(cases <- objective_cases())) {
    case <- cases[[name]]
    data <- simulate(case$model, nsim = 5, seed = 1, parameters = case$p)
    for (gradient in c(FALSE, TRUE))
      expect_error(lba_objective(case$model, data, gradient = gradient)(as.character(case$p)),
                   "parameters must be a numeric vector, or a numeric matrix with one parameter vector per column; they are of type character",
                   fixed = TRUE, label = name)
  }
})
