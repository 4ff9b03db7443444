# anova(): likelihood-ratio tests of nested models fitted to the same data.

test_that("B ~ E against B ~ 1 on speed_acc: the test statistic, df and p from the two log-likelihoods", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  table <- anova(f$moving, f$fixed)   # given in either order, fewest parameters first
  expect_identical(rownames(table), c("f$fixed", "f$moving"))
  # The log-likelihoods recomputed from the estimates and the data.
  ll <- c(log_likelihood(f$fixed$model, coef(f$fixed), f$one), log_likelihood(f$moving$model, coef(f$moving), f$one))
  expect_equal(table$logLik, ll, tolerance = 1e-10)
  expect_identical(table$npar, c(7L, 8L))
  expect_equal(table$Chisq[2], 2 * (ll[2] - ll[1]), tolerance = 1e-10)
  expect_identical(table$Df[2], 1L)
  expect_equal(table$`Pr(>Chisq)`[2], pchisq(2 * (ll[2] - ll[1]), 1, lower.tail = FALSE), tolerance = 1e-10)
  expect_equal(table$deviance, -2 * ll, tolerance = 1e-10)
  expect_equal(table$AIC, c(AIC(f$fixed), AIC(f$moving)))
  expect_equal(table$BIC, c(BIC(f$fixed), BIC(f$moving)))
  aic_delta <- table$AIC - min(table$AIC)
  expect_equal(table$`AIC weight`, exp(-aic_delta / 2) / sum(exp(-aic_delta / 2)))
  # The instruction moves the thresholds: the larger model wins clearly.
  expect_gt(table$Chisq[2], 100)
})

test_that("anova refuses fits of other data, models that are not nested, and ties", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  other <- fit_lba(speed_acc_model(), f$data[f$data$subject == "3", ])
  expect_error(anova(other, f$moving), "other and f$moving were fitted to different data (1920 and 792 trials)",
               fixed = TRUE)
  # B varying with the response cannot be written with B varying with the
  # instruction, even with t0 free per instruction as well.
  by_response <- fit_lba(speed_acc_model(B = "R"), f$one)
  bigger <- fit_lba(speed_acc_model(B = "E", t0 = "E"), f$one)
  expect_error(anova(by_response, bigger), paste0(
    "by_response is not nested in bigger: bigger cannot give by_response's b of accumulator nonword in condition ",
    "word.speed together with its other parameters"), fixed = TRUE)
  expect_error(anova(by_response, f$moving), "nested models differ in their number of free parameters; ",
               fixed = TRUE)
  expect_error(anova(f$fixed), "anova needs two or more fits to compare", fixed = TRUE)
  expect_error(anova(f$fixed, 3), "anova compares fits made by fit_lba(); 3 is not one", fixed = TRUE)
})

test_that("nesting is judged on the parameter matrices: B ~ 1 sits in b ~ E, st0 = 0 on st0's boundary", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  b_by_E <- fit_lba(speed_acc_model(B = NULL, b = "E"), f$one)
  table <- anova(f$fixed, b_by_E)
  expect_identical(table$Df[2], 1L)
  # b ~ E and B ~ E describe the same model.
  expect_equal(b_by_E$loglik, f$moving$loglik, tolerance = 1e-6)

  free_st0 <- fit_lba(speed_acc_model(B = "E", constants = c(sd_v = 1)), f$one, start = c(coef(f$moving), st0 = 0.05))
  table <- anova(f$moving, free_st0)
  expect_match(attr(table, "heading")[3],
               "f$moving's estimates lie on a bound of free_st0's parameters (st0 at its lower bound", fixed = TRUE)
  expect_gte(table$Chisq[2], -1e-6)
})
