# Worst group-mean bulk ESS per wall second on the Forstmann data (pmwg's
# copy; condition 1 accuracy, 3 speed emphasis) with EMC2's model of them:
# drift by match, sd_v free for the matching accumulator (sd_v.false = 1),
# B by emphasis, A and t0 shared, st0 = 0. Two chains as futures on two
# workers, each sampler with its defaults.
# Usage: taskset -c 0-1 Rscript bench/nuts_forstmann.R [all|nuts|pmwg|emc2|nuts,pmwg...] [LIB] [EMC2_LIB]
#
# Measured 2027-01-02 (Debian 12, R 4.2.2, rstan 2.21.7, EMC2 3.5.0; seed 1;
# 19 participants, 15818 trials; each sampler's two chains on two cores of
# their own, another helper's run on two other cores at the time):
# - nuts, defaults (non-centred, LKJ prior, warm-up 1000, sampling 1000,
#   adapt_delta 0.9; run as sample_lba(control = list(parameterization =
#   "non-centred")) before it became the default, the same call otherwise):
#   2237 s wall (compiling the program 48 s more in a fresh installation),
#   worst bulk ESS 673 (B.speed): 0.301 per second (0.294 with the compile);
#   R-hat at most 1.002; no divergent transition; mean tree depth 8.8 and
#   8.1, step size 0.014 and 0.017, E-BFMI 0.70 and 0.73; 491k and 316k
#   leapfrog steps per chain in sampling.
# - nuts centred, through each participant's empirical-Bayes mode and
#   curvature (control = list(parameterization = "centred")): 1767 s wall,
#   worst bulk ESS 99 (B.accuracy): 0.056 per second; R-hat up to 1.027
#   (B.accuracy, B.neutral); 6 and 11 divergent transitions; mean tree depth
#   8.0 and 7.7, step size 0.018 and 0.021, E-BFMI 0.52 and 0.74. Centred
#   without the map (participants as they are, started at the group start):
#   1586 s, worst bulk ESS 71 (B.neutral), 0.045 per second, R-hat up to
#   1.037, 93 and 36 divergent transitions.
# - pmwg, defaults (500/1000/1000, 100 particles): 570 s wall, worst bulk
#   ESS 3 (B.accuracy): 0.005 per second; R-hat up to 1.73.
# - EMC2 (bench/emc2_forstmann.R: make_emc and fit defaults, two chains):
#   277 s wall, worst bulk ESS 608 of its group means (t0): 2.19 per second;
#   R-hat up to 1.003. NUTS gives 0.14 times EMC2's rate (centred 0.025),
#   pmwg 0.002 times; the goal, ten times EMC2's, is 22 per second here.
# Measured again 2027-01-03 (same machine, seed 1; each run on two cores of
# its own, the machine busy with other work):
# - nuts, defaults (now through bench/vignette_nuts_forstmann.R, the same
#   call): 2197 s wall, worst bulk ESS 673 (B.speed): 0.306 per second; the
#   same leapfrog steps as above (491288 and 316440), R-hat at most 1.002, no
#   divergent transition.
# - pmwg, defaults after its sampling mix became c(0.1, 0, 0.9) (without the
#   participant-centred proposal, bench/pmwg_mix.R): 540 s wall, worst bulk
#   ESS 3 (B.accuracy): 0.006 per second; R-hat up to 1.63. Its adaptation
#   ended after 135 iterations.
# - EMC2: 308 s wall, worst bulk ESS 569: 1.85 per second; R-hat up to 1.002.
#   NUTS gives 0.17 times EMC2's rate; pmwg 0.003 times.
# Measured 2027-01-03 after the program began to evaluate all participants
# in one call on threads (bench/nuts_threads.R), the same call and seed:
# - two cores (taskset -c 0-1, one thread per chain, the issue's setting):
#   1728 s wall (46 s more for the compile), worst bulk ESS 527 (B.speed):
#   0.305 per second (0.297 with the compile); R-hat at most 1.004; one
#   divergent transition (chain 2); 282k and 311k leapfrog steps.
# - eight cores (taskset -c 2-9, four threads per chain): 534.5 s wall, the
#   same draws to the last bit (the sum over participants is taken in their
#   order on any number of threads): 0.986 per second, 3.2 times the two
#   cores' rate.
# The terms of the log density are now summed in another order than the
# runs above, so the chains follow other paths from the same seed.
# Other forms and metrics, tried 2027-01-03 with warm-up 500 and sampling 500
# (shorter than the defaults, so their figures compare with each other, not
# with the goal; seed 1, two chains on two cores of their own, up to four
# such runs at once on the 11 cores; control as given to sample_lba):
# - non-centred, diagonal metric (the default form): 1145 s, worst bulk ESS
#   321 (B.neutral), 0.281 per second; R-hat at most 1.007; tree depth 8.2
#   and 8.3, step size 0.016.
# - non-centred, dense metric (metric = "dense_e"): 2512 s, worst ESS 135,
#   0.054 per second; every sampling transition at the maximum tree depth
#   (10), step size 0.022-0.024: the dense metric from 500 warm-up
#   iterations of 196 dimensions does not fit the posterior.
# - centred through the modes' map, dense metric: 2513 s, worst ESS 12, 0.005
#   per second, R-hat up to 1.114, 13 divergent transitions, depth 10.
# - mixed, on branch nuts-mixed (B.accuracy and B.neutral non-centred given
#   the other parameters centred through the modes' map; an exact
#   reformulation, its density checked against the other forms): 763 s,
#   worst ESS 137 (B.neutral), 0.179 per second: 115k-123k leapfrog steps
#   per chain in sampling against the default form's 187k-207k, but the
#   thresholds mix worse. With A and all three B's non-centred: 817 s, worst
#   ESS 58, 0.071 per second, R-hat up to 1.054.
# The participants' posterior means of log B.accuracy lie within 0.02 of each
# other (group SD 0.041), where their empirical-Bayes modes spread over
# -1.25 to -0.33: the trials leave B, the drifts and sd_v to trade off along
# a ridge, and the hierarchy places the participants on it. A normal
# approximation at the modes therefore says nothing useful about which
# parameters to centre.
# Where NUTS's time goes: a leapfrog step costs 2.5-2.6 ms (sampling seconds
# over leapfrog steps), and the 19 participants' likelihood and gradient
# 2.9 ms when timed one by one from R (0.13 ms each, about 820 distinct
# times per participant): Stan's own work is within the noise of that. The
# cost is the number of steps: trees of depth 8 (about 250 steps per
# iteration) at step sizes near 0.02. The posterior's group scales of
# B.accuracy and B.neutral are small (0.05 and 0.065 on the log scale, the
# posterior standard deviation of their logarithm 0.6) next to a
# participant's own uncertainty in B (0.075): a centred funnel (the spread of
# the participants' B.accuracy follows log tau at correlation 0.90), and
# within a participant B, the drifts and sd_v correlate at 0.6-0.94.
# adapt_delta 0.95 (sample_lba's default since 2027-01-03; the runs above
# had 0.9), seed 1, two chains on cores 0-1 (through
# bench/vignette_nuts_forstmann.R, the same call): 4323 s wall, but for much
# of it the two cores were shared with the two chains of an earlier run
# whose R session had been stopped (the chains' processes had 55-60% of a
# core on average), so that figure is an upper bound on the wall time.
# Worst bulk ESS 867 (B.speed): 0.20 per second measured (a lower bound).
# No divergent transition, no transition at the maximum tree depth, R-hat at most 1.003,
# E-BFMI 0.72 and 0.78, mean tree depth 8.9 and 9.0, step size 0.013 and
# 0.012; 515k and 524k leapfrog steps in sampling against 0.9's 282k and
# 311k (1.8 times), for 1.6 times the worst ESS: at 0.9's cost per step that
# is about 0.29 per second (an estimate, not a measurement).
args <- commandArgs(TRUE)
which_sampler <- if (length(args) >= 1) args[[1]] else "all"
lib <- if (length(args) >= 2 && nzchar(args[[2]])) args[[2]] else NULL
emc2_lib <- if (length(args) >= 3) args[[3]] else ""
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(Tevrane)
future::plan(future::multisession, workers = 2)

