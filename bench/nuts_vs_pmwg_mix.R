# pmwg against NUTS on the posterior of bench/nuts_vs_pmwg.R (same data,
# model and prior), with pmwg's participant-centred proposal left out of its
# sampling stage: mix = list(sample = c(0.1, 0, 0.9)), 4 chains of 4000
# sampling iterations, started at the truth. Reads the fits that
# bench/nuts_vs_pmwg.R keeps with NUTS_VS_PMWG_FITS=FILE.
# Usage: taskset -c 0-3 Rscript bench/nuts_vs_pmwg_mix.R FITS [LIB]
#
# Measured 2027-01-02 (pmwg 0.2.7; 4 cores of a machine running other
# work): 373 s; bulk ESS 150-758, R-hat up to 1.015 (A). Against NUTS
# non-centred the group means differ by 0.55-1.97 combined MCSEs (A +1.77,
# B.accuracy -1.90, B.speed -1.97, mean_v.true -0.74, mean_v.false -0.55,
# t0 +1.56), against NUTS centred by 0.91-2.31: within 3 for every group
# mean. With its default sampling mix pmwg missed both NUTS runs by 3.3-6.2,
# and this run misses that one by 1.5-2.6 in the direction of NUTS: the
# participant-centred proposal in sampling is what pulls pmwg's posterior
# in (narrower, lighter tails), not the likelihood or the prior.
args <- commandArgs(TRUE)
fits_file <- args[[1]]
if (length(args) >= 2) .libPaths(c(args[[2]], .libPaths()))
library(Tevrane)
future::plan(future::multisession, workers = 4)

source(file.path("bench", "nuts_vs_pmwg_data.R"))


wall <- system.time(fit <- suppressWarnings(sample_lba(model, data, sampler = "pmwg", chains = 4, seed = 1, start = truth,
  iterations = c(burn = 200, adapt = 500, sample = 4000),
  mix = list(sample = c(0.1, 0, 0.9)))))[["elapsed"]]
cat(sprintf("pmwg without the participant-centred proposal in sampling: %.0f s\n", wall))
print(suppressWarnings(summary(fit)))
fits <- readRDS(fits_file)
fits$pmwg_efficient <- fit
st <- lapply(fits, function(f) as.data.frame(lapply(posterior::summarise_draws(posterior::subset_draws(posterior::as_draws_df(f), variable = free, exact = TRUE), "mean", "mcse_mean", "ess_bulk")[-1], as.numeric)))
for (a in c("pmwg", "pmwg_efficient")) for (b in c("nuts", "nuts_centred", if (a == "pmwg_efficient") "pmwg")) {
  z <- (st[[a]]$mean - st[[b]]$mean) / sqrt(st[[a]]$mcse_mean^2 + st[[b]]$mcse_mean^2)
  cat(a, "vs", b, ":", paste(sprintf("%s %+.2f", free, z), collapse = ", "), "\n")
}
print(do.call(cbind, lapply(st, function(x) round(x$mean, 4))))
