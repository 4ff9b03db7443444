# Hierarchical sampling of pmwg's Forstmann example: pmwg with rtdists::dLBA
# as in pmwg's vignette, side by side with sample_lba on the same model, data,
# prior, start, stages and seed; then sample_lba's efficiency (effective draws
# of the worst-mixing group mean per wall second) under settings to tune.
#
#   Rscript bench/forstmann.R compare [burn adapt sample particles]
#   Rscript bench/forstmann.R efficiency burn adapt sample particles chains [epsilon]
#   Rscript bench/forstmann.R vignette FIT.rds
#   Rscript bench/forstmann.R overhead
#
# (Tevrane, pmwg, posterior, rtdists, future.apply and progressr installed.)
#
# compare: pmwg's vignette likelihood (its lba_loglike, unchanged but for
# the order of the parameters, put in Tevrane's order so that both samplers
# draw their proposals alike) against sample_lba's, with pmwg's default prior
# N(0, I) on the log scale of every parameter (the vignette samples the
# drifts on the log scale too: sample_lba(transform = c(mean_v = "log"))).
# The vignette's likelihood scores every trial as a response of the
# stimulus's accumulator (response = data$stim), so the replica takes the
# stimulus as R. Both runs inside one future with the same future.seed, hence
# the same random stream; the vignette's own run has no seed. Reported: the
# wall time of each stage of both, and the group means' posteriors with the
# difference in units of the combined Monte Carlo standard error.
#
# efficiency: sample_lba on both cores (chains as multisession futures) with
# the given stage lengths and particles (burn-in and adaptation with the
# given particles, sampling with the same), the worst bulk ESS among the group
# means, and ESS per wall second of the whole call. The fit is saved in
# /tmp/forstmann-<settings>.rds. Measured 2027-01-03 with sample_lba's
# sampling mix c(0.1, 0, 0.9) (Debian 12, R 4.2.2, pmwg 0.2.7; two cores of
# their own): efficiency 200 1000 1000 100 2 took 445 s wall, worst bulk ESS
# 628 (B.accuracy), 1.41 per wall second; R-hat at most 1.01 (t0).
#
# overhead: one call of the likelihood sample_lba hands to pmwg against the
# compiled routine it calls (the difference is the R work per call), and the
# vignette's rtdists likelihood, on participant 1 (bench::mark, medians).
#
# vignette: a fit saved by efficiency, thinned to every 8th iteration, made
# smaller (no likelihood closure, no prepared pairs, values to 5 digits,
# before the sampling stage the group means only),
# saved as inst/extdata/forstmann-samples.rds for the vignette
# "Hierarchical Bayesian estimation", which shows the call that made it.

suppressPackageStartupMessages(library(Tevrane))
args <- commandArgs(TRUE)
mode <- if (length(args)) args[[1]] else "compare"
numbers <- as.numeric(args[-1])

forstmann <- pmwg::forstmann
replica_data <- data.frame(subject = forstmann$subject, E = forstmann$condition, R = forstmann$stim,
                           RT = forstmann$rt)
