# fit_lba(by = ): one fit per participant through the future framework.

test_that("fits by participant on two worker processes equal the separate fits; a failed fit keeps its row", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = "M", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  warm_simulation_engine()
  set.seed(40)
  people <- lapply(1:3, function(i) {
    d <- simulate_lba_trials(model, c(A = 0.4, B = 0.4 + 0.1 * i, mean_v.true = 2 + 0.3 * i,
                                      mean_v.false = 1, t0 = 0.15 + 0.03 * i), 300)
    data.frame(subject = i, S = d$Condition, R = c("r1", "r2")[d$R + 1], RT = d$RT)
  })
  # Participant 9's times were recorded in milliseconds: its fit fails.
  broken <- transform(people[[1]][people[[1]]$S == "s1", ][1:20, ], subject = 9)
  broken$RT <- broken$RT * 1000
  data <- do.call(rbind, c(people, list(broken)))

  separate <- lapply(1:3, function(i) fit_lba(model, data[data$subject == i, ]))
  oplan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(oplan), add = TRUE)
  fits <- fit_lba(model, data, by = "subject")
  future::plan(future::sequential)

  expect_s3_class(fits, "lba_fits")
  expect_identical(names(fits), c("1", "2", "3", "9"))
  for (i in 1:3) {
    expect_s3_class(fits[[as.character(i)]], "lba_fit")
    expect_identical(coef(fits[[as.character(i)]]), coef(separate[[i]]))
    expect_identical(fits[[as.character(i)]]$se, separate[[i]]$se)
  }
  estimates <- coef(fits)
  expect_identical(dimnames(estimates), list(c("1", "2", "3", "9"), free_parameters(model)))
  expect_identical(estimates["2", ], coef(separate[[2]]))
  expect_true(all(is.na(estimates["9", ])))
  expect_true(is.na(as.numeric(logLik(fits))))

  table <- as.data.frame(fits)
  expect_identical(names(table), c("subject", "parameter", "estimate", "se", "at_bound", "converged", "error"))
  expect_identical(nrow(table), 4L * 5L)
  expect_identical(table$estimate[table$subject == "3"], unname(coef(separate[[3]])))
  expect_true(all(startsWith(table$error[table$subject == "9"], "data$RT looks like milliseconds")))
  expect_true(all(is.na(table$error[table$subject != "9"])))

  # Sequentially, the same fits; the log-likelihood of the three is their sum.
  good <- fit_lba(model, data[data$subject != 9, ], by = "subject")
  expect_identical(coef(good), estimates[1:3, ])
  ll <- logLik(good)
  expect_equal(as.numeric(ll), sum(vapply(separate, function(f) as.numeric(logLik(f)), 0)))
  expect_identical(attr(ll, "df"), 15L)
  expect_identical(attr(ll, "nobs"), 900L)
  # A participant's fit can be refitted on its own.
  expect_identical(coef(update(good[["2"]])), coef(separate[[2]]))

  expect_error(fit_lba(model, data, by = "person"), "data has no column person to fit by", fixed = TRUE)
})
