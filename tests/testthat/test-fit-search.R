# The default searches on published data: rtdists::speed_acc (B by
# instruction, drift by match, sd_v = 1, st0 = 0), whose participants 6 and
# 12 have optima that a single search from the data's start misses. The
# optima are the best of 50 searches (bench/speed_acc_optima.R).

test_that("default fits reach the 50-start optimum of speed_acc's hardest participants and say how many searches did", {
  skip_if_not_installed("rtdists")
  model <- speed_acc_model(B = "E", mean_v = "M")
  data <- speed_acc_trials(c("1", "6", "12"))
  fit_6 <- fit_lba(model, data[data$subject == "6", ])
  expect_identical(fit_6$convergence$code, 0L)
  expect_equal(fit_6$loglik, 418.12800, tolerance = 0.01 / 418)
  # Some searches reached it, some stopped at the optimum of high t0
  # (416.38): the fit says how many.
  reached <- sum(fit_6$loglik - fit_6$starts$loglik <= 0.01)
  expect_true(reached %in% 2:4)
  expect_true(any(grepl(sprintf("^5 starts: %d reached the best log-likelihood \\(within 0.01\\)", reached),
                        capture.output(print(fit_6)))))
  # Participant 1's optimum lies at high t0, where only the search from the
  # data's start goes: with two searches the fit warns.
  expect_warning(fit_1 <- fit_lba(model, data[data$subject == "1", ], starts = 2),
                 "only 1 of 2 searches reached the best log-likelihood (within 0.01)", fixed = TRUE)
  expect_equal(fit_1$loglik, 903.5869, tolerance = 0.01 / 903)
  fit_12 <- suppressWarnings(fit_lba(model, data[data$subject == "12", ]))
  expect_identical(fit_12$convergence$code, 0L)
  expect_equal(fit_12$loglik, -193.82128, tolerance = 0.01 / 193)
  # The searches start with t0 spread below the fastest trial.
  t0 <- fit_12$starts$origins[, "t0"]
  expect_equal(t0[2:5] / t0[2], c(1, 5, 3, 7))
})

test_that("standard errors from differences of the exact gradient equal those from differences of values", {
  skip_if_not_installed("rtdists")
  model <- speed_acc_model(B = "E", mean_v = "M")
  data <- speed_acc_trials("2")
  fit <- suppressWarnings(fit_lba(model, data, starts = 1))
  trials <- prepare_trials(model, data)
  objectives <- function(P) -log_likelihood(model, P, trials)
  x <- coef(fit)
  step <- 1e-4 * pmax(abs(x), 1e-2)
  # (t0 sits at its bound, the fastest trial, and has no row.)
  inside <- !fit$at_bound
  expect_gte(sum(inside), 5)
  expect_equal(fit$hessian[inside, inside], central_hessian(objectives, x, step)[inside, inside], tolerance = 1e-5)
})

test_that("default fits of rr98's participant jf reach the 50-start optimum of both instructions", {
  skip_if_not_installed("rtdists")
  # The optima of 50 searches (bench/speed_acc_optima.R).
  optima <- c(speed = 3854.857, accuracy = -1171.291)
  for (instruction in names(optima)) {
    fit <- fit_lba(rr98_model(), rr98_trials("jf", instruction))
    expect_identical(fit$convergence$code, 0L)
    expect_equal(fit$loglik, optima[[instruction]], tolerance = 0.01 / abs(optima[[instruction]]))
  }
})

test_that("the searches take the exact gradient except for windows over st0 that differs within a cell", {
  model <- function(st0, ...)
    build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), constants = c(sd_v = 1),
                parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = st0, t0 = "1"), ...)
  cases <- list(list(model("R"), TRUE), list(model("S"), TRUE), list(model("R", censor = c(0, 2)), FALSE),
                list(model("S", censor = c(0, 2)), TRUE), list(model("R", truncate = c(0, 2)), FALSE),
                list(model("1", truncate = c(0, 2)), TRUE))
  for (case in cases) expect_identical(Tevrane:::has_exact_gradient(case[[1]]), case[[2]])
})
