# fit_lba's refusals of empty bounds, its verdict on convergence, the
# log-likelihood it reports, and its warning about t0 at the fastest trial.

fit_checks_model <- function()
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
fit_checks_truth <- c(A = 0.6, B.r1 = 0.5, B.r2 = 0.7, mean_v.true = 2.2, mean_v.false = 0.9, t0 = 0.25)

test_that("a lower bound above the upper one is refused, naming the parameter", {
  model <- fit_checks_model()
  set.seed(4)
  data <- simulate(model, nsim = 100, parameters = fit_checks_truth)
  fastest <- format(min(data$RT))
  cases <- list(
    list(list(lower = c(t0 = 0.5)),
         paste0("the bounds of t0 are empty: its lower bound 0.5 is above its upper bound ", fastest,
                " (the fastest response time of the trials it applies to)")),
    list(list(upper = c(A = -1)), "the bounds of A are empty: its lower bound 0 is above its upper bound -1"),
    list(list(lower = c(B.r2 = 2), upper = c(B.r2 = 1), start = c(B.r2 = 1.5)),
         "the bounds of B.r2 are empty: its lower bound 2 is above its upper bound 1"))
  for (case in cases)
    expect_error(do.call(fit_lba, c(list(model, data), case[[1]])), case[[2]], fixed = TRUE)
})

test_that("start and bounds that name a parameter twice, name some values only, or leave a range are refused", {
  model <- fit_checks_model()
  data <- simulate(model, nsim = 20, seed = 4, parameters = fit_checks_truth)
  partly <- " names some of its values and not others; name every value by its free parameter, or give one unnamed "
  cases <- list(
    list(list(start = c(A = 0.5, A = 0.6)), "start names A more than once"),
    list(list(lower = c(t0 = 0.1, t0 = 0.2)), "lower names t0 more than once"),
    list(list(upper = c(A = 2, B.r1 = 3, A = 1)), "upper names A more than once"),
    list(list(start = c(A = 0.5, 0.6)), paste0("start", partly)),
    list(list(lower = c(A = 0.1, 0)), paste0("lower", partly)),
    # Values beyond their parameters' ranges are named.
    list(list(start = c(A = NA, B.r1 = -1)), paste0(
      "the start values give invalid LBA parameters in some cell (see validate_lba_parameters): A = NA is not a ",
      "finite number; B.r1 = -1 lies outside [0, Inf]; give start values inside these ranges")))
  for (case in cases)
    expect_error(do.call(fit_lba, c(list(model, data), case[[1]])), case[[2]], fixed = TRUE)
})

test_that("only nlminb's convergence, or its false convergence re-judged, counts as converged", {
  verdicts <- list(
    list(list(code = 0L, message = "relative convergence (4)"), FALSE),
    list(list(code = 1L, message = "false convergence (8)"), TRUE),
    list(list(code = 1L, message = "See PORT documentation.  Code (82)"), FALSE),
    list(list(code = 1L, message = "iteration limit reached without convergence (10)"), FALSE))
  for (v in verdicts) expect_identical(Tevrane:::is_false_convergence(v[[1]]), v[[2]], info = v[[1]]$message)

  # A search stopped by its iteration limit is reported as such, with the
  # log-likelihood at the estimates it returns, and warned about.
  model <- fit_checks_model()
  set.seed(5)
  data <- simulate(model, nsim = 100, parameters = fit_checks_truth)
  suppressWarnings(expect_warning(fit <- fit_lba(model, data, control = list(iter.max = 2)), paste0(
    "the search did not converge (nlminb: iteration limit reached without convergence (10)); the estimates may not ",
    "be the maximum: fit again from them (start = coef(fit)) or allow more steps, e.g. control = list(iter.max = ",
    "1000, eval.max = 2000)"), fixed = TRUE))
  expect_identical(fit$convergence$code, 1L)
  # Two with t0 held where the search starts, two with every parameter free.
  expect_match(capture.output(print(fit)), "^Did not converge after 4 iterations", all = FALSE)
  expect_identical(fit$loglik, log_likelihood(model, coef(fit), data))
})

test_that("t0 at the fastest trial draws a warning that names the trial and suggests pc", {
  model <- fit_checks_model()
  set.seed(6)
  data <- simulate(model, nsim = 100, parameters = fit_checks_truth)
  data$RT[17] <- 0.05
  expect_warning(fit <- fit_lba(model, data),
                 paste("t0 sits at the fastest response time it applies to, 0.05 s in row 17: that trial's density",
                       "is at the min_density floor, and the other estimates fit the remaining trials. If it is a",
                       "fast guess, add the contaminant parameter pc to the model or remove the trial"),
                 fixed = TRUE)
  expect_identical(coef(fit)[["t0"]], 0.05)
  # Without the fast guess t0 moves off the bound, and nothing is said.
  expect_no_warning(clean <- fit_lba(model, data[-17, ]))
  expect_lt(coef(clean)[["t0"]], min(data$RT[-17]) - 1e-3)
})

test_that("in speed_acc the warning names participant 2's fast guess by its row", {
  skip_if_not_installed("rtdists")
  speed_acc <- get(utils::data("speed_acc", package = "rtdists", envir = environment()))
  d <- speed_acc[speed_acc$id == 2 & !speed_acc$censor & speed_acc$response != "error", ]
  data <- data.frame(RT = d$rt, R = factor(d$response, levels = c("word", "nonword")),
                     C = as.character(d$condition), S = as.character(d$stim_cat), row.names = rownames(d))
  model <- build_model(factors = list(C = c("accuracy", "speed"), S = c("word", "nonword")),
                       responses = c("word", "nonword"),
                       parameter_map = list(A = "1", B = "C", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(word = "word", nonword = "nonword")),
                       constants = c(sd_v = 1, st0 = 0))
  # The fastest time, 0.238 s, is 0.115 s ahead of the next.
  fastest <- rownames(data)[which.min(data$RT)]
  expect_warning(fit <- fit_lba(model, data),
                 sprintf("t0 sits at the fastest response time it applies to, 0.238 s in row %s: ", fastest),
                 fixed = TRUE)
  expect_identical(coef(fit)[["t0"]], 0.238)
  expect_no_warning(without <- fit_lba(model, data[rownames(data) != fastest, ]))
  expect_lt(coef(without)[["t0"]], 0.353 - 1e-3)
})
