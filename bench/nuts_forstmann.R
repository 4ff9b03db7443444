# Worst group-mean bulk ESS per wall second on the Forstmann data (pmwg's
# copy; condition 1 accuracy, 3 speed emphasis) with EMC2's model of them:
# drift by match, sd_v free for the matching accumulator (sd_v.false = 1),
# B by emphasis, A and t0 shared, st0 = 0. Two chains as futures on two
# workers, each sampler with its defaults.
# Usage: taskset -c 0-10 Rscript bench/nuts_forstmann.R [nuts|pmwg|both] [LIB]
#
# Measured 2027-01-02 (Debian 12, R 4.2.2, rstan 2.21.7; each sampler alone on
# two cores, seed 1; 19 participants, 15818 trials):
# - nuts (centred, LKJ prior, warm-up 1000, sampling 1000, adapt_delta 0.9):
#   1586 s wall (cached program; loading it 1.3 s, compiling it 47-51 s),
#   worst bulk ESS 71 (B.neutral): 0.045 per second; R-hat up to 1.037;
#   93 and 36 divergent transitions; mean tree depth 7.1 and 7.7, step size
#   0.03, E-BFMI 0.59 and 0.54; 6.4 ms per gradient of all 19 participants
#   (the likelihood's work: 218k and 266k leapfrog steps per chain).
# - pmwg (defaults, 100 particles): 568 s wall, worst bulk ESS 3
#   (B.accuracy): 0.005 per second; R-hat up to 1.73 (not converged).
args <- commandArgs(TRUE)
which_sampler <- if (length(args) >= 1) args[[1]] else "both"
lib <- if (length(args) >= 2) args[[2]] else NULL
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(Tevrane)
future::plan(future::multisession, workers = 2)

f <- pmwg::forstmann
emphasis <- c("accuracy", "neutral", "speed")
data <- data.frame(subject = f$subject, E = factor(emphasis[f$condition], emphasis),
                   S = factor(paste0("s", f$stim), c("s1", "s2")), R = factor(paste0("r", f$resp), c("r1", "r2")),
                   RT = f$rt)
model <- build_model(factors = list(S = c("s1", "s2"), E = emphasis), responses = c("r1", "r2"),
                     parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "M", st0 = "1", t0 = "1"),
                     match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v.false = 1, st0 = 0))

measure <- function(sampler) {
  compile <- if (sampler == "nuts") system.time(Tevrane:::lba_stan_model())[["elapsed"]] else 0
  wall <- system.time(fit <- suppressWarnings(sample_lba(model, data, sampler = sampler, chains = 2, seed = 1)))
  table <- suppressWarnings(summary(fit))
  worst <- min(table$group[, "ESS bulk"])
  cat(sprintf("\n== %s: wall %.1f s (compile or cache load before it %.1f s), worst bulk ESS %.0f (%s), %.3f per s; max R-hat %.3f\n",
              sampler, wall[["elapsed"]], compile, worst, names(which.min(table$group[, "ESS bulk"])),
              worst / wall[["elapsed"]], max(table$group[, "R-hat"])))
  print(table)
  if (sampler == "nuts") print(fit$nuts)
  invisible(fit)
}
for (sampler in if (which_sampler == "both") c("nuts", "pmwg") else which_sampler) measure(sampler)
