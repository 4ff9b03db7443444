# Formula models over rtdists::speed_acc's factors S (stimulus) and E
# (instruction), and their twins written with parameter_map.

speed_acc_formula_model <- function(formula, constants = c(sd_v = 1, st0 = 0), ...) {
  build_model(factors = list(S = c("word", "nonword"), E = c("speed", "accuracy")),
              responses = c("word", "nonword"), formula = formula,
              match_map = list(M = list(word = "word", nonword = "nonword")), constants = constants, ...)
}

speed_acc_map_model <- function(map, constants = c(sd_v = 1, st0 = 0), ...) {
  build_model(factors = list(S = c("word", "nonword"), E = c("speed", "accuracy")),
              responses = c("word", "nonword"), parameter_map = map,
              match_map = list(M = list(word = "word", nonword = "nonword")), constants = constants, ...)
}

# A drift that follows a covariate x, and its interaction with M, in a
# two-stimulus design; data simulated from it.
strength_model <- function(...) {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              formula = list(mean_v ~ M * x, B ~ x, A ~ 1, t0 ~ 1, ...), covariates = "x",
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
}

strength_data <- function(model, coefficients, n, seed) {
  set.seed(seed)
  design <- data.frame(S = sample(c("s1", "s2"), n, TRUE), x = round(runif(n, -1, 1), 2))
  simulate(model, parameters = coefficients, data = design)
}

strength_truth <- c("mean_v.(Intercept)" = 2.5, mean_v.Mfalse = -1.5, mean_v.x = 0.8, "mean_v.Mfalse:x" = -0.6,
                    "B.(Intercept)" = log(0.6), B.x = 0.3, "A.(Intercept)" = log(0.5), "t0.(Intercept)" = log(0.2))
