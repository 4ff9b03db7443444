# Data as experiments deliver them: contaminant guesses (pc), trials
# censored at bounds or a deadline, data truncated to a window. The model
# holds these terms; log_likelihood, fit_lba, simulate and predict apply them.

race_model <- function(..., constants = c(sd_v = 1, st0 = 0), pc = NULL) {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), constants = constants,
              parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = pc), ...)
}
race_truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.25)

test_that("pc is a parameter like any other: free, constant or by factor, with its own checks", {
  by_s <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                      constants = c(sd_v = 1, st0 = 0, pc.s2 = 0.1),
                      parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "S"))
  expect_identical(free_parameters(by_s), c("A", "B", "mean_v.r1", "mean_v.r2", "t0", "pc.s1"))
  expect_output(show(by_s), "Contaminant: pc (pc.s1, pc.s2), fixed: pc.s2 = 0.1; guesses uniform over the data's range",
                fixed = TRUE)
  implied <- race_model(constants = c(sd_v = 1, st0 = 0, pc = 0.05))
  expect_identical(free_parameters(implied), names(race_truth))
  # The likelihood: each trial's density mixed with the uniform guess.
  data <- data.frame(S = c("s1", "s2", "s2"), R = c("r1", "r2", "r1"), RT = c(0.5, 0.9, 0.3))
  p <- c(race_truth, pc.s1 = 0.2)
  pc <- c(0.2, 0.1, 0.1)
  d <- dLBA(data$RT, c(1, 2, 1), A = 0.5, b = 1, t0 = 0.25, mean_v = c(2.4, 1.6), sd_v = 1)
  expect_equal(log_likelihood(by_s, p, data), sum(log((1 - pc) * d + pc / (2 * 0.6))), tolerance = 1e-12)
  errors <- list(
    list(list(pc = "R"), numeric(), "parameter_map$pc may not use R or M"),
    list(list(pc = "X"), numeric(), "parameter_map$pc names \"X\", which is no factor"),
    list(list(pc = "1"), c(pc = 1.5), "constant pc = 1.5 is outside the domain of pc (a probability from 0 to 1)"),
    list(list(), c(pc.s1 = 0.1), "constant \"pc.s1\" names no parameter entry: the model has no pc"))
  for (e in errors) {
    map <- c(list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"), e[[1]])
    expect_error(build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                             constants = c(sd_v = 1, st0 = 0, e[[2]]), parameter_map = map), e[[3]], fixed = TRUE)
  }
  expect_error(race_model(contaminant_range = c(0, 2)), "contaminant_range needs the contaminant parameter pc")
  expect_error(race_model(censor = c(0.5, 0.2)), "censor must have a finite lower bound >= 0 below its upper bound")
})

test_that("with 5% guesses the fit with pc recovers every parameter; without pc it is distorted", {
  model <- race_model(pc = "1", contaminant_range = c(0.1, 3))
  truth <- c(race_truth, pc = 0.05)
  data <- simulate(model, 2000, seed = 2, parameters = truth)
  fit <- fit_lba(model, data)
  expect_identical(fit$convergence$code, 0L)
  z <- (coef(fit) - truth) / fit$se
  expect_true(all(abs(z) < 3.5), label = paste(names(z), round(z, 2), collapse = ", "))
  # Without pc, the fast guesses pin t0 and move the thresholds and drifts.
  plain <- suppressWarnings(fit_lba(race_model(), data))
  expect_lt(coef(plain)[["t0"]], 0.15)
  expect_gt(coef(plain)[["B"]], 1)
  expect_gt(as.numeric(logLik(fit)) - as.numeric(logLik(plain)), 100)
  # predict: probabilities with the guesses, which sum to 1 per condition.
  predicted <- predict(fit, probs = c(0.1, 0.5, 0.9))
  expect_equal(as.vector(tapply(predicted$probability, predicted$S, sum)), c(1, 1), tolerance = 1e-8)
  simulated <- simulate(fit, seed = 5)
  expect_identical(nrow(simulated), nrow(data))
  # The quantiles of the mixture against many simulated trials.
  q <- predicted[predicted$S == "s1" & predicted$R == "r1", c("q10", "q50", "q90")]
  big <- simulate(model, 20000, seed = 9, parameters = coef(fit))
  expect_equal(unname(unlist(q)), unname(quantile(big$RT[big$S == "s1" & big$R == "r1"], c(0.1, 0.5, 0.9))),
               tolerance = 0.02)
})

