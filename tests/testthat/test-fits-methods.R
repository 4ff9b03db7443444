# Methods for the fits of many participants.

test_that("summary, predict, simulate, AIC, BIC and nobs of fits gather the participants' own", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  fits <- f$moving_by
  s <- summary(fits)
  estimates <- coef(fits)
  expect_equal(s$parameters[, "mean"], colMeans(estimates))
  expect_equal(s$parameters[, "sd"], apply(estimates, 2, sd))
  expect_equal(s$parameters[, "max"], apply(estimates, 2, max))
  expect_identical(s$fits$nobs, c(792L, 1920L))

  predicted <- predict(fits, probs = c(0.2, 0.8))
  expect_identical(levels(predicted$subject), c("2", "3"))
  rows <- predicted[predicted$subject == "3", -1]
  rownames(rows) <- NULL
  expect_identical(rows, predict(fits[["3"]], probs = c(0.2, 0.8)))

  simulated <- simulate(fits, seed = 7)
  expect_identical(as.vector(table(simulated$subject)), c(792L, 1920L))
  expect_identical(simulate(fits, seed = 7), simulated)
  # Participant 2 first: its draws are those of its own fit with the seed.
  own <- simulate(fits[["2"]], seed = 7)
  expect_identical(simulated[simulated$subject == "2", -1], own[, names(own)], ignore_attr = TRUE)
  sets <- simulate(fits, nsim = 2, seed = 7)
  expect_length(sets, 2)
  expect_identical(vapply(sets, nrow, 0L), c(2712L, 2712L))

  expect_equal(AIC(fits), fits[["2"]]$aic + fits[["3"]]$aic)
  expect_equal(BIC(fits), fits[["2"]]$bic + fits[["3"]]$bic)
  expect_identical(nobs(fits), 2712L)
  both <- AIC(f$fixed_by, fits)
  expect_identical(rownames(both), c("f$fixed_by", "fits"))
  expect_identical(both$df, c(14, 16))
})

test_that("a fit that did not converge is named and left out of the summary's spread", {
  skip_if_not_installed("rtdists")
  fits <- speed_acc_fits()$moving_by
  fits[["3"]]$convergence$code <- 1L
  s <- summary(fits)
  expect_equal(s$parameters[, "mean"], coef(fits)["2", ])
  expect_true(all(is.na(s$parameters[, "sd"])))
  printed <- capture.output(print(s))
  expect_true(any(startsWith(printed, "subject = 3 (left out of the estimates above): Did not converge")))
})

test_that("a warning raised in one participant's fit names the participant", {
  skip_if_not_installed("rtdists")
  data <- speed_acc_trials(c("2", "3"))
  # nlminb warns about a control element it does not know (five iterations
  # are enough to see it).
  warnings <- character()
  withCallingHandlers(fit_lba(speed_acc_model(), data, by = "subject", starts = 1,
                                      control = list(unknown = 1, iter.max = 5)),
                      warning = function(w) {
                        warnings <<- c(warnings, conditionMessage(w))
                        invokeRestart("muffleWarning")
                      })
  expect_match(warnings, "^subject = [23]: ", all = TRUE)
  control <- warnings[grepl("unrecognized control element", warnings)]
  # (each search runs nlminb twice: t0 held, then free)
  expect_identical(unique(sub(":.*", "", control)), c("subject = 2", "subject = 3"))
})

test_that("anova of fits by participant: each participant's test, and their sum", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  comparison <- anova(f$moving_by, f$fixed_by)
  per <- comparison$participants
  for (id in c("2", "3")) {
    single <- anova(f$fixed_by[[id]], f$moving_by[[id]])
    rows <- per[per$subject == id, names(single)]
    expect_equal(rows, single, ignore_attr = TRUE)
  }
  total <- comparison$total
  expect_equal(total$Chisq[2], sum(per$Chisq, na.rm = TRUE))
  expect_identical(total$Df[2], 2)
  expect_equal(total$`Pr(>Chisq)`[2], pchisq(total$Chisq[2], 2, lower.tail = FALSE))
  expect_equal(total$AIC, c(AIC(f$fixed_by), AIC(f$moving_by)))
  expect_equal(total$BIC, c(BIC(f$fixed_by), BIC(f$moving_by)))
  expect_equal(sum(total$`BIC weight`), 1)
  expect_identical(unname(comparison$preferred["AIC", ]), c(0L, 2L))
  expect_error(anova(f$moving_by, f$fixed), "anova compares fits made by fit_lba(by = ) with each other; ",
               fixed = TRUE)
})
