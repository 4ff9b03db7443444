# Formula models: a formula of factors alone is the parameter_map model it
# writes differently (same log-likelihood, its gradient by the chain rule
# through the links); with a numeric covariate the gradient agrees with
# central differences and a simulated slope is recovered.

data("speed_acc", package = "rtdists")
one <- speed_acc_trials("2")

# Each case: a parameter_map model, the formula model that writes it, the
# parameter_map model's values (in the order of the formula model's
# coefficients) and their links.
twins <- list(
  plain = list(map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
               formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1),
               values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1, t0 = 0.2),
               link = c("log", "log", "log", "identity", "identity", "log"), args = list()),
  st0 = list(map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
             formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1, st0 ~ 1),
             values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1, st0 = 0.1,
                        t0 = 0.2),
             link = c("log", "log", "log", "identity", "identity", "log", "log"), args = list(),
             constants = c(sd_v = 1)),
  drift_by_response = list(map = list(A = "1", B = "1", mean_v = c("S", "R"), sd_v = "1", st0 = "1", t0 = "1"),
                           formula = list(mean_v ~ 0 + S:R, B ~ 1, A ~ 1, t0 ~ 1),
                           values = c(A = 0.5, B = 0.6, mean_v.word.word = 3, mean_v.nonword.word = 1,
                                      mean_v.word.nonword = 0.8, mean_v.nonword.nonword = 2.5, t0 = 0.2),
                           link = c("log", "log", rep("identity", 4), "log"), args = list()),
  contaminant = list(map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1", pc = "1"),
                     formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1, pc ~ 1),
                     values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1,
                                t0 = 0.2, pc = 0.03),
                     link = c("log", "log", "log", "identity", "identity", "log", "logit"),
                     args = list(contaminant_range = c(0, 3))),
  censored = list(map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                  formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1),
                  values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1, t0 = 0.2),
                  link = c("log", "log", "log", "identity", "identity", "log"),
                  args = list(censor = c(0.3, 1.2)), censor_data = TRUE),
  censored_without_response = list(
    map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
    formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1),
    values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1, t0 = 0.2),
    link = c("log", "log", "log", "identity", "identity", "log"),
    args = list(censor = c(0.3, 1.2)), censor_data = TRUE, no_response = 20),
  truncated = list(map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                   formula = list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1),
                   values = c(A = 0.5, B.speed = 0.4, B.accuracy = 0.8, mean_v.true = 3, mean_v.false = 1,
                              t0 = 0.2),
                   link = c("log", "log", "log", "identity", "identity", "log"),
                   args = list(truncate = c(0.25, 2)))
)

link_of <- function(link, x) mapply(function(l, v) switch(l, log = log(v), logit = qlogis(v), v), link, x)
link_slope <- function(link, x) ifelse(link == "log", x, ifelse(link == "logit", x * (1 - x), 1))

test_that("a formula of factors alone gives the parameter_map model's log-likelihood and gradient", {
  for (name in names(twins)) {
    case <- twins[[name]]
    constants <- if (is.null(case$constants)) c(sd_v = 1, st0 = 0) else case$constants
    map_model <- do.call(speed_acc_map_model, c(list(case$map, constants = constants), case$args))
    formula_model <- do.call(speed_acc_formula_model, c(list(case$formula, constants = constants), case$args))
    data <- one
    if (isTRUE(case$censor_data)) data$RT <- ifelse(data$RT < 0.3, -Inf, ifelse(data$RT > 1.2, Inf, data$RT))
    if (!is.null(case$no_response)) data$R[which(is.infinite(data$RT))[seq_len(case$no_response)]] <- NA
    if (!is.null(case$args$truncate)) data <- data[data$RT > 0.25 & data$RT < 2, ]
    coefficients <- setNames(link_of(case$link, case$values), free_parameters(formula_model))
    expected <- log_likelihood(map_model, case$values[free_parameters(map_model)], data, gradient = TRUE)
    got <- log_likelihood(formula_model, coefficients, data, gradient = TRUE)
    expect_equal(as.vector(got), as.vector(expected), tolerance = 1e-12, info = name)
    chained <- attr(expected, "gradient")[names(case$values)] * link_slope(case$link, case$values)
    expect_equal(unname(attr(got, "gradient")), unname(chained), tolerance = 1e-9, info = name)
  }
})

