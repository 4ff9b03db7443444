# sample_lba: hierarchical sampling on pmwg with the package's likelihood.

skip_if_not_sampling <- function() {
  for (package in c("pmwg", "posterior", "future.apply", "progressr", "rtdists")) skip_if_not_installed(package)
}

# pmwg's Forstmann example as its vignette writes the likelihood (rtdists'
# dLBA, every trial scored as a response of the stimulus's accumulator), and
# the same model built here.
vignette_loglike <- function(x, data) {
  x <- exp(x)
  if (any(data$rt < x["t0"])) return(-1e10)
  bs <- x["A"] + x[c("b1", "b2", "b3")][data$condition]
  out <- rtdists::dLBA(rt = data$rt, response = data$stim, A = x["A"], b = bs, t0 = x["t0"],
                       mean_v = x[c("v1", "v2")], sd_v = c(1, 1), distribution = "norm", silent = TRUE)
  out[(out < 1e-10) | !is.finite(out)] <- 1e-10
  sum(log(out))
}
forstmann_replica <- function(subjects) {
  f <- pmwg::forstmann[pmwg::forstmann$subject %in% subjects, ]
  list(data = data.frame(subject = f$subject, E = f$condition, R = f$stim, RT = f$rt), original = f,
       model = build_model(factors = list(E = c("1", "2", "3")), responses = c("1", "2"),
                           parameter_map = list(A = "1", B = "E", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                           constants = c(sd_v = 1, st0 = 0)))
}

test_that("the sampling scale of a parameter follows its name before the first dot", {
  free <- c("A", "B.speed", "b", "mean_v.true", "sd_v.false", "st0", "t0.x", "pc", "pc.speed", "other")
  expect_identical(Tevrane:::parameter_scales(free),
                   setNames(c("log", "log", "log", "identity", "log", "log", "log", "logit", "logit", "identity"),
                            free))
  expect_identical(unname(Tevrane:::parameter_scales(free, c(mean_v = "log", B.speed = "identity", pc = "identity"))),
                   c("log", "identity", "log", "log", "log", "log", "log", "identity", "identity", "identity"))
  scale <- Tevrane:::parameter_scales(free)
  x <- c(0.5, 0.2, 1, 2.5, 0.8, 0.1, 0.2, 0.05, 0.3, -1)
  expect_equal(Tevrane:::to_natural(Tevrane:::to_sampling(x, scale), scale), x)
  expect_equal(Tevrane:::to_sampling(x, scale)[c(1, 4, 8)], c(log(0.5), 2.5, qlogis(0.05)))
})

test_that("the likelihood handed to pmwg equals the vignette's, and invalid vectors give -Inf", {
  skip_if_not_sampling()
  r <- forstmann_replica(c(1, 2))
  prepared <- lapply(split(r$data, r$data$subject), function(d) prepare_trials(r$model, d))
  free <- free_parameters(r$model)
  scale <- Tevrane:::parameter_scales(free, c(mean_v = "log"))
  ll <- Tevrane:::pmwg_log_likelihood(r$model, prepared, c(1, 2), scale, 1e-10)
  set.seed(3)
  for (i in 1:5) {
    x <- setNames(log(c(0.4, 0.8, 0.7, 0.5, 2.4, 2.4, 0.14)) + rnorm(7, 0, 0.2), free)
    for (s in 1:2) {
      data <- r$original[r$original$subject == s, ]
      expect_equal(ll(x, data), vignette_loglike(setNames(x, c("A", "b1", "b2", "b3", "v1", "v2", "t0")), data),
                   tolerance = 1e-10)
    }
  }
  # pmwg may hand over the participant's rows of any data holding a subject
  # column: only the id is read.
  x <- setNames(log(c(0.4, 0.8, 0.7, 0.5, 2.4, 2.4, 0.14)), free)
  expect_identical(ll(x, data.frame(subject = 2, trials = 0)), ll(x, r$original[r$original$subject == 2, ]))
  fastest <- min(r$data$RT[r$data$subject == 1])
  invalid <- list(t0_above_fastest = replace(x, "t0", log(fastest + 0.01)), nan = replace(x, "A", NaN),
                  overflow = replace(x, "B.1", 800), infinite = replace(x, "mean_v.1", Inf))
  for (name in names(invalid)) expect_identical(ll(invalid[[name]], data.frame(subject = 1, trials = 0)), -Inf,
                                                label = name)
})

test_that("sample_lba draws what pmwg draws with the vignette's likelihood, from the same seed", {
  skip_if_not_sampling()
  r <- forstmann_replica(c(3, 5, 8))
  prepared <- lapply(split(r$data, r$data$subject), function(d) prepare_trials(r$model, d))
  free <- free_parameters(r$model)
  scale <- Tevrane:::parameter_scales(free, c(mean_v = "log"))
  ours <- Tevrane:::pmwg_log_likelihood(r$model, prepared, c(3, 5, 8), scale, 1e-10)
  theirs <- function(x, data) vignette_loglike(setNames(x, c("A", "b1", "b2", "b3", "v1", "v2", "t0")), data)
  start <- Tevrane:::default_group_start(r$model, prepared, scale)
  burn <- function(ll) {
    set.seed(11)
    sampler <- suppressMessages(pmwg::init(pmwg::pmwgs(r$original, free, ll), start_mu = start,
                                           display_progress = FALSE, particles = 8))
    capture.output(sampler <- suppressMessages(pmwg::run_stage(sampler, "burn", iter = 15, particles = 8,
                                                               display_progress = FALSE)))
    sampler$samples
  }
  a <- burn(ours)
  b <- burn(theirs)
  expect_equal(a$theta_mu, b$theta_mu, tolerance = 1e-12)
  expect_equal(a$alpha, b$alpha, tolerance = 1e-12)
  expect_equal(a$subj_ll, b$subj_ll, tolerance = 1e-9)
})

test_that("a reduced Forstmann run gives the result's parts, and the same seed the same draws", {
  skip_if_not_sampling()
  r <- forstmann_replica(c(1, 4, 10))
  run <- function() sample_lba(r$model, r$data, iterations = c(burn = 10, adapt = 400, sample = 20),
                               particles = 10, sampler = "pmwg", chains = 1, seed = 5)
  # Far too short: sampling ends with one warning naming every diagnostic
  # outside its limit.
  expect_warning(fit <- run(), paste0("^sampling ended outside the usual limits: R-hat above 1.01 for [0-9] of 7 group ",
                                      "means \\(worst: .*\\); bulk ESS below 400 for 7 of 7 group means"))
  expect_s3_class(fit, "lba_samples")
  free <- free_parameters(r$model)
  expect_identical(names(coef(fit)), free)
  expect_identical(dimnames(coef(fit, "subjects")), list(c("1", "4", "10"), free))
  draws <- posterior::as_draws(fit)
  expect_s3_class(draws, "draws_df")
  expect_identical(posterior::ndraws(draws), 20L)
  expect_identical(posterior::variables(draws)[1:8], c(free, "mu[A]"))
  expect_true(all(c("Sigma[A,B.1]", "Sigma[t0,t0]", "alpha[10,mean_v.2]") %in% posterior::variables(draws)))
  expect_false("Sigma[B.1,A]" %in% posterior::variables(draws))
  expect_equal(unname(coef(fit)), unname(colMeans(as.data.frame(draws)[free])))
  # The natural-scale group mean is the back-transformed mean of the
  # sampling scale: exp for A, identity for the drifts.
  expect_equal(draws$A, exp(draws$`mu[A]`))
  expect_equal(draws$mean_v.1, draws$`mu[mean_v.1]`)
  every <- posterior::as_draws(fit, stage = c("burn", "adapt", "sample"))
  expect_identical(levels(every$stage), c("burn", "adapt", "sample"))
  expect_identical(as.integer(table(every$stage)[c("burn", "sample")]), c(10L, 20L))

  # summary warns about each diagnostic outside its limit, naming the worst
  # group means of its table.
  said <- character()
  s <- withCallingHandlers(summary(fit), warning = function(w) {
    said <<- c(said, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_identical(rownames(s$group), free)
  expect_identical(colnames(s$group), c("Mean", "Lower 95%", "Upper 95%", "R-hat", "ESS bulk", "ESS tail", "MCSE"))
  expect_true(all(s$group[, "Lower 95%"] < s$group[, "Mean"] & s$group[, "Mean"] < s$group[, "Upper 95%"]))
  rhat <- s$group[, "R-hat"]
  bulk <- s$group[, "ESS bulk"]
  expect_match(said, sprintf("R-hat above 1.01 for %d of 7 group means (worst: %s %.3f", sum(rhat > 1.01),
                             names(which.max(rhat)), max(rhat)), fixed = TRUE, all = FALSE)
  expect_match(said, sprintf("bulk ESS below 400 for 7 of 7 group means (worst: %s %.0f", names(which.min(bulk)),
                             min(bulk)), fixed = TRUE, all = FALSE)
  expect_identical(s$diagnostics$diagnostic, c("R-hat", "bulk ESS", "tail ESS"))
  printed <- capture.output(suppressWarnings(print(fit)))
  expect_true("Diagnostics outside their usual limits (R-hat <= 1.01, bulk ESS >= 400, tail ESS >= 400):" %in% printed)
  expect_true(any(startsWith(printed, "  bulk ESS below 400 for 7 of 7 group means (worst: ")))
  expect_true("Group means (natural scale; the group distribution is normal on the sampling scale):" %in% printed)
  expect_identical(dim(fit$timing), c(1L, 3L))
  expect_identical(fit$samplers[[1]]$data$subject, r$data$subject)

  sim <- simulate(fit, nsim = 2, seed = 1)
  expect_identical(names(sim), c("draw", "subject", "E", "R", "RT"))
  expect_identical(nrow(sim), 2L * nrow(r$data))
  expect_identical(as.vector(table(sim$subject[sim$draw == 1], sim$E[sim$draw == 1])),
                   as.vector(table(r$data$subject, r$data$E)))
  expect_identical(simulate(fit, nsim = 2, seed = 1), sim)
  pred <- predict(fit, ndraws = 3, seed = 2)
  expect_identical(names(pred)[1:6], c("draw", "subject", "condition", "R", "probability", "n"))
  expect_identical(sort(unique(pred$draw)), 0:3)
  observed <- pred[pred$draw == 0 & pred$subject == "4" & pred$condition == "3" & pred$R == "1", ]
  rt <- r$data$RT[r$data$subject == 4 & r$data$E == "3" & r$data$R == "1"]
  expect_equal(observed$q50, unname(quantile(rt, 0.5, type = 8)))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(fit, type = "chains"), fit)
  expect_identical(plot(fit, type = "qp", ndraws = 2, seed = 1), fit)

  again <- suppressWarnings(run())
  expect_identical(as.matrix(posterior::as_draws(again)), as.matrix(draws))
})

test_that("with pmwg's forked workers the same seed gives the same draws", {
  skip_if_not_sampling()
  skip_on_os("windows")
  r <- forstmann_replica(c(2, 6))
  run <- function() posterior::as_draws(suppressWarnings(
    sample_lba(r$model, r$data, iterations = c(burn = 5, adapt = 400, sample = 10), particles = 10,
               sampler = "pmwg", chains = 1,
               seed = 8, n_cores = 2)))
  expect_identical(as.matrix(run()), as.matrix(run()))
})

test_that("sample_lba recovers the group means of 12 simulated participants", {
  skip_if_not_sampling()
  # 480 trials per participant.
  case <- hierarchical_participants(12, 120, c(A = 0.2, B.accuracy = 0.2, B.speed = 0.2, mean_v.true = 0.3,
                                               mean_v.false = 0.3, t0 = 0.1))
  model <- case$model
  truth <- case$truth
  data <- case$data
  # Started at the true group means, so that a short run tests the posterior
  # rather than the burn-in (from fit_lba's data-based start pmwg needs
  # hundreds of burn-in iterations here).
  # (300 draws of one chain: fewer effective draws than the usual limit)
  fit <- suppressWarnings(sample_lba(model, data, iterations = c(burn = 100, adapt = 500, sample = 300),
                                     particles = 20, sampler = "pmwg", chains = 1, seed = 9, start = truth))
  s <- suppressWarnings(summary(fit))$group
  outside <- truth < s[, "Lower 95%"] | truth > s[, "Upper 95%"]
  expect_lte(sum(outside), 1)
})

test_that("sample_lba refuses what it cannot sample, naming the argument", {
  skip_if_not_sampling()
  r <- forstmann_replica(c(1, 2))
  cases <- list(
    list(list(by = "person"), "data has no column person to sample by"),
    list(list(data = as.matrix(r$data)),
         "data must be a data frame of trials with a column subject to sample by; it is a matrix: convert it with as.data.frame(data)"),
    list(list(transform = c(v = "log")), "transform names v, which are not free parameters"),
    list(list(transform = c(A = "sqrt")), "transform must be a character vector of scales (log, logit, identity)"),
    list(list(transform = c(A = "identity", A = "log")), "transform names A more than once"),
    list(list(start = c(t0 = 0.1, t0 = 0.2)), "start names t0 more than once"),
    list(list(iterations = c(10, 10)), "iterations must be one value or one per stage (burn, adapt, sample)"),
    list(list(particles = 1), "particles must be whole numbers >= 2"),
    list(list(chains = 0), "chains must be whole numbers >= 1"),
    list(list(start = c(t0 = -1)), "start gives values outside a parameter's range"),
    list(list(start = c(t0 = 5)), paste0("the group start gives a log-likelihood of -Inf for subject = 1, 2: t0 = 5 ",
         "lies above the fastest response time it applies to; give start values that fit every participant, e.g. a ",
         "smaller t0")),
    list(list(prior = list(theta_mu_mean = rep(0, 7), theta_mu_var = -diag(7))),
         "prior$theta_mu_var must be a covariance matrix: symmetric and positive definite (e.g. diag(7))"),
    list(list(prior = list(theta_mu_mean = c(NA, rep(0, 6)), theta_mu_var = diag(7))), paste0(
         "prior$theta_mu_mean must be 7 finite numbers, one per free parameter (A, B.1, B.2, B.3, mean_v.1, ",
         "mean_v.2, t0), on the sampling scale")),
    list(list(prior = list(theta_mu_mean = rep(0, 7), theta_mu_var = diag(6))),
         "prior$theta_mu_var must be a 7 x 7 matrix of finite numbers (one row and column per free parameter)"),
    list(list(prior = list(mean = 0)), "prior must be a list of theta_mu_mean (7 numbers, one per free parameter)"),
    list(list(epsilon = -1), paste0("epsilon must be one number above 0 and at most 1 (pmwg's scale of the ",
                                    "participant-centred proposal), or NULL for pmwg's choice; it is -1")),
    list(list(mix = c(0.5, 0.5)), paste0("mix must be three proposal weights (group, participant, efficient) from 0 ",
         "to 1 that sum to 1, or a list of them named by stages (burn, adapt, sample); for burn it is 0.5, 0.5")),
    list(list(mix = list(sample = c(0.5, 0.6, 0))), "; for sample it is 0.5, 0.6, 0.0"),
    list(list(mix = c(0.1, 0.2, 0.7)), paste0("mix gives the efficient proposal the weight 0.7 in burn, but pmwg builds ",
         "it only for sampling: give burn and adapt the weight 0 there, e.g. list(sample = c(0.1, 0.2, 0.7))")),
    list(list(seed = 3e9), "seed must be one whole number from -2147483647 to 2147483647 (for set.seed), or NULL; it is 3e+09"),
    list(list(seed = 1.9), "seed must be one whole number from -2147483647 to 2147483647 (for set.seed), or NULL; it is 1.9")
  )
  for (case in cases)
    expect_error(do.call(sample_lba, utils::modifyList(list(model = r$model, data = r$data, sampler = "pmwg"), case[[1]])),
                 case[[2]],
                 fixed = TRUE)
  # A participant who cannot inform a free parameter is named, with what to do.
  expect_error(sample_lba(r$model, r$data[!(r$data$subject == 2 & r$data$E == "3"), ]), paste0(
    "subject = 2 has no trials in condition 3, so B.3 cannot be estimated. sample_lba estimates every free ",
    "parameter for every participant: leave the participant out of data, or fix B.3 in constants"), fixed = TRUE)
  # Censored trials without a response there do not place the race in time.
  deadline <- build_model(factors = list(E = c("1", "2", "3")), responses = c("1", "2"), censor = c(0, 2),
                          parameter_map = list(A = "1", B = "E", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                          constants = c(sd_v = 1, st0 = 0))
  late <- r$data[r$data$RT < 2, ]
  silent <- late$subject == 2 & late$E == "3"
  late[silent, "RT"] <- Inf
  late[silent, "R"] <- NA
  expect_error(sample_lba(deadline, late), paste0(
    "subject = 2 has no trials with a response (only censored trials without one) in condition 3, so B.3 cannot ",
    "be estimated"), fixed = TRUE)
  # An error about one participant's trials names the participant.
  expect_error(sample_lba(r$model, transform(r$data, E = replace(as.character(E), which(subject == 2)[3], "4"))),
               "subject = 2: data$E holds levels that factor E of the model does not have (\"4\") in row 3", fixed = TRUE)
  expect_error(sample_lba(r$model, r$data[r$data$subject == 1, ]),
               "sample_lba() needs at least two levels of subject (participants)", fixed = TRUE)
  # NaN is a fault, as in fit_lba, not a missing value that na.action drops.
  expect_error(sample_lba(r$model, transform(r$data, RT = replace(RT, 3, NaN))),
               "data$RT must hold response times > 0 (seconds); it holds NaN in row 3", fixed = TRUE)
  expect_error(coef(structure(list(), class = "lba_samples")), "object must be samples made by sample_lba()",
               fixed = TRUE)
})

test_that("with contaminant guesses pmwg's likelihood is log_likelihood at the natural scale, pc on the logit scale", {
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), constants = c(sd_v = 1, st0 = 0),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "1"),
                       contaminant_range = c(0.1, 3))
  truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.25, pc = 0.05)
  data <- simulate(model, 100, seed = 4, parameters = truth)
  data$subject <- rep(1:2, length.out = nrow(data))
  prepared <- lapply(split(data, data$subject), function(d) prepare_trials(model, d))
  scale <- Tevrane:::parameter_scales(free_parameters(model))
  expect_identical(unname(scale[["pc"]]), "logit")
  ll <- Tevrane:::pmwg_log_likelihood(model, prepared, 1:2, scale, 1e-10)
  x <- Tevrane:::to_sampling(truth, scale)
  for (s in 1:2)
    expect_equal(ll(x, data[data$subject == s, ]), log_likelihood(model, truth, data[data$subject == s, ]),
                 tolerance = 1e-12)
})

