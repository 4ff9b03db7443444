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

# A drift that follows a trial's strength, a threshold that follows it on
# the log scale, st0 > 0 and contaminants: every path of the compiled pass.
strength_model <- function(...) {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              formula = list(mean_v ~ M * x, B ~ x, A ~ 1, t0 ~ 1, ...), covariates = "x",
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
}

strength_data <- function(model, coefficients, n, seed) {
  set.seed(seed)
  design <- data.frame(S = sample(c("s1", "s2"), n, TRUE), x = round(runif(n, -1, 1), 2), RT = 1, R = "r1")
  trials <- Tevrane:::prepare_formula_trials(model, design)
  cbind(design[c("S", "x")], Tevrane:::simulate_formula_trials(model, coefficients, trials))
}

strength_truth <- c("mean_v.(Intercept)" = 2.5, mean_v.Mfalse = -1.5, mean_v.x = 0.8, "mean_v.Mfalse:x" = -0.6,
                    "B.(Intercept)" = log(0.6), B.x = 0.3, "A.(Intercept)" = log(0.5), "t0.(Intercept)" = log(0.2))