# A drift that follows a trial's strength, a threshold that follows it on
# the log scale, st0 > 0 and contaminants: every path of the compiled pass.
test_that("the gradient with a numeric covariate agrees with central differences", {
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       formula = list(mean_v ~ M * x, B ~ x, A ~ 1, t0 ~ 1, st0 ~ 1, pc ~ x), covariates = "x",
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1),
                       contaminant_range = c(0, 4))
  truth <- strength_truth[free_parameters(strength_model())]
  data <- strength_data(strength_model(), truth, 300, 11)
  p <- c(truth, "st0.(Intercept)" = log(0.1), "pc.(Intercept)" = -3, pc.x = 0.5)[free_parameters(model)]
  got <- log_likelihood(model, p, data, gradient = TRUE)
  central <- vapply(seq_along(p), function(i) {
    h <- replace(numeric(length(p)), i, 1e-5)
    (log_likelihood(model, p + h, data) - log_likelihood(model, p - h, data)) / 2e-5
  }, numeric(1))
  expect_equal(unname(attr(got, "gradient")), central, tolerance = 1e-6)
})

test_that("the log-likelihood and its gradient do not depend on the number of threads", {
  model <- strength_model()
  data <- strength_data(model, strength_truth[free_parameters(model)], 2000, 3)
  old <- lba_threads()
  on.exit(lba_threads(old))
  lba_threads(1)
  single <- log_likelihood(model, strength_truth[free_parameters(model)], data, gradient = TRUE)
  lba_threads(3)
  expect_identical(log_likelihood(model, strength_truth[free_parameters(model)], data, gradient = TRUE), single)
})

test_that("bad formulas, covariates and links are refused by name", {
  factors <- list(S = c("s1", "s2"))
  build <- function(formula, covariates = "x", ...)
    build_model(factors = factors, responses = c("r1", "r2"), formula = formula, covariates = covariates,
                match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0), ...)
  base <- list(A ~ 1, B ~ 1, t0 ~ 1)
  expect_error(build(c(base, drift ~ x)), "formula names \"drift\", which is no parameter of the LBA", fixed = TRUE)
  expect_error(build(c(base, mean_v ~ y)), "the formula of mean_v uses \"y\", which is no factor, M, R or covariate",
               fixed = TRUE)
  expect_error(build(base), "formula lacks the LBA parameter mean_v", fixed = TRUE)
  expect_error(build(c(base, mean_v ~ 1, sd_v ~ 1)), "parameter sd_v has a formula and a constant", fixed = TRUE)
  expect_error(build(c(base, mean_v ~ M * x), links = c(t0 = "logit")),
               "the link of t0 must be one of log, identity; other links map outside its domain", fixed = TRUE)
  expect_error(build_model(factors, c("r1", "r2"), parameter_map = list(A = "1"), formula = list(A ~ 1)),
               "give parameter_map or formula, not both", fixed = TRUE)
  model <- build(c(base, mean_v ~ M * x))
  data <- data.frame(S = c("s1", "s2", "s1"), R = c("r1", "r2", "r2"), RT = c(0.5, 0.6, 0.7), x = c(0.1, NA, 0.3))
  expect_error(prepare_trials(model, data[-4]), "data lacks the covariate x", fixed = TRUE)
  expect_error(prepare_trials(model, data),
               "covariate x must be a finite number in every trial; data$x is missing in row 2", fixed = TRUE)
  data$x <- 0
  expect_error(prepare_trials(model, data),
               "coefficient mean_v.x is not estimable from these data: its column of the design matrix is all zero",
               fixed = TRUE)
  collinear <- build(c(base, mean_v ~ M + x + z), covariates = c("x", "z"))
  data$x <- c(0.1, 0.2, 0.3)
  data$z <- 2 * data$x
  expect_error(prepare_trials(collinear, data),
               "coefficient mean_v.z is not estimable from these data: its column of the design matrix is collinear",
               fixed = TRUE)
})

test_that("fit_lba recovers a drift's slope on a covariate and its interaction with M", {
  model <- strength_model()
  truth <- strength_truth[free_parameters(model)]
  fit <- fit_lba(model, strength_data(model, truth, 3000, 5))
  expect_identical(fit$convergence$code, 0L)
  expect_true(all(abs(coef(fit) - truth) < 3.5 * fit$se))
  expect_equal(attr(logLik(fit), "df"), length(truth))
})

test_that("the layers that read a model by its cells refuse a formula model by name", {
  model <- strength_model()
  expect_error(lba_objective(model, data.frame(S = "s1", R = "r1", RT = 0.5, x = 0)),
               "lba_objective does not take a formula model yet", fixed = TRUE)
})

test_that("a formula of factors alone is fitted to the parameter_map model's optimum", {
  map_model <- speed_acc_map_model(list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"))
  formula_model <- speed_acc_formula_model(list(mean_v ~ 0 + M, B ~ 0 + E, A ~ 1, t0 ~ 1))
  by_map <- suppressWarnings(fit_lba(map_model, one))
  by_formula <- fit_lba(formula_model, one)
  expect_equal(as.numeric(logLik(by_formula)), as.numeric(logLik(by_map)), tolerance = 1e-8)
  natural <- link_of(c("log", "log", "log", "identity", "identity", "log"), coef(by_map))
  expect_equal(unname(coef(by_formula)), unname(natural), tolerance = 1e-4)
})
