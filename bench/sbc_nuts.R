# Simulation-based calibration (Talts, Betancourt, Simpson, Vehtari and
# Gelman, 2018) of sample_lba(sampler = "nuts"): group parameters drawn from
# the prior the sampler uses, participants from the group distribution, their
# trials from the model, then NUTS on those trials. If the sampler draws from
# the posterior, the rank of each true group mean among L thinned posterior
# draws is uniform on 0..L.
#
# Design: 6 participants, two stimuli (drift by match) by two emphasis
# conditions (B by emphasis), 38 trials per condition (152 per participant),
# A and t0 shared, sd_v = 1 and st0 = 0 fixed. The group prior is the
# sampler's default (LKJ(2) correlations, half-normal(0, 1) group standard
# deviations) with an informative prior on the group means, passed through
# sample_lba's `prior`, that keeps the simulated times plausible.
# NUTS: one chain, warm-up 400, 495 draws thinned by 5 to L = 99, sample_lba's
# other defaults (centred, adapt_delta 0.9, max_treedepth 10).
#
# Measured 2027-01-02 (Debian 12, R 4.2.2, rstan 2.21.7; 2 workers on cores
# 4-5 of a busy machine; bench/sbc_nuts.csv, bench/sbc_nuts_ranks.png):
# 200 replications in 4193 s wall (median 34 s each, 13-309 s), no errors.
# Chi-square tests of uniform ranks, 20 bins of 5 ranks (10 expected per
# bin, 19 df): p = 0.985 (A), 0.284 (B.accuracy), 0.735 (B.speed), 0.087
# (mean_v.true), 0.419 (mean_v.false), 0.154 (t0); on 10 bins 0.868, 0.335,
# 0.606, 0.410, 0.269, 0.097. No smile, frown or slope; t0's mean rank is
# 53.9 against 49.5 (z = 2.16), few low ranks. Divergent transitions in 195
# of 200 replications (median 16 of 495 draws; 10 above 100), transitions at
# maximum tree depth in 21, a group-mean R-hat > 1.01 in 124, a group-mean
# bulk ESS < 99 in 66. In 6 replications (37, 41, 58, 91, 191, 199) the
# chain was all but stuck (381-495 of 495 draws divergent, mean tree depth
# 1-3): in 58 it never moved after warm-up, a group SD of A of 0.008 in the
# centred funnel's neck; control = list(parameterization = "non-centred")
# samples that replication with 8 divergent transitions (tree depth 9).
# Non-centred (sample_lba's default since), the same seeds and settings;
# replications 1-150 and 154 on 7 workers on cores shared with a CI run,
# 151-153 and 155-200 on 1-2 workers per part on a busy machine
# (bench/sbc_nuts_noncentred.csv, bench/sbc_nuts_noncentred_ranks.png): 200
# replications, no errors, median 133 s each (28-308 s). Ranks uniform:
# chi-square on 10 bins (9 df), p = 0.375 (A), 0.689 (B.accuracy), 0.410
# (B.speed), 0.130 (mean_v.true), 0.544 (mean_v.false), 0.231 (t0); every
# bin inside the 99% band. But divergent transitions in 180 of 200
# (median 10 of 495 draws, at most 208), the maximum tree depth in 130, a
# group-mean R-hat > 1.01 in 134, a group-mean bulk ESS < 99 in 72; E-BFMI
# never below 0.3. In the 66 replications with every group-mean R-hat <=
# 1.01, A's ranks are not uniform (p = 0.005): selecting replications on a
# diagnostic is itself a bias, so this says the diagnostic and the
# parameter are related, not that the sampler is off. Neither form suits
# every group parameter of this design.
# Non-centred with adapt_delta 0.95 (ADAPT_DELTA below), the same seeds and
# settings otherwise (2027-01-03, 7 workers on cores 4-10, the other cores
# busy; bench/sbc_nuts_adapt095.csv, bench/sbc_nuts_adapt095_ranks.png): 200
# replications in 3818 s wall, no errors, median 153 s each (26129 s of work in
# all against 24340 at 0.9, on a machine loaded differently). Ranks uniform on 10
# bins: p = 0.149 (A), 0.876 (B.accuracy), 0.606 (B.speed), 0.069
# (mean_v.true), 0.057 (mean_v.false), 0.637 (t0); every bin inside the 99%
# band. Divergent transitions halve (2338 in all against 4460; median 4 of
# 495 draws against 10; at most 153) but remain in 162 of 200 replications;
# the maximum tree depth in 140, a group-mean R-hat > 1.01 in 127, a
# group-mean bulk ESS < 99 in 74.
#
# Usage: taskset -c 4-5 Rscript bench/sbc_nuts.R REPLICATIONS WORKERS [OUT.csv] [LIB] [PARAMETERIZATION [ADAPT_DELTA]]
# (PARAMETERIZATION: sample_lba's control$parameterization, "centred" when
# not given, as the first runs were made; ADAPT_DELTA 0.9 when not given.)
# Each replication's row is also written as it finishes, to OUT.csv's
# folder of parts, so that a run cut short keeps what it did.
args <- commandArgs(TRUE)
# REPLICATIONS is a count (1 to it) or a range ("58:58" repeats one).
replications <- if (length(args) >= 1) args[[1]] else "200"
ids <- as.integer(strsplit(replications, ":", fixed = TRUE)[[1]])
ids <- if (length(ids) == 2) seq(ids[1], ids[2]) else seq_len(ids)
workers <- if (length(args) >= 2) as.integer(args[[2]]) else 2L
out_file <- if (length(args) >= 3) args[[3]] else "bench/sbc_nuts.csv"
lib <- if (length(args) >= 4 && nzchar(args[[4]])) args[[4]] else NULL
parameterization <- if (length(args) >= 5) args[[5]] else "centred"
adapt_delta <- if (length(args) >= 6) as.numeric(args[[6]]) else 0.9
parts <- paste0(tools::file_path_sans_ext(out_file), "_parts")
dir.create(parts, showWarnings = FALSE)
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(Tevrane)