source(file.path("bench", "helpers.R"))
case <- forstmann_emc2()
data <- case$data
model <- case$model

# One sampler's row: wall seconds (and, for NUTS, the compile it would add
# in a fresh installation), worst group-mean bulk ESS, the largest R-hat and
# the divergent transitions of both chains.
measure <- function(sampler) {
  compile <- 0
  if (sampler == "nuts") {
    # The compile a first call in a fresh installation pays, timed in a cache
    # of its own so that the installation's cache is left as it is.
    old <- options(Tevrane.stan_cache = tempfile("stan-cache"))
    compile <- system.time(Tevrane:::lba_stan_model(quiet = TRUE))[["elapsed"]]
    options(old)
  }
  wall <- system.time(fit <- suppressWarnings(sample_lba(model, data, sampler = sampler, chains = 2, seed = 1)))
  table <- suppressWarnings(summary(fit))
  worst <- min(table$group[, "ESS bulk"])
  divergent <- if (sampler == "nuts") sum(fit$nuts[, "divergent"]) else NA
  cat(sprintf("\n== %s: wall %.1f s (compile %.1f s), worst bulk ESS %.0f (%s), %.3f per s (%.3f with the compile); max R-hat %.3f; divergent %s\n",
              sampler, wall[["elapsed"]], compile, worst, names(which.min(table$group[, "ESS bulk"])),
              worst / wall[["elapsed"]], worst / (wall[["elapsed"]] + compile), max(table$group[, "R-hat"]),
              format(divergent)))
  print(table)
  if (sampler == "nuts") print(fit$nuts)
  data.frame(sampler = sampler, wall = wall[["elapsed"]], compile = compile, ess = worst,
             rhat = max(table$group[, "R-hat"]), divergent = divergent)
}

# EMC2 runs in a process of its own (bench/emc2_forstmann.R), with its
# library first on the path.
measure_emc2 <- function() {
  out <- system2(file.path(R.home("bin"), "Rscript"), c(file.path("bench", "emc2_forstmann.R"), emc2_lib),
                 stdout = TRUE, stderr = TRUE)
  cat(out, sep = "\n")
  numbers <- as.numeric(strsplit(grep("^emc2 ", out, value = TRUE), " ")[[1]][-1])
  data.frame(sampler = "emc2", wall = numbers[[1]], compile = 0, ess = numbers[[2]], rhat = numbers[[3]],
             divergent = NA)
}

samplers <- if (which_sampler == "all") c("nuts", "pmwg", "emc2") else strsplit(which_sampler, ",")[[1]]
rows <- do.call(rbind, lapply(samplers, function(s) if (s == "emc2") measure_emc2() else measure(s)))
rows$per_second <- rows$ess / rows$wall
rows$per_second_compiled <- rows$ess / (rows$wall + rows$compile)
if ("emc2" %in% rows$sampler) rows$ratio_to_emc2 <- rows$per_second / rows$per_second[rows$sampler == "emc2"]
print(rows, digits = 3)
