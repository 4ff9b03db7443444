# The simulated participants that bench/nuts_vs_pmwg.R and
# bench/nuts_vs_pmwg_mix.R sample: 8 of them, 240 trials each, thresholds by
# emphasis, drift by match, A and t0 shared, sd_v = 1, st0 = 0.
model <- build_model(factors = list(S = c("s1", "s2"), E = c("accuracy", "speed")), responses = c("r1", "r2"),
                     parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                     match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
free <- free_parameters(model)
truth <- c(A = 0.4, B.accuracy = 0.6, B.speed = 0.25, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)[free]
spread <- c(A = 0.2, B.accuracy = 0.2, B.speed = 0.2, mean_v.true = 0.3, mean_v.false = 0.3, t0 = 0.1)[free]
log_scaled <- c("A", "B.accuracy", "B.speed", "t0")
n_participants <- 8
n_trials <- 60   # per condition (stimulus by emphasis): 240 per participant
set.seed(2)
data <- do.call(rbind, lapply(seq_len(n_participants), function(i) {
  mu <- truth
  mu[log_scaled] <- log(mu[log_scaled])
  person <- mu + rnorm(length(mu)) * spread
  person[log_scaled] <- exp(person[log_scaled])
  cbind(subject = i, simulate(model, n_trials, parameters = person))
}))
