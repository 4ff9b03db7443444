# The recovery tests of the hierarchical samplers: thresholds by speed-accuracy
# emphasis, drift by match (a design that separates A, B and t0), and
# participants whose sampling-scale parameters are the true group means plus
# normal deviations of sd `spread` (one number, or one per parameter).
hierarchical_participants <- function(n_participants, n_trials, spread, seed = 2) {
  model <- build_model(factors = list(S = c("s1", "s2"), E = c("accuracy", "speed")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  free <- free_parameters(model)
  truth <- c(A = 0.4, B.accuracy = 0.6, B.speed = 0.25, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)[free]
  scale <- Tevrane:::parameter_scales(free)
  mu <- Tevrane:::to_sampling(truth, scale)
  if (length(spread) > 1) spread <- spread[free]
  set.seed(seed)
  data <- do.call(rbind, lapply(seq_len(n_participants), function(i) {
    person <- Tevrane:::to_natural(mu + rnorm(length(mu)) * spread, scale)
    cbind(subject = i, simulate(model, n_trials, parameters = person))
  }))
  list(model = model, truth = truth, data = data)
}
