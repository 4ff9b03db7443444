# fit_lba keeps its fits: estimates at a bound, several starts, partial
# starts, drift starts without a match factor, and data that name their
# problems.

# The 2 x 2 design with sd_v = 1 and st0 = 0 fixed, and a truth for it.
fixed_st0_model <- function() {
  model <- two_by_two()
  model@model@constants <- c(sd_v = 1, st0 = 0)
  model
}
fixed_st0_truth <- c(A = 0.5, B.r1 = 0.5, B.r2 = 0.6, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)

test_that("an estimate that runs to its bound keeps every estimate, flagged, without a standard error", {
  model <- fixed_st0_model()
  truth <- fixed_st0_truth
  set.seed(31)
  data <- simulate_lba_trials(model, truth, 2000)
  fit <- fit_lba(model, data, upper = c(t0 = 0.1))
  # t0 held well below the truth drives A to its lower bound too.
  expect_identical(coef(fit)[["t0"]], 0.1)
  expect_lt(coef(fit)[["A"]], 1e-4)
  expect_identical(unname(fit$at_bound), c(TRUE, FALSE, FALSE, FALSE, FALSE, TRUE))
  expect_true(all(is.na(fit$se[c(1, 6)])))
  expect_true(all(is.finite(fit$se[2:5])))
  expect_true(all(is.na(vcov(fit)["t0", ])))
  line <- "At a bound (no standard error): A (lower), t0 (upper)"
  expect_true(line %in% capture.output(print(fit)))
  expect_true(line %in% capture.output(print(summary(fit))))
  # Without the user's bound, t0 stays below the fastest response time.
  free <- fit_lba(model, data)
  expect_identical(free$upper[6], min(data$RT))
  expect_gte(as.numeric(logLik(free)), log_likelihood(model, truth, data))
})

test_that("several starts keep the best optimum and report their spread; a named start may be partial", {
  model <- fixed_st0_model()
  truth <- fixed_st0_truth
  set.seed(8)
  data <- simulate_lba_trials(model, truth, 1000)
  set.seed(1)
  fit <- fit_lba(model, data, start = c(t0 = 0.1), starts = 3)
  expect_identical(fit$start, replace(Tevrane:::default_start(model, fit$trials), "t0", 0.1))
  expect_identical(dim(fit$starts$origins), c(3L, 6L))
  expect_identical(fit$starts$origins[1, ], fit$start)
  expect_identical(as.numeric(logLik(fit)), max(fit$starts$loglik))
  expect_true(any(grepl("^3 starts: ", capture.output(print(fit)))))
  set.seed(1)
  expect_identical(fit_lba(model, data, start = c(t0 = 0.1), starts = 3)$starts, fit$starts)
  # Refitted from its own estimates, the fit converges where it was.
  again <- update(fit, start = coef(fit), starts = 1)
  expect_identical(again$convergence$code, 0L)
  expect_equal(coef(again), coef(fit), tolerance = 1e-4)
  expect_error(fit_lba(model, data, start = c(t1 = 0.1)), "start names t1, which are not free parameters",
               fixed = TRUE)
  expect_error(fit_lba(model, data, starts = 0), "starts must be one whole number >= 1", fixed = TRUE)
})

test_that("drift rates start from the data in a model without a match factor", {
  # Drift per stimulus and response, no M: every drift once started at 1.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = c("S", "R"), t0 = "1"),
                       constants = c(sd_v = 1, st0 = 0))
  truth <- c(A = 0.4, B = 0.5, mean_v.s1.r1 = 3, mean_v.s2.r1 = 0.5, mean_v.s1.r2 = 0.5, mean_v.s2.r2 = 3,
             t0 = 0.2)
  set.seed(5)
  data <- simulate_lba_trials(model, truth, 2000)
  start <- Tevrane:::default_start(model, Tevrane:::prepare_trials(model, data))
  expect_gt(start[["mean_v.s1.r1"]], 2)
  expect_lt(start[["mean_v.s1.r2"]], 1)
  fit <- fit_lba(model, data)
  expect_gte(as.numeric(logLik(fit)), log_likelihood(model, truth, data))
})

test_that("data refusals name the problem", {
  model <- two_by_two()
  p <- two_by_two_parameters
  set.seed(2)
  data <- simulate_lba_trials(model, p, 200)
  labelled <- data.frame(S = data$Condition, R = factor(c("r1", "r2")[data$R + 1]), RT = data$RT)
  # A fit refuses times in milliseconds; log_likelihood evaluates whatever
  # times it is given, with a warning.
  expect_error(fit_lba(model, transform(labelled, RT = RT * 1000)), "data$RT looks like milliseconds (median ",
               fixed = TRUE)
  expect_warning(ll <- log_likelihood(model, p, transform(labelled, RT = RT * 1000)),
                 "data$RT looks like milliseconds (median ", fixed = TRUE)
  expect_true(is.finite(ll))
  cases <- list(
    list(transform(labelled, R = data$R),
         paste0("data$R holds numbers, which are read as 0-based response positions only in data shaped as ",
                "simulate_lba_trials returns it (the columns RT, R and Condition alone, 0 among the codes); give ",
                "the responses as labels (r1, r2), e.g. as a factor")),
    list(transform(labelled, R = data$R + 1), "data$R holds numbers"))
  for (case in cases) {
    expect_error(fit_lba(model, case[[1]]), case[[2]], fixed = TRUE)
    expect_error(log_likelihood(model, p, case[[1]]), case[[2]], fixed = TRUE)
  }
  expect_error(fit_lba(model, transform(labelled, RT = RT * 1000)), "give response times in seconds, e.g. data$RT / 1000",
               fixed = TRUE)
  # Labels as characters or factors, in any level order, give the same fit.
  expect_identical(log_likelihood(model, p, transform(labelled, R = as.character(R))),
                   log_likelihood(model, p, data))
})

test_that("missing values follow na.action, and the count dropped is reported", {
  model <- fixed_st0_model()
  truth <- fixed_st0_truth
  set.seed(14)
  data <- simulate_lba_trials(model, truth, 600)
  holed <- data
  holed$RT[c(3, 40)] <- NA
  holed$R[7] <- NA
  fit <- fit_lba(model, holed, start = truth)
  expect_identical(nobs(fit), 597L)
  expect_identical(as.integer(fit$na.action), c(3L, 7L, 40L))
  expect_equal(coef(fit), coef(fit_lba(model, data[-c(3, 7, 40), ], start = truth)))
  expect_true("3 trials with missing values dropped (omit)" %in% capture.output(print(fit)))
  expect_error(fit_lba(model, holed, start = truth, na.action = na.fail), "missing values in object", fixed = TRUE)
  expect_error(log_likelihood(model, truth, holed), "data has missing values (RT, R or the condition) in rows 3, 7, 40",
               fixed = TRUE)
})
