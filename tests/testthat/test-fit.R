# fit_lba: maximum-likelihood estimates, their standard errors, the methods
# of the fit and its picture.

# The recovery design: stimulus s1, s2 by response r1, r2; the drift by
# match (M), the threshold distance by response (R); sd_v = 1 and st0 = 0
# fixed. 5,000 trials per condition with a fixed seed, fitted once for all
# the tests of this file.
recovery_model <- function() {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
}
recovery_truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
recovery_start <- c(A = 0.3, B.r1 = 1, B.r2 = 1, mean_v.true = 1.5, mean_v.false = 0.5, t0 = 0.1)

recovery <- local({
  fit <- NULL
  function() {
    if (is.null(fit)) {
      set.seed(7)
      data <- simulate_lba_trials(recovery_model(), recovery_truth, 2 * 5000, FALSE, FALSE)
      fit <<- list(data = data, fit = fit_lba(recovery_model(), data, recovery_start))
    }
    fit
  }
})

test_that("the estimates recover the truth within 3 standard errors and beat its log-likelihood", {
  r <- recovery()
  fit <- r$fit
  expect_identical(as.vector(table(r$data$Condition)), c(5000L, 5000L))
  expect_identical(fit$convergence$code, 0L)
  expect_identical(names(coef(fit)), free_parameters(recovery_model()))
  se <- sqrt(diag(vcov(fit)))
  expect_true(all(is.finite(se) & se > 0))
  z <- (coef(fit) - recovery_truth) / se
  expect_true(all(abs(z) < 3), label = paste(names(z), round(z, 2), collapse = ", "))
  truth_loglik <- log_likelihood(recovery_model(), recovery_truth, r$data)
  expect_gte(as.numeric(logLik(fit)), truth_loglik)
  # The optimum is where the log-likelihood of the estimates says it is.
  expect_equal(as.numeric(logLik(fit)), log_likelihood(recovery_model(), coef(fit), r$data), tolerance = 1e-12)
})

test_that("the Hessian is optimHess's up to rounding, its points evaluated in one batch", {
  # The fit's own: the Hessian of -log-likelihood at the estimates, with
  # the fit's steps, against optimHess calling the likelihood vector by vector.
  r <- recovery()
  fit <- r$fit
  x <- coef(fit)
  step <- 1e-4 * pmax(abs(x), 1e-2)
  neg_loglik <- function(p) -log_likelihood(recovery_model(), p, r$data)
  expect_equal(fit$hessian, stats::optimHess(x, neg_loglik, control = list(ndeps = step)), tolerance = 1e-7)

  # A smooth function: the same numbers to rounding, from 2k^2 + 1 points
  # in one call; one that is infinite beyond a wall: optimHess's error.
  calls <- 0
  batch <- function(f) function(P) {
    calls <<- calls + 1
    apply(P, 2, f)
  }
  smooth <- function(p) sum(exp(p) * p^2) + prod(p) + sin(p[1] * p[3] + p[4])
  x <- c(a = 0.3, b = -1.7, c = 2.1e-3, d = 1)
  step <- c(0.1, 1e-3, 1e-7, 1e-4) / 3
  H <- Tevrane:::central_hessian(batch(smooth), x, step)
  expect_equal(H, stats::optimHess(x, smooth, control = list(ndeps = step)), tolerance = 1e-9)
  expect_identical(calls, 1)
  expect_identical(H, t(H))
  expect_equal(Tevrane:::central_hessian(batch(function(p) 3 * p^2), 2, 1e-3), matrix(6), tolerance = 1e-9)
  walled <- function(p) if (p[2] > 0.5) Inf else smooth(p)
  x <- c(1, 0.5 - 1e-4, 2, 0)
  expect_error(stats::optimHess(x, walled, control = list(ndeps = rep(1e-3, 4))),
               "non-finite finite-difference value [2]", fixed = TRUE)
  expect_error(Tevrane:::central_hessian(batch(walled), x, rep(1e-3, 4)),
               "non-finite finite-difference value [2]", fixed = TRUE)
})

test_that("the methods follow R's conventions", {
  fit <- recovery()$fit
  n <- 10000L
  k <- 6L
  ll <- logLik(fit)
  expect_s3_class(ll, "logLik")
  expect_identical(attr(ll, "df"), k)
  expect_identical(attr(ll, "nobs"), n)
  expect_identical(nobs(fit), n)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * k)
  expect_equal(BIC(fit), -2 * as.numeric(ll) + log(n) * k)
  expect_equal(c(fit$aic, fit$bic), c(AIC(fit), BIC(fit)))
  V <- vcov(fit)
  expect_identical(dimnames(V), list(names(coef(fit)), names(coef(fit))))
  expect_equal(V, t(V))
  # The covariance is the inverse of the Hessian of -log-likelihood.
  expect_equal(V %*% fit$hessian, diag(k), tolerance = 1e-6, ignore_attr = TRUE)

  s <- summary(fit)
  expect_s3_class(s, "summary.lba_fit")
  expect_identical(colnames(s$coefficients), c("Estimate", "Std. Error", "Lower 95%", "Upper 95%"))
  expect_equal(s$coefficients[, "Upper 95%"] - s$coefficients[, "Estimate"], qnorm(0.975) * fit$se)
  printed <- capture.output(print(fit))
  expect_identical(printed[1], "LBA model fitted by maximum likelihood")
  expect_true(any(grepl("^mean_v.true +2\\.", printed)))
  expect_true(any(startsWith(printed, "log-likelihood ") & grepl("with 6 free parameters and 10000 trials", printed)))
  expect_true(any(startsWith(printed, "Converged after ")))
  summary_lines <- capture.output(print(s))
  expect_true(any(grepl("Trials per condition", summary_lines)))
  expect_true(any(grepl("^log-likelihood: .* \\(df = 6\\), trials: 10000, densities floored at 1e-10$", summary_lines)))
})