test_that("simulate records censored trials at -Inf and Inf and keeps a truncated window's trials until it has its count", {
  censored <- race_model(censor = c(0.35, 0.9))
  data <- simulate(censored, 3000, seed = 7, parameters = race_truth)
  plain <- simulate(race_model(), 3000, seed = 7, parameters = race_truth)
  expect_identical(data$RT == Inf, plain$RT > 0.9)
  expect_identical(data$RT == -Inf, plain$RT < 0.35)
  expect_identical(data$R, plain$R)
  # The window keeps the trials by their times, censoring then records those
  # beyond its bounds; each condition's first draws are the plain ones, and
  # further draws follow until it has its 3000 trials.
  recorded <- list(
    list(truncate = c(0.35, 0.9), censor = NULL, record = function(rt) rt[rt >= 0.35 & rt <= 0.9]),
    list(truncate = c(0.3, 1.2), censor = c(0.35, 0.9), record = function(rt) {
      rt <- rt[rt >= 0.3 & rt <= 1.2]
      ifelse(rt > 0.9, Inf, ifelse(rt < 0.35, -Inf, rt))
    }))
  for (case in recorded) {
    data <- simulate(race_model(truncate = case$truncate, censor = case$censor), 3000, seed = 7,
                     parameters = race_truth)
    expect_identical(as.vector(table(data$S)), c(3000L, 3000L))
    for (s in c("s1", "s2")) {
      first <- case$record(plain$RT[plain$S == s])
      expect_identical(data$RT[data$S == s][seq_along(first)], first)
    }
  }
  expect_true(all(c(-Inf, Inf) %in% data$RT))
})

test_that("fits to censored and to truncated data recover the model; ignoring either biases it", {
  deadline <- race_model(censor = c(0, 0.7))
  data <- simulate(deadline, 3000, seed = 11, parameters = race_truth)
  expect_gt(mean(data$RT == Inf), 0.1)
  fit <- fit_lba(deadline, data)
  z <- (coef(fit) - race_truth) / fit$se
  expect_true(all(abs(z) < 3.5), label = paste(names(z), round(z, 2), collapse = ", "))
  truncated <- race_model(truncate = c(0, 0.7))
  kept <- simulate(truncated, 3000, seed = 12, parameters = race_truth)
  fit <- fit_lba(truncated, kept)
  z <- (coef(fit) - race_truth) / fit$se
  expect_true(all(abs(z) < 3.5), label = paste(names(z), round(z, 2), collapse = ", "))
  # The fit's simulations hold the data's trials per condition, as the window
  # kept them.
  again <- simulate(fit, seed = 1)
  expect_identical(table(again$S), table(kept$S))
  expect_true(all(again$RT <= 0.7))
  # Read as untruncated, the window's trials give a faster, steeper race.
  naive <- fit_lba(race_model(), kept)
  expect_gt(max(abs(coef(naive) - race_truth) / pmax(fit$se, 1e-3)), 5)
  # Most trials past an early deadline: their Inf says nothing of the unit
  # of the times, nor of where the searches start.
  early <- race_model(censor = c(0, 0.45))
  late <- simulate(early, 400, seed = 13, parameters = race_truth)
  expect_gt(mean(late$RT == Inf), 0.5)
  expect_true(is.finite(logLik(fit_lba(early, late))))
})

