# What a formula model refuses, and what it must not mistake: trials
# prepared for another model, terms computed from all the data at once,
# standard errors where the fit cannot give them.

build_strength <- function(formula, covariates = "x", constants = c(sd_v = 1, st0 = 0), ...)
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), formula = formula,
              covariates = covariates, match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = constants, ...)

rest <- list(A ~ 1, B ~ 1, t0 ~ 1)
plain_truth <- strength_truth[c("A.(Intercept)", "B.(Intercept)", "mean_v.(Intercept)", "mean_v.Mfalse", "mean_v.x",
                                "mean_v.Mfalse:x", "t0.(Intercept)")]
plain <- build_strength(c(rest, mean_v ~ M * x))
plain_data <- strength_data(plain, plain_truth, 400, 1)

test_that("a model without constant parameters is built, and fixing sd_v's intercept is the constant sd_v = 1", {
  every <- c(rest, mean_v ~ M * x, sd_v ~ 1, st0 ~ 1)
  unfixed <- build_strength(every, constants = numeric())
  expect_identical(free_parameters(unfixed), c(names(plain_truth)[1:6], "sd_v.(Intercept)", "st0.(Intercept)",
                                               "t0.(Intercept)"))
  fixed <- build_strength(every[-6], constants = c("sd_v.(Intercept)" = 0, st0 = 0))
  expect_equal(log_likelihood(fixed, plain_truth, plain_data), log_likelihood(plain, plain_truth, plain_data),
               tolerance = 1e-12)
})

test_that("bad formulas, constants and links are refused by name", {
  cases <- list(
    list(list(formula = c(rest[-1], A ~ 0, mean_v ~ M), covariates = character()),
         "the formula of A has no terms (A ~ 0); give A a constant instead (constants = c(A = ...))"),
    list(list(formula = c(rest, mean_v ~ M * poly(x, 2))),
         "the formula of mean_v uses poly(x, 2), whose values depend on all the trials at once (as poly, ns and scale do); compute it as a column of the data and declare it a covariate, or write a polynomial as x + I(x^2)"),
    list(list(formula = c(rest, mean_v ~ splines::ns(x, 2))), "the formula of mean_v uses splines::ns(x, 2), whose"),
    list(list(formula = c(rest, mean_v ~ M * scale(x))), "the formula of mean_v uses scale(x), whose"),
    list(list(formula = c(rest, mean_v ~ M + offset(x))),
         "the formula of mean_v has an offset(), which formula models do not take"),
    list(list(formula = c(rest, mean_v ~ M * x), constants = c(sd_v = 1, st0 = 0, pc = 1.5),
              contaminant_range = c(0, 3)),
         "constant pc = 1.5 is outside the domain of pc (a probability from 0 to 1)"),
    list(list(formula = c(rest, mean_v ~ M * x), constants = c(sd_v = 1, st0 = 0, "A.(Intercept)" = NA)),
         "constant A.(Intercept) = NA must be a finite number"),
    list(list(formula = c(rest, mean_v ~ M * x), constants = c(sd_v = 1, st0 = 0, "A.(Intercept)" = Inf)),
         "constant A.(Intercept) = Inf must be a finite number"),
    list(list(formula = c(rest, mean_v ~ S + Ss2), covariates = "Ss2"),
         "coefficient mean_v.Ss2 comes twice from the formulas (a covariate's name is that of a factor's column of the design matrix); rename the covariate"),
    list(list(formula = c(rest, mean_v ~ M * x), links = c(sd_v = "log")),
         "links give a link for sd_v, which is a constant (on its own scale); give sd_v a formula to give it a link"),
    list(list(formula = c(rest, mean_v ~ M * x), links = c(pc = "identity")),
         "links give a link for pc, but the model has no pc (in formula or constants)"),
    list(list(formula = c(rest, mean_v ~ M * x), constants = c(sd_v = 1, st0 = 0, sd_v = 2)),
         "constants give \"sd_v\" twice"),
    list(list(formula = c(rest, mean_v ~ M * x), constants = c(sd_v = 1, st0 = 0, "sd_v.(Intercept)" = 0)),
         "constants fix \"sd_v.(Intercept)\" twice (as a parameter and by name)"),
    list(list(formula = c(rest, mean_v ~ M * x), covariates = c("x", "z")),
         "covariate \"z\" is declared in covariates but no formula uses it"),
    list(list(formula = c(rest, mean_v ~ M * x), contaminant_range = c(0, 3)),
         "contaminant_range needs the contaminant parameter pc in formula or constants")
  )
  for (case in cases) expect_error(do.call(build_strength, case[[1]]), case[[2]], fixed = TRUE)
  expect_identical(free_parameters(build_strength(c(rest, mean_v ~ M * x + I(x^2))))[6], "mean_v.I(x^2)")
})

