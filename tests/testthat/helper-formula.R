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
