# sample_lba(sampler = "nuts"): the participants' likelihood through the C
# interface that the Stan program calls, and Stan's NUTS on it.

# A two-stimulus design with its true parameters, and `n` simulated trials.
nuts_case <- function(map = list(), constants = c(sd_v = 1, st0 = 0), truth, ...) {
  parameter_map <- utils::modifyList(list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"), map)
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), parameter_map = parameter_map,
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = constants, ...)
  list(model = model, truth = truth[free_parameters(model)])
}

test_that("the C interface gives the compiled likelihood and its gradient for every term", {
  plain <- c(A = 0.5, B = 0.4, mean_v.true = 2.4, mean_v.false = 1.1, t0 = 0.2)
  cases <- list(
    plain = nuts_case(truth = plain),
    shared_st0 = nuts_case(constants = c(sd_v = 1), truth = c(plain, st0 = 0.15)),
    contaminant = nuts_case(map = list(pc = "1"), truth = c(plain, pc = 0.05), contaminant_range = c(0.1, 3)),
    pc_constant = nuts_case(map = list(pc = "1"), constants = c(sd_v = 1, st0 = 0, pc = 0.1), truth = plain,
                            contaminant_range = c(0.1, 3)),
    censored = nuts_case(truth = plain, censor = c(0.3, 1.2)),
    truncated = nuts_case(truth = plain, truncate = c(0.25, 1.5)))
  for (name in names(cases)) {
    case <- cases[[name]]
    data <- simulate(case$model, 80, seed = 3, parameters = case$truth)
    trials <- prepare_trials(case$model, data)
    participant <- Tevrane:::nuts_participant(case$model, trials, 1e-10)
    at <- case$truth * 1.1
    got <- Tevrane:::.participant_log_likelihood(participant, at)
    expected <- Tevrane:::trials_log_likelihood_gradient(case$model, at, trials, 1e-10)
    expect_equal(as.vector(got), as.vector(expected), tolerance = 1e-12, label = name)
    expect_equal(attr(got, "gradient"), unname(attr(expected, "gradient")), tolerance = 1e-12, label = name)
  }
  # Invalid parameters: -Inf with derivatives 0, which Stan reads before it
  # rejects the point; a vector of another length is refused.
  case <- cases$plain
  participant <- Tevrane:::nuts_participant(case$model, prepare_trials(case$model, simulate(case$model, 20, seed = 1,
                                                                       parameters = case$truth)), 1e-10)
  invalid <- Tevrane:::.participant_log_likelihood(participant, replace(case$truth, "A", -1))
  expect_identical(as.vector(invalid), -Inf)
  expect_identical(attr(invalid, "gradient"), rep(0, 5))
  expect_error(Tevrane:::.participant_log_likelihood(participant, case$truth[-1]), "5 free parameters")
})

test_that("the participants' interface sums their likelihoods in order, with each one's gradient, on any number of threads", {
  case <- nuts_case(truth = c(A = 0.5, B = 0.4, mean_v.true = 2.4, mean_v.false = 1.1, t0 = 0.2))
  handles <- lapply(1:5, function(seed) Tevrane:::nuts_participant(
    case$model, prepare_trials(case$model, simulate(case$model, 60 + 20 * seed, seed = seed, parameters = case$truth)),
    1e-10))
  theta <- sapply(seq_along(handles), function(s) case$truth * (1 + 0.05 * s))
  one_by_one <- lapply(seq_along(handles), function(s) Tevrane:::.participant_log_likelihood(handles[[s]], theta[, s]))
  for (threads in c(1L, 3L, 8L)) {
    got <- Tevrane:::.participants_log_likelihood(handles, theta, threads)
    expect_identical(as.vector(got), Reduce(`+`, vapply(one_by_one, as.vector, 0)))
    expect_identical(attr(got, "gradient"), sapply(one_by_one, attr, "gradient"))
  }
  # One invalid participant makes the sum -Inf, the others keep their
  # gradients.
  theta[1, 2] <- -1
  got <- Tevrane:::.participants_log_likelihood(handles, theta, 2L)
  expect_identical(as.vector(got), -Inf)
  expect_identical(attr(got, "gradient")[, 2], rep(0, 5))
  expect_error(Tevrane:::.participants_log_likelihood(handles, theta[, -1], 1L), "one column per participant")
  # One participant twice would be evaluated on two threads at once, in one
  # participant's storage.
  expect_error(Tevrane:::.participants_log_likelihood(handles[c(1, 1)], theta[, 1:2], 2L),
               "handles must name each participant once")
})