replica_model <- build_model(factors = list(E = c("1", "2", "3")), responses = c("1", "2"),
                             parameter_map = list(A = "1", B = "E", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                             constants = c(sd_v = 1, st0 = 0))

# pmwg's vignette likelihood, as it stands there.
lba_loglike <- function(x, data) {
  x <- exp(x)
  if (any(data$rt < x["t0"])) {
    return(-1e10)
  }
  bs <- x["A"] + x[c("b1", "b2", "b3")][data$condition]
  out <- rtdists::dLBA(rt = data$rt, response = data$stim, A = x["A"], b = bs, t0 = x["t0"],
                       mean_v = x[c("v1", "v2")], sd_v = c(1, 1), distribution = "norm", silent = TRUE)
  bad <- (out < 1e-10) | (!is.finite(out))
  out[bad] <- 1e-10
  sum(log(out))
}
vignette_pars <- c("A", "b1", "b2", "b3", "v1", "v2", "t0")   # Tevrane's order of the same parameters

group_summary <- function(draws) {
  s <- posterior::summarise_draws(draws, "mean", "sd", "mcse_mean", "ess_bulk", "rhat")
  as.data.frame(s)
}

if (mode == "compare") {
  stages <- if (length(numbers) >= 3) numbers[1:3] else c(50, 300, 100)
  particles <- if (length(numbers) >= 4) numbers[[4]] else 100
  names(stages) <- c("burn", "adapt", "sample")
  seed <- 2024L
  future::plan(future::sequential)

  ours <- system.time(fit <- sample_lba(replica_model, replica_data, iterations = stages, particles = particles,
                                        sampler = "pmwg",
                                        chains = 1, transform = c(mean_v = "log"), seed = seed))
  start <- fit$settings$start
  mixes <- fit$settings$mix   # sample_lba's proposal mix of each stage, handed to pmwg alike

  # pmwg and rtdists through the same future (same seed, same stream).
  theirs <- future.apply::future_lapply(1, function(i) {
    sampler <- pmwg::pmwgs(forstmann, vignette_pars, lba_loglike)
    seconds <- c(burn = 0, adapt = 0, sample = 0)
    seconds[["burn"]] <- system.time(sampler <- suppressMessages(
      pmwg::init(sampler, start_mu = unname(start), display_progress = FALSE, particles = particles)))[["elapsed"]]
    for (stage in names(seconds)) {
      seconds[[stage]] <- seconds[[stage]] + system.time(utils::capture.output(sampler <- suppressMessages(
        pmwg::run_stage(sampler, stage = stage, iter = stages[[stage]], particles = particles,
                        display_progress = FALSE, mix = mixes[[stage]]))))[["elapsed"]]
    }
    list(sampler = sampler, seconds = seconds)
  }, future.seed = seed)[[1]]

  samples <- theirs$sampler$samples
  keep <- samples$stage == "sample"
  theirs_draws <- posterior::as_draws_df(setNames(as.data.frame(exp(t(samples$theta_mu[, keep]))),
                                                  free_parameters(replica_model)))
  ours_draws <- posterior::subset_draws(posterior::as_draws(fit), variable = free_parameters(replica_model),
                                        exact = TRUE)
  a <- group_summary(ours_draws)
  b <- group_summary(theirs_draws)
  cat(sprintf("Forstmann, 19 participants, %d particles; stages burn %d, adapt up to %d, sample %d\n",
              particles, stages[["burn"]], stages[["adapt"]], stages[["sample"]]))
  cat(sprintf("adaptation iterations: sample_lba %d, pmwg + rtdists %d\n",
              sum(fit$samplers[[1]]$samples$stage == "adapt"), sum(samples$stage == "adapt")))
  times <- rbind(sample_lba = fit$timing[1, ], `pmwg + rtdists::dLBA` = theirs$seconds)
  times <- cbind(times, total = rowSums(times))
  print(round(rbind(times, ratio = times[2, ] / times[1, ]), 2))
  cat(sprintf("sample_lba call, wall: %.1f s\n\n", ours[["elapsed"]]))
  comparison <- data.frame(parameter = a$variable, sample_lba = a$mean, pmwg_rtdists = b$mean,
                           mcse_ours = a$mcse_mean, mcse_theirs = b$mcse_mean,
                           z = (a$mean - b$mean) / sqrt(a$mcse_mean^2 + b$mcse_mean^2),
                           ess_ours = a$ess_bulk, ess_theirs = b$ess_bulk)
  print(comparison, digits = 4)
  cat(sprintf("\nlargest |difference| / combined MCSE: %.2f (goal < 3)\n", max(abs(comparison$z))))
  cat(sprintf("identical group-mean draws in %.0f%% of sampling iterations\n",
              100 * mean(apply(abs(as.matrix(ours_draws)[, 1:7] - as.matrix(theirs_draws)[, 1:7]) < 1e-8, 1, all))))
}

if (mode == "efficiency") {
  stopifnot(length(numbers) >= 5)
  stages <- setNames(numbers[1:3], c("burn", "adapt", "sample"))
  particles <- numbers[[4]]
  chains <- numbers[[5]]
  epsilon <- if (length(numbers) >= 6) numbers[[6]] else NULL
  # The model of the vignette and of EMC2's comparison run on the real
  # responses: B by emphasis, drift by match, A and t0 shared, sd_v 1.
  # Condition 1 is the slowest and most accurate, 3 the fastest and least.
  data <- data.frame(subject = forstmann$subject, E = c("accuracy", "neutral", "speed")[forstmann$condition],
                     S = c("s_left", "s_right")[forstmann$stim], R = c("left", "right")[forstmann$resp],
                     RT = forstmann$rt)
  model <- build_model(factors = list(S = c("s_left", "s_right"), E = c("accuracy", "neutral", "speed")),
                       responses = c("left", "right"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s_left = "left", s_right = "right")),
                       constants = c(sd_v = 1, st0 = 0))
  future::plan(future::multisession, workers = min(chains, 2))
  wall <- system.time(fit <- sample_lba(model, data, iterations = stages, particles = particles, sampler = "pmwg",
                                        chains = chains,
                                        epsilon = epsilon, seed = 7))[["elapsed"]]
  s <- summary(fit)$group
  worst <- which.min(s[, "ESS bulk"])
  print(s, digits = 3)
  print(fit$timing)
  print(fit$cpu)
  # On a machine shared with other work the wall time overstates the cost:
  # with the chains on two free cores the call would take about the
  # processor time of its slowest core.
  free_wall <- max(tapply(rowSums(fit$cpu), (seq_len(chains) - 1) %% 2, sum))
  cat(sprintf(paste("\nparticles %d, stages %s, chains %d, epsilon %s: wall %.0f s (processor %.0f s, slowest core",
                    "%.0f s); worst bulk ESS %.0f (%s): %.3f per wall second, %.3f per second on two free cores\n"),
              particles, paste(stages, collapse = "/"), chains, format(epsilon), wall, sum(fit$cpu), free_wall,
              s[worst, "ESS bulk"], rownames(s)[worst], s[worst, "ESS bulk"] / wall, s[worst, "ESS bulk"] / free_wall))
  saveRDS(fit, sprintf("/tmp/forstmann-%s.rds", paste(c(stages, particles, chains, epsilon), collapse = "-")))
}