test_that("plot draws one panel per condition on a PNG device and leaves R's generator alone", {
  fit <- recovery()$fit
  for (type in c("density", "qp", "cdf")) {
    file <- tempfile(fileext = ".png")
    png(file, width = 800, height = 400)
    set.seed(5)
    saved <- .Random.seed
    expect_invisible(plot(fit, type = type))
    expect_identical(par("mfrow"), c(1L, 1L))
    dev.off()
    expect_identical(.Random.seed, saved)
    expect_gt(file.size(file), 1000)
  }
})

test_that("the predicted densities of the plot integrate st0 out as log_likelihood does", {
  model <- two_by_two()
  p <- two_by_two_parameters
  P <- Tevrane:::condition_matrices(model, p)$s2
  expect_equal(P, two_by_two_matrices()$s2, ignore_attr = TRUE)
  times <- c(0.4, 0.6, 0.9)
  predicted <- Tevrane:::predicted_densities(times, P, c(TRUE, TRUE))
  exact <- vapply(times, function(x)
    exp(log_likelihood(model, p, data.frame(RT = x, R = "r2", Condition = "s2"), min_density = 0)), numeric(1))
  expect_equal(predicted[[2]], exact, tolerance = 1e-7)
})

test_that("a condition without trials is named when its parameters cannot be estimated", {
  # Drift rates per condition, but trials of condition s1 only.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = c("S", "M"), sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  truth <- c(A = 0.5, B = 0.6, mean_v.s1.true = 2.5, mean_v.s2.true = 2, mean_v.s1.false = 1,
             mean_v.s2.false = 1, t0 = 0.2)
  set.seed(9)
  data <- simulate_lba_trials(model, truth, 1000, FALSE, FALSE)
  data <- data[data$Condition == "s1", ]
  expect_error(fit_lba(model, data, truth),
               paste0("the data have no trials in condition s2, so mean_v.s2.true, mean_v.s2.false cannot be ",
                      "estimated; fix them in constants or fit data with trials there"), fixed = TRUE)
  # Censored trials without a response there do not place the race in time.
  deadline <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), censor = c(0, 1),
                          parameter_map = list(A = "1", B = "S", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                          constants = c(sd_v = 1, st0 = 0))
  late <- data.frame(S = c("s1", "s1", "s2"), R = c("r1", "r2", NA), RT = c(0.5, 0.7, Inf))
  expect_error(fit_lba(deadline, late), paste0("the data have no trials with a response (only censored trials ",
                                               "without one) in condition s2, so B.s2 cannot be estimated"),
               fixed = TRUE)
  # Fixed, they are no longer in the way.
  fixed <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = c("S", "M"), sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")),
                       constants = c(sd_v = 1, st0 = 0, mean_v.s2.true = 2, mean_v.s2.false = 1))
  fit <- fit_lba(fixed, data)
  expect_true(all(is.finite(fit$se)))
})

test_that("the default start comes from the data and the fit reaches the truth's log-likelihood", {
  model <- recovery_model()
  set.seed(21)
  data <- simulate_lba_trials(model, recovery_truth, 2000, FALSE, FALSE)
  start <- Tevrane:::default_start(model, Tevrane:::prepare_trials(model, data))
  expect_identical(names(start), free_parameters(model))
  decision <- median(data$RT) - 0.9 * min(data$RT)
  # A drift starts from how often its accumulator wins where it applies.
  accuracy <- mean(data$R == ifelse(data$Condition == "s1", 0, 1))
  expect_equal(start, c(A = 0.75 * decision, B.r1 = 0.75 * decision, B.r2 = 0.75 * decision,
                        mean_v.true = 0.5 + 2.5 * accuracy, mean_v.false = 0.5 + 2.5 * (1 - accuracy),
                        t0 = 0.9 * min(data$RT)))
  fit <- fit_lba(model, data)
  expect_identical(fit$start, start)
  expect_gte(as.numeric(logLik(fit)), log_likelihood(model, recovery_truth, data))
})

test_that("bounds are passed to nlminb and bad arguments are refused", {
  model <- recovery_model()
  set.seed(2)
  data <- simulate_lba_trials(model, recovery_truth, 400, FALSE, FALSE)
  fit <- suppressWarnings(fit_lba(model, data, recovery_truth, lower = c(t0 = 0.25)))
  expect_gte(coef(fit)[["t0"]], 0.25)
  expect_lt(coef(fit)[["t0"]], 0.26)
  # The other parameters keep the bounds of their nature.
  expect_identical(fit$lower, c(0, 0, 0, -Inf, -Inf, 0.25))
  expect_identical(fit$upper, c(Inf, Inf, Inf, Inf, Inf, min(data$RT)))

  expect_error(fit_lba(model, data, unname(recovery_truth[-1])),
               "start must have one value per free parameter (6: ", fixed = TRUE)
  expect_error(fit_lba(model, data, replace(recovery_truth, "A", -1)),
               "the start values give invalid LBA parameters in some cell", fixed = TRUE)
  expect_error(fit_lba(model, data, recovery_truth, lower = c(z = 0)), "lower names z, which are not free parameters",
               fixed = TRUE)
  expect_error(fit_lba(model, data, recovery_truth, upper = c(1, 2)),
               "upper must have one value, or one per free parameter (6)", fixed = TRUE)
  expect_error(fit_lba(model, data[, c("RT", "R")], recovery_truth), "data needs a column Condition", fixed = TRUE)
})
