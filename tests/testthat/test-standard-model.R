# The standard model over a design: simulate() draws per trial (per-trial
# start points, drifts and non-decision times), fit_lba recovers it, and a
# fit predicts and simulates from its estimates.

st0_model <- function() {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
}
st0_truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, st0 = 0.3, t0 = 0.2)

st0_recovery <- local({
  cached <- NULL
  function() {
    if (is.null(cached)) {
      data <- simulate(st0_model(), 3000, seed = 17, parameters = st0_truth)
      # A and B trade off along a flat valley here: nlminb's default 150
      # iterations end before its floor.
      cached <<- list(data = data, fit = fit_lba(st0_model(), data, control = list(iter.max = 400, eval.max = 600)))
    }
    cached
  }
})

test_that("simulate(model) returns the data frame fit_lba reads, reproducibly, leaving R's generator alone", {
  model <- st0_model()
  set.seed(1)
  saved <- .Random.seed
  data <- simulate(model, 50, seed = 3, parameters = rev(st0_truth))
  expect_identical(.Random.seed, saved)
  expect_identical(names(data), c("S", "R", "RT"))
  expect_identical(levels(data$S), c("s1", "s2"))
  expect_identical(levels(data$R), c("r1", "r2"))
  expect_identical(as.vector(table(data$S)), c(50L, 50L))
  expect_identical(simulate(model, 50, seed = 3, parameters = st0_truth), data)
  # Each condition is rLBA with that condition's parameters.
  set.seed(3)
  s1 <- rLBA(50, A = 0.5, b = list(1.1, 1.3), t0 = list(0.2, 0.2), mean_v = c(2.5, 1), sd_v = c(1, 1), st0 = 0.3)
  expect_identical(data$RT[1:50], s1$rt)
  expect_identical(as.integer(data$R[1:50]), as.integer(s1$response))
  expect_error(simulate(model, 5), "simulate(model) needs parameters", fixed = TRUE)
  expect_error(simulate(model, 5, parameters = st0_truth[-1]), "Invalid parameter vector: Expected length 7, but got 6",
               fixed = TRUE)
})

test_that("simulate(model) with st0 free is recovered by fit_lba within 3 standard errors", {
  r <- st0_recovery()
  fit <- r$fit
  expect_identical(fit$convergence$code, 0L)
  z <- (coef(fit) - st0_truth) / fit$se
  expect_true(all(abs(z) < 3), label = paste(names(z), round(z, 2), collapse = ", "))
  expect_gte(as.numeric(logLik(fit)), log_likelihood(st0_model(), st0_truth, r$data))
})

test_that("predict gives each condition's response probabilities and increasing quantiles from pLBA and qLBA", {
  fit <- st0_recovery()$fit
  predicted <- predict(fit, probs = c(0.1, 0.5, 0.9))
  expect_identical(names(predicted), c("S", "R", "probability", "q10", "q50", "q90"))
  expect_identical(as.character(predicted$S), c("s1", "s1", "s2", "s2"))
  expect_equal(tapply(predicted$probability, predicted$S, sum), c(s1 = 1, s2 = 1), tolerance = 1e-8,
               ignore_attr = TRUE)
  q <- as.matrix(predicted[c("q10", "q50", "q90")])
  expect_true(all(q[, 1] < q[, 2] & q[, 2] < q[, 3]))
  # The median of response r2 in s1 is where pLBA, scaled by the response's
  # probability, reaches one half.
  e <- coef(fit)
  arguments <- list(A = e[["A"]], b = list(e[["A"]] + e[["B.r1"]], e[["A"]] + e[["B.r2"]]), t0 = e[["t0"]],
                    mean_v = c(e[["mean_v.true"]], e[["mean_v.false"]]), sd_v = c(1, 1), st0 = e[["st0"]])
  at_median <- do.call(pLBA, c(list(rt = q[2, "q50"], response = 2), arguments))
  expect_equal(at_median / predicted$probability[2], 0.5, tolerance = 1e-7)
  # The observed proportions agree with the predicted ones.
  data <- st0_recovery()$data
  observed <- as.vector(prop.table(table(data$S, data$R), 1))
  expect_equal(observed, predicted$probability[c(1, 3, 2, 4)], tolerance = 0.03)
  for (probs in list(1, numeric()))
    expect_error(predict(fit, probs = probs), "probs must be numbers strictly between 0 and 1", fixed = TRUE)
  expect_error(predict(fit, probs = ppoints(2000)), "probs must hold at most 1000 probabilities; it holds 2000",
               fixed = TRUE)
})

test_that("simulate(fit) gives data sets like the fitted one", {
  fit <- st0_recovery()$fit
  one <- simulate(fit, seed = 4)
  expect_identical(names(one), names(st0_recovery()$data))
  expect_identical(table(one$S), table(st0_recovery()$data$S))
  expect_identical(simulate(fit, seed = 4), one)
  two <- simulate(fit, nsim = 2, seed = 4)
  expect_type(two, "list")
  expect_length(two, 2)
  expect_identical(lapply(two, function(d) table(d$S)), rep(list(table(one$S)), 2))
  expect_error(simulate(fit, nsim = 2e5), "nsim must be at most 1e5 data sets per call; it is 2e+05", fixed = TRUE)
  # Data in the shape simulate_lba_trials returns keep it: Condition and 0-based R.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  set.seed(2)
  positional <- simulate_lba_trials(model, st0_truth[-6], 300)
  again <- simulate(fit_lba(model, positional), seed = 1)
  expect_identical(names(again), c("Condition", "R", "RT"))
  expect_type(again$R, "integer")
  expect_identical(table(again$Condition), table(positional$Condition))
})

test_that("a truncated model's simulations have their full count of trials in every condition", {
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), truncate = c(0.3, 0.7),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                       constants = c(sd_v = 1, st0 = 0))
  truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2)
  data <- simulate(model, 200, seed = 1, parameters = truth)
  expect_identical(as.vector(table(data$S)), c(200L, 200L))
  expect_true(all(data$RT >= 0.3 & data$RT <= 0.7))
  fit <- fit_lba(model, data[-(1:20), ])
  for (set in c(list(simulate(fit, seed = 2)), simulate(fit, nsim = 3, seed = 2)))
    expect_identical(as.vector(table(set$S)), c(180L, 200L))
  # A window the model does not reach stops the drawing with the reason.
  expect_error(simulate(model, 10, seed = 1, parameters = replace(truth, "t0", 2)), paste0(
    "condition s1: the model puts almost no trials in the truncation window [0.3, 0.7] s (0 of "), fixed = TRUE)
})

test_that("simulate refuses a pc that is no probability, naming the entry", {
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), contaminant_range = c(0.1, 3),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "S"),
                       constants = c(sd_v = 1, st0 = 0))
  truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2, pc.s1 = 0.05, pc.s2 = 0.1)
  for (value in list(1.5, -0.1, NA))
    expect_error(simulate(model, 5, seed = 1, parameters = replace(truth, "pc.s2", value)),
                 paste("pc must be a probability from 0 to 1; pc.s2 is", format(value)), fixed = TRUE)
})
