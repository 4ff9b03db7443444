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

comparison_model <- function(B = "1", pc = NULL, constants = c(sd_v = 1, st0 = 0), ...)
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = c(list(A = "1", B = B, mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                                if (!is.null(pc)) list(pc = pc)),
              constants = constants, ...)

# Trials of two participants kept between 0.3 and 0.9 s, with some slow
# lapses beyond.
comparison_data <- local({
  cached <- NULL
  function() {
    if (is.null(cached)) {
      truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2)
      data <- simulate(comparison_model(), 100, seed = 1, parameters = truth)
      data$subject <- rep(1:2, length.out = nrow(data))
      set.seed(2)
      lapses <- sample(nrow(data), 10)
      data$RT[lapses] <- runif(10, 1.5, 3)
      cached <<- list(data = data, cut = data[data$RT > 0.3 & data$RT < 0.9, ])
    }
    cached
  }
})

test_that("anova refuses fits whose models record the data differently, naming the difference", {
  cut <- comparison_data()$cut
  fit <- function(...) suppressWarnings(fit_lba(comparison_model(...), cut, starts = 1))
  small <- fit()
  same <- "; their likelihoods are not of the same data, so they cannot be compared: fit both models with the same "
  cases <- list(
    list(fit("S", truncate = c(0.3, 0.9)),
         paste0("small and big describe how the data were recorded differently: small truncates nothing, big ",
                "truncates to [0.3, 0.9] s", same, "truncation window")),
    list(fit("S", censor = matrix(c(0.2, 0.25, 1, 1), 2, dimnames = list(c("s1", "s2"), NULL))),
         paste0("small and big describe how the data were recorded differently: small censors nothing, big censors ",
                "outside s1 [0.20, 1] s, s2 [0.25, 1] s", same, "censoring bounds")))
  for (case in cases) {
    big <- case[[1]]
    expect_error(anova(small, big), case[[2]], fixed = TRUE)
  }
  small <- fit(pc = "1", contaminant_range = c(0.1, 3))
  big <- fit("S", pc = "1")
  expect_error(anova(small, big), sprintf(
    "small draws guesses from [0.1, 3] s, big from [%s, %s] s%scontaminant_range", format(min(cut$RT)),
    format(max(cut$RT)), same), fixed = TRUE)
  # With the same truncation both fits describe the same data.
  expect_s3_class(anova(fit(truncate = c(0.3, 0.9)), fit("S", truncate = c(0.3, 0.9))), "anova")
})

test_that("against a model without pc, pc = 0 lies on its boundary: the chi-bar-squared test for one entry, none for more", {
  data <- comparison_data()$data
  fit <- function(...) suppressWarnings(fit_lba(comparison_model(...), data, starts = 1))
  without <- fit()
  one <- fit(pc = "1", contaminant_range = c(0.1, 3))
  table <- anova(without, one)
  x <- table$Chisq[2]
  expect_gt(x, 5)
  expect_equal(table$`Pr(>Chisq)`[2], 0.5 * pchisq(x, 1, lower.tail = FALSE), tolerance = 1e-12)
  expect_match(attr(table, "heading")[3], paste0(
    "without holds pc at 0, on the boundary of one's pc (a probability): the p-value of one against without is ",
    "from the chi-bar-squared mixture 0.5 chi2(0) + 0.5 chi2(1), not chi2(1)"), fixed = TRUE)
  two <- fit(pc = "S", contaminant_range = c(0.1, 3))
  table <- anova(without, two)
  expect_true(is.na(table$`Pr(>Chisq)`[2]))
  expect_match(attr(table, "heading")[3], "without holds pc at 0 where two estimates pc.s1, pc.s2: no p-value", fixed = TRUE)
  # A fixed pc above 0 is no model without guesses.
  fixed <- fit("S", constants = c(sd_v = 1, st0 = 0, pc = 0.02), contaminant_range = c(0.1, 3))
  expect_error(anova(without, fixed), paste0("without is not nested in fixed: fixed cannot give without's pc = 0 in ",
                                             "condition s1 together with its other parameters"), fixed = TRUE)
  # Over participants, each with pc at 0 under the smaller model, the
  # statistics' sum follows the binomial mixture of their boundaries.
  by <- function(...) suppressWarnings(fit_lba(comparison_model(...), data, by = "subject", starts = 1))
  sets <- anova(by(), by(pc = "1", contaminant_range = c(0.1, 3)))
  x <- sets$total$Chisq[2]
  expect_equal(sets$total$`Pr(>Chisq)`[2],
               sum(dbinom(0:2, 2, 0.5) * pchisq(x, 0:2, lower.tail = FALSE)), tolerance = 1e-12)
})

test_that("anova refuses fits whose censored trials without a response lie in other conditions", {
  deadline <- function(B) comparison_model(B, censor = c(0, 0.7))
  data <- simulate(deadline("1"), 100, seed = 3,
                   parameters = c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2))
  data$R[is.infinite(data$RT)] <- NA
  moved <- data
  moved$S[which(is.infinite(data$RT) & data$S == "s1")[1:3]] <- "s2"
  small <- suppressWarnings(fit_lba(deadline("1"), data, starts = 1))
  big <- suppressWarnings(fit_lba(deadline("S"), moved, starts = 1))
  expect_error(anova(small, big), "small and big were fitted to different data (200 and 200 trials, which differ)",
               fixed = TRUE)
})