test_that("sampler = \"nuts\" refuses derived entries, which need R at every gradient, and points to pmwg", {
  skip_if_not_installed("rstan")
  for (package in c("posterior", "future.apply", "progressr")) skip_if_not_installed(package)
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0),
                       derived = list(mean_v.false = ~ 3 - mean_v.true))
  data <- simulate(model, 40, seed = 2, parameters = c(A = 0.5, B = 0.4, mean_v.true = 2, t0 = 0.2))
  data <- rbind(cbind(subject = 1, data), cbind(subject = 2, data))
  expect_error(sample_lba(model, data, sampler = "nuts"),
               "derived entries \\(mean_v.false\\) are R formulas.*use sampler = \"pmwg\"")  # NUTS's warm-up is burn + adapt, so it takes no burn-in; pmwg needs one.
  model <- nuts_case(truth = c(A = 0.5, B = 0.4, mean_v.true = 2, mean_v.false = 1, t0 = 0.2))$model
  expect_error(sample_lba(model, data, sampler = "nuts", iterations = c(burn = -1, adapt = 10, sample = 10)),
               "iterations' burn must be whole numbers >= 0", fixed = TRUE)
  expect_error(sample_lba(model, data, sampler = "pmwg", iterations = c(burn = 0, adapt = 10, sample = 10)),
               "iterations must be whole numbers >= 1", fixed = TRUE)
})

test_that("NUTS recovers the group means of 4 simulated participants, with its diagnostics in the table", {
  skip_if_not_installed("rstan")
  for (package in c("posterior", "future.apply", "progressr")) skip_if_not_installed(package)
  # A sanitizer build runs the Stan program the plain run compiled and kept
  # (they were checked together: no report), but its likelihood, built at
  # -O1 with the sanitizers, makes this run take minutes; the C interface's
  # test above covers the compiled code that Stan calls.
  if (grepl("libasan", Sys.getenv("LD_PRELOAD")))
    skip("sanitizer build: the sampler's run takes minutes there; the C interface's test covers its compiled code")
  # 1000 trials each: fewer trials leave B and t0 to trade off (the
  # participants' own maximum-likelihood estimates miss the truth too). Times
  # to the nearest 10 ms, as many experiments record them: the likelihood
  # evaluates each participant's distinct (cell, time) pairs once, a third
  # of the trials here.
  case <- hierarchical_participants(4, 250, 0.15)
  model <- case$model
  truth <- case$truth
  free <- names(truth)
  data <- case$data
  data$RT <- round(data$RT, 2)
  # Started at the truth, so that a short warm-up serves. Trees of at most
  # 64 leapfrog steps (the posterior asks for about 256) keep the run to
  # seconds: the chain keeps the posterior as its stationary distribution and
  # only moves less far per iteration. (150 draws of one chain: fewer
  # effective draws than the usual limit.)
  fit <- suppressWarnings(sample_lba(model, data, sampler = "nuts", chains = 1, seed = 5, start = truth,
                                     iterations = c(burn = 0, adapt = 100, sample = 150),
                                     control = list(max_treedepth = 6)))
  expect_s3_class(fit, "lba_samples")
  s <- suppressWarnings(summary(fit))
  outside <- truth < s$group[, "Lower 95%"] | truth > s$group[, "Upper 95%"]
  expect_lte(sum(outside), 1)
  expect_setequal(s$diagnostics$diagnostic, c("R-hat", "bulk ESS", "tail ESS", "divergent transitions",
                                              "transitions at maximum tree depth", "E-BFMI"))
  expect_identical(unname(s$iterations), c(0, 100, 150))
  # Stan's phases split the chain's wall time (its clock counts every
  # thread's processor time, which is fit$cpu).
  expect_equal(rowSums(fit$timing), setNames(fit$wall, rownames(fit$timing)))
  draws <- posterior::as_draws_df(fit)
  expect_identical(dim(draws)[1], 150L)
  expect_equal(coef(fit), colMeans(as.data.frame(draws)[free]))
  expect_true(all(is.finite(coef(fit, type = "subjects"))))
  expect_output(print(s), "sampled hierarchically by Stan's NUTS")
})
