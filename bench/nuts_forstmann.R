# Worst group-mean bulk ESS per wall second on the Forstmann data (pmwg's
# copy; condition 1 accuracy, 3 speed emphasis) with EMC2's model of them:
# drift by match, sd_v free for the matching accumulator (sd_v.false = 1),
# B by emphasis, A and t0 shared, st0 = 0. Two chains as futures on two
# workers, each sampler with its defaults.
# Usage: taskset -c 0-1 Rscript bench/nuts_forstmann.R [all|nuts|pmwg|emc2|nuts,pmwg...] [LIB] [EMC2_LIB]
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
which_sampler <- if (length(args) >= 1) args[[1]] else "all"
lib <- if (length(args) >= 2 && nzchar(args[[2]])) args[[2]] else NULL
emc2_lib <- if (length(args) >= 3) args[[3]] else ""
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