test_that("censored trials without a response, and the checks of times against the windows", {
  model <- race_model(censor = c(0.3, 1))
  p <- race_truth
  data <- data.frame(S = c("s1", "s1", "s2", "s2", "s1"), R = c("r1", NA, "r2", NA, "r2"), RT = c(0.5, Inf, 0.7, -Inf, Inf))
  P <- function(t, r) pLBA(t, r, A = 0.5, b = 1, t0 = 0.25, mean_v = c(2.4, 1.6), sd_v = 1)
  d <- function(t, r) dLBA(t, r, A = 0.5, b = 1, t0 = 0.25, mean_v = c(2.4, 1.6), sd_v = 1)
  # (Below 0.3 s, 50 ms after t0, the probability is under the 1e-10 floor.)
  expected <- log(d(0.5, 1)) + log(1 - P(1, 1) - P(1, 2)) + log(d(0.7, 2)) + log(max(P(0.3, 1) + P(0.3, 2), 1e-10)) +
    log(P(Inf, 2) - P(1, 2))
  expect_equal(log_likelihood(model, p, data), expected, tolerance = 1e-8)
  by_trial <- log_likelihood(model, p, data, by_trial = TRUE)
  expect_identical(is.na(by_trial), c(FALSE, TRUE, FALSE, TRUE, FALSE))
  expect_error(log_likelihood(race_model(), p, data[1:3, ]),
               "data$RT must be finite; it is not in row 2 (infinite times are censored trials", fixed = TRUE)
  expect_error(log_likelihood(race_model(censor = c(0, 1)), p, data[4, ]),
               "data$RT is -Inf (a censored trial) in row 1, but the model censors nothing on that side", fixed = TRUE)
  expect_error(log_likelihood(model, p, data.frame(S = "s1", R = "r1", RT = 1.5)),
               "data$RT holds 1.5 in row 1, outside the model's censoring bounds of condition s1", fixed = TRUE)
  expect_error(log_likelihood(model, p, data.frame(S = "s1", R = NA, RT = 0.5)),
               "data has missing values (RT, R or the condition) in row 1", fixed = TRUE)
  expect_error(log_likelihood(race_model(truncate = c(0.3, 1)), p, data.frame(S = "s1", R = "r1", RT = 0.2)),
               "outside the model's truncation window of condition s1", fixed = TRUE)
  # A window per level of a factor.
  by_level <- race_model(censor = rbind(s1 = c(0, 1), s2 = c(0, 2)))
  expect_error(log_likelihood(by_level, p, data.frame(S = "s1", R = "r1", RT = 1.5)), "censoring bounds of condition s1")
  expect_true(is.finite(log_likelihood(by_level, p, data.frame(S = "s2", R = "r1", RT = 1.5))))
})

test_that("speed_acc with its censored trials as censored: the fit reads them and they count", {
  skip_if_not_installed("rtdists")
  data("speed_acc", package = "rtdists", envir = environment())
  one <- speed_acc[speed_acc$id == "9", ]
  # Censored: faster than 0.18 s or slower than 3 s; an "error" key is no response.
  rt <- ifelse(!one$censor, one$rt, ifelse(one$rt < 0.18, -Inf, Inf))
  response <- ifelse(one$response == "error", NA, as.character(one$response))
  data <- data.frame(S = one$stim_cat, E = one$condition, R = response, RT = rt)
  model <- build_model(factors = list(S = c("word", "nonword"), E = c("speed", "accuracy")),
                       responses = c("word", "nonword"), constants = c(sd_v = 1, st0 = 0),
                       parameter_map = list(A = "1", B = "E", mean_v = c("S", "M"), sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(word = "word", nonword = "nonword")), censor = c(0.18, 3))
  expect_identical(sum(!is.finite(data$RT)), 9L)
  # (Its fastest observed trial, 0.283 s, holds t0.)
  fit <- suppressWarnings(fit_lba(model, data))
  expect_identical(fit$convergence$code, 0L)
  expect_identical(nobs(fit), nrow(data))
  # The censored trials add their probabilities: dropping them changes the likelihood.
  observed <- data[is.finite(data$RT), ]
  expect_lt(log_likelihood(model, coef(fit), data), log_likelihood(model, coef(fit), observed))
  by_trial <- log_likelihood(model, coef(fit), data, by_trial = TRUE)
  expect_identical(is.na(by_trial), is.na(data$R))
  expect_true(all(by_trial[is.infinite(data$RT) & !is.na(data$R)] < 0))
})