n_participants <- 6
trials_per_condition <- 38
warmup <- 400
draws <- 495 # thinned by 5 to L = 99
L <- 99 # thinned draws per replication: ranks 0..99, 100 values, split evenly into bins
thin <- draws %/% L
base_seed <- 20270102

model <- build_model(factors = list(S = c("s1", "s2"), E = c("accuracy", "speed")), responses = c("r1", "r2"),
                     parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                     match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
free <- free_parameters(model)
scale <- ifelse(sub("\\..*", "", free) == "mean_v", "identity", "log")

# The group means' prior on the sampling scale: A about 0.5, B about 0.6 and
# 0.4, drifts about 2.5 and 1, t0 about 0.2 s.
centre <- c(A = log(0.5), B.accuracy = log(0.6), B.speed = log(0.4), mean_v.true = 2.5, mean_v.false = 1,
            t0 = log(0.2))
spread <- c(A = 0.3, B.accuracy = 0.3, B.speed = 0.3, mean_v.true = 0.4, mean_v.false = 0.4, t0 = 0.2)
stopifnot(setequal(names(centre), free))
prior <- list(theta_mu_mean = unname(centre[free]), theta_mu_var = diag(unname(spread[free])^2))

# A correlation matrix from LKJ(eta), by the onion method (Lewandowski,
# Kurowicka and Joe, 2009, section 3.2).
rlkj <- function(k, eta) {
  beta <- eta + (k - 2) / 2
  r <- 2 * stats::rbeta(1, beta, beta) - 1
  R <- matrix(c(1, r, r, 1), 2)
  if (k > 2) for (m in 2:(k - 1)) {
    beta <- beta - 1 / 2
    y <- stats::rbeta(1, m / 2, beta)
    u <- stats::rnorm(m)
    w <- sqrt(y) * u / sqrt(sum(u^2))
    z <- t(chol(R)) %*% w
    R <- rbind(cbind(R, z), c(z, 1))
  }
  R
}

# One replication from its own seed: the truth, the data, the fit and the
# ranks, with NUTS's diagnostics; an error is recorded, not raised.
replicate_once <- function(i) {
  seed <- base_seed + i
  # The kind future.seed gives each future, set here too so that a
  # replication repeats on its own.
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  k <- length(free)
  mu <- setNames(MASS::mvrnorm(1, prior$theta_mu_mean, prior$theta_mu_var), free)
  tau <- abs(stats::rnorm(k))
  Sigma <- diag(tau) %*% rlkj(k, 2) %*% diag(tau)
  alpha <- MASS::mvrnorm(n_participants, mu, Sigma)
  natural <- alpha
  natural[, scale == "log"] <- exp(alpha[, scale == "log"])
  row <- list(replication = i, seed = seed)
  row[paste0("true.", free)] <- as.list(mu)
  row[paste0("tau.", free)] <- as.list(tau)
  result <- tryCatch({
    data <- do.call(rbind, lapply(seq_len(n_participants), function(s)
      cbind(subject = s, simulate(model, trials_per_condition, parameters = setNames(natural[s, ], free)))))
    row$max_rt <- max(data$RT)
    row$slow_share <- mean(data$RT > 5)
    wall <- system.time(fit <- suppressWarnings(
      sample_lba(model, data, sampler = "nuts", chains = 1, seed = seed, prior = prior,
                 control = list(parameterization = parameterization, adapt_delta = adapt_delta),
                 iterations = c(burn = warmup / 2, adapt = warmup / 2, sample = draws))))[["elapsed"]]
    samples <- fit$samplers[[1]]$samples
    kept <- samples$stage == "sample"
    theta_mu <- samples$theta_mu[, kept, drop = FALSE]
    taus <- sqrt(apply(samples$theta_sig[, , kept, drop = FALSE], 3, diag))
    thinned <- theta_mu[, seq(draws - (L - 1) * thin, draws, by = thin), drop = FALSE]
    row[paste0("rank.", free)] <- as.list(rowSums(thinned < mu))
    row[paste0("rhat.", free)] <- as.list(apply(theta_mu, 1, posterior::rhat))
    row[paste0("ess.", free)] <- as.list(apply(theta_mu, 1, posterior::ess_bulk))
    row$max_rhat_tau <- max(apply(taus, 1, posterior::rhat))
    row$min_ess_tau <- min(apply(taus, 1, posterior::ess_bulk))
    row[c("divergent", "max_treedepth", "ebfmi", "mean_treedepth", "stepsize")] <-
      as.list(fit$nuts[1, c("divergent", "max_treedepth", "ebfmi", "mean_treedepth", "stepsize")])
    row$seconds <- wall
    row$error <- ""
    row
  }, error = function(e) {
    row$error <- conditionMessage(e)
    row
  })
  as.data.frame(result, stringsAsFactors = FALSE)
}

future::plan(future::multisession, workers = workers)
started <- Sys.time()
rows <- future.apply::future_lapply(ids, function(i) {
  lba_threads(1)
  row <- replicate_once(i)
  utils::write.csv(row, file.path(parts, sprintf("%04d.csv", i)), row.names = FALSE)
  row
}, future.seed = TRUE, future.scheduling = Inf, future.packages = "Tevrane")
results <- do.call(rbind, lapply(rows, function(r) {
  missing <- setdiff(Reduce(union, lapply(rows, names)), names(r))
  r[missing] <- NA
  r
}))
results <- results[order(results$replication), ]
utils::write.csv(results, out_file, row.names = FALSE)
future::plan(future::sequential)
cat(sprintf("%d replications in %.0f s wall on %d workers; %d errors\n", length(ids),
            as.numeric(difftime(Sys.time(), started, units = "secs")), workers, sum(nzchar(results$error))))