test_that("a censored pc model's posterior predictive keeps every trial and each participant's range of times", {
  skip_if_not_sampling()
  # A deadline at 0.9 s with censored trials recorded without a response,
  # guesses over each participant's own range of times, a trial with a
  # missing time.
  censored <- function(range) build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
    parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "1"),
    constants = c(sd_v = 1, st0 = 0), censor = c(0, 0.9), contaminant_range = range)
  model <- censored(NULL)
  truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2, pc = 0.05)
  data <- do.call(rbind, lapply(1:3, function(i)
    cbind(subject = i, simulate(censored(c(0.1, 2)), 25, seed = i, parameters = truth))))
  data$R[is.infinite(data$RT)] <- NA
  data$RT[5] <- NA
  expect_gt(sum(is.infinite(data$RT)), 5)
  set.seed(7)
  saved <- .Random.seed
  expect_warning(samples <- sample_lba(model, data, iterations = c(burn = 5, adapt = 400, sample = 10), particles = 5,
                                        sampler = "pmwg",
                                        chains = 1, seed = 1), "sampling ended outside the usual limits")
  # The seed gave the chains their streams and left the session's alone.
  expect_identical(.Random.seed, saved)
  kept <- data[-5, ]
  sim <- simulate(samples, nsim = 2, seed = 3)
  for (d in 1:2)
    expect_identical(as.vector(table(sim$subject[sim$draw == d], sim$S[sim$draw == d])),
                     as.vector(table(kept$subject, kept$S)))
  expect_true(any(is.infinite(sim$RT)))
  pred <- predict(samples, ndraws = 2, seed = 3)
  expect_identical(sort(unique(pred$draw)), 0:2)
  expect_error(predict(samples, ndraws = 2.5), "ndraws must be one whole number from 1 to 1e4", fixed = TRUE)
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(samples, ndraws = 2, seed = 1), samples)

  note <- "1 trial with missing values dropped (omit)"
  expect_output(suppressWarnings(print(samples)), note, fixed = TRUE)
  expect_identical(suppressWarnings(summary(samples))$notes, note)
  # summary reads the stage it is asked for.
  burn <- suppressWarnings(summary(samples, stage = "burn"))
  draws <- posterior::as_draws_df(samples, stage = "burn")
  expect_equal(burn$group[, "Mean"], colMeans(as.data.frame(draws)[samples$parameters]))
  expect_output(suppressWarnings(print(burn)), "over the draws of burn-in:", fixed = TRUE)

  # Parameters per condition at the posterior means.
  group <- condition_parameters(samples)
  expect_identical(group, condition_parameters(model, coef(samples)))
  people <- condition_parameters(samples, "subjects")
  expect_identical(names(people)[1], "subject")
  expect_identical(nrow(people), 3L * nrow(group))
  expect_equal(people[people$subject == 2, -1], condition_parameters(model, coef(samples, "subjects")["2", ]),
               ignore_attr = TRUE)
})