if (mode == "vignette") {
  fit <- readRDS(args[[2]])
  source("bench/thin_samples.R")
  # The call as the vignette shows it.
  settings <- fit$settings
  fit$call <- call("sample_lba", quote(model), quote(data), iterations = unlist(settings$iterations),
                   particles = settings$particles$sample, sampler = "pmwg", chains = as.numeric(length(fit$samplers)),
                   seed = 7)
  fit <- thin_samples(fit)
  dir.create("inst/extdata", recursive = TRUE, showWarnings = FALSE)
  saveRDS(fit, "inst/extdata/forstmann-samples.rds", compress = "xz")
  cat(sprintf("saved %.0f kB\n", file.size("inst/extdata/forstmann-samples.rds") / 1024))
}

if (mode == "overhead") {
  free <- free_parameters(replica_model)
  prepared <- lapply(split(replica_data, replica_data$subject), function(d) prepare_trials(replica_model, d))
  scale <- Tevrane:::parameter_scales(free, c(mean_v = "log"))
  ll <- Tevrane:::pmwg_log_likelihood(replica_model, prepared, 1:19, scale, 1e-10)
  x <- setNames(log(c(0.4, 0.8, 0.7, 0.5, 2.4, 2.4, 0.14)), free)
  natural <- exp(x)
  trials <- prepared[[1]]
  rows <- forstmann[forstmann$subject == 1, ]
  lba_threads(1)
  marks <- bench::mark(
    sample_lba_likelihood = ll(x, rows),
    compiled_routine = Tevrane:::.log_likelihood(replica_model, natural, trials$distinct$cell_start,
                                                 trials$distinct$rt, trials$distinct$weight, 1e-10,
                                                 trials$compiled_model),
    vignette_rtdists = lba_loglike(setNames(x, c("A", "b1", "b2", "b3", "v1", "v2", "t0")), rows),
    check = FALSE, min_time = 2)
  cat(sprintf("participant 1: %d trials, %d distinct (cell, RT) pairs\n", length(trials$rt),
              length(trials$distinct$rt)))
  print(data.frame(call = names(marks$expression), median_us = round(as.numeric(marks$median) * 1e6, 1)))
}