test_that("trials prepared for another model are refused, and bad data are named", {
  identity_b <- build_strength(c(rest, mean_v ~ M * x), links = c(B = "identity"))
  cell_model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                            parameter_map = list(A = "1", B = "1", t0 = "1", mean_v = "M", sd_v = "1", st0 = "1"),
                            match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  negative <- plain_data
  negative$x <- c(1, 1, 0, 1, 1, 1, -0.5, rep(1, nrow(negative) - 7))
  cases <- list(
    list(identity_b, prepare_trials(plain, plain_data),
         "data were prepared for another model; prepare them for this model with prepare_trials(model, data)"),
    list(plain, prepare_trials(cell_model, plain_data),
         "data were prepared for a model of cells, not for this formula model; prepare them for this model with prepare_trials(model, data)"),
    list(plain, plain_data[0, ], "the data hold no trials"),
    list(build_strength(c(rest, mean_v ~ M * log(x))), negative,
         "coefficient mean_v.log(x): its column of the design matrix is not finite for the trials of rows 3, 7 (x = 0.0, -0.5)")
  )
  for (case in cases) expect_error(log_likelihood(case[[1]], plain_truth, case[[2]]), case[[3]], fixed = TRUE)
})

test_that("the compiled likelihood refuses formula cells whose offsets overlap or whose matrices are not finite", {
  trials <- prepare_trials(plain, plain_data)
  damage <- list(
    list(function(cells) replace(cells, "offset", list(replace(cells$offset, 2, 0L))),
         "formula_cells$offset: the coefficients of rows 1 and 2 overlap"),
    list(function(cells) replace(cells, "offset", list(replace(cells$offset, 2, -1L))),
         "formula_cells$offset: the offset of row 2 must be a count >= 0"),
    list(function(cells) { cells$x[[3]][1, 2] <- NaN; cells },
         "formula_cells$x: the design matrix of row 3 holds a value that is not finite")
  )
  for (case in damage) {
    damaged <- trials
    damaged$formula_cells <- case[[1]](trials$formula_cells)
    expect_error(log_likelihood(plain, plain_truth, damaged), case[[2]], fixed = TRUE)
  }
})

test_that("the gradient of a matrix of coefficient vectors names its rows", {
  got <- log_likelihood(plain, cbind(plain_truth, plain_truth), plain_data, gradient = TRUE)
  expect_identical(rownames(attr(got, "gradient")), names(plain_truth))
})

test_that("a fit says when its search did not converge, and gives no standard error at a bound", {
  expect_warning(expect_warning(fit_lba(plain, plain_data, control = list(iter.max = 2)), "the search did not converge"),
                 "standard errors are NA")
  fast <- plain_data
  fast$RT[1] <- 0.12
  fit <- fit_lba(plain, fast)
  expect_identical(unname(which(fit$at_bound)), 7L)
  expect_equal(unname(coef(fit)["t0.(Intercept)"]), log(0.12), tolerance = 1e-6)
  expect_true(is.na(fit$se[["t0.(Intercept)"]]) && all(is.finite(fit$se[-7])))
  expect_output(print(fit), "t0\\.\\(Intercept\\) +-2\\.12[0-9]+ +NA at its bound \\(no standard error\\)")
})
