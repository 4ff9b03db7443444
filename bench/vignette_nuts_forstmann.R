# The NUTS fits of the Forstmann data that vignettes/hierarchical.Rmd shows:
# EMC2's model of them (drift by match, sd_v free for the matching
# accumulator with sd_v.false = 1, A and t0 shared, st0 = 0) with the
# threshold by emphasis (B ~ E) and shared (B ~ 1), sampled by
# sample_lba(sampler = "nuts"), 2 chains on 2 workers, seed 1, with the
# sampler's defaults (participants non-centred, adapt_delta 0.95, warm-up
# 1000, sampling 1000): fit OUT B_E and fit OUT B_1.
# The kept fits were made 2027-01-03: B_E under taskset -c 0-1 (4323 s, the
# cores shared for much of it with another run's chains; see
# bench/nuts_forstmann.R), B_1 under taskset -c 2-9 (four threads a chain,
# 860 s); the thread count does not change the draws.
#
#   Rscript bench/vignette_nuts_forstmann.R fit OUT [B_E,B_1 [WARMUP SAMPLE]]   (the fits, whole, in OUT)
#   Rscript bench/vignette_nuts_forstmann.R keep OUT   (inst/extdata/forstmann-nuts.rds from them)
#
# keep: the summary of the B ~ E fit over all its draws, PSIS-LOO of both
# fits with what print and loo_compare read (estimates, each trial's
# elpd_loo and its Monte Carlo error, Pareto k and effective sizes, to a few
# digits), and the B ~ E fit thinned to every 8th iteration for the
# posterior predictive plot.
args <- commandArgs(TRUE)
stage <- args[[1]]
out <- args[[2]]
suppressPackageStartupMessages(library(Tevrane))

f <- pmwg::forstmann
emphasis <- c("accuracy", "neutral", "speed")
data <- data.frame(subject = f$subject, E = factor(emphasis[f$condition], emphasis),
                   S = factor(c("left", "right")[f$stim], c("left", "right")),
                   R = factor(c("left", "right")[f$resp], c("left", "right")), RT = f$rt)
emc2_model <- function(B) build_model(
  factors = list(S = c("left", "right"), E = emphasis), responses = c("left", "right"),
  parameter_map = list(A = "1", B = B, mean_v = "M", sd_v = "M", st0 = "1", t0 = "1"),
  match_map = list(M = list(left = "left", right = "right")), constants = c(sd_v.false = 1, st0 = 0))
models <- list(B_E = emc2_model("E"), B_1 = emc2_model("1"))
fit_file <- function(name) file.path(out, paste0("forstmann-nuts-", name, ".rds"))

if (stage == "fit") {
  future::plan(future::multisession, workers = 2)
  fitted <- if (length(args) >= 3) strsplit(args[[3]], ",")[[1]] else names(models)
  for (name in fitted) {
    # Warm-up and sampling iterations when given (burn-in 1 of the warm-up),
    # else the sampler's defaults.
    iterations <- if (length(args) >= 5) c(burn = 1, adapt = as.numeric(args[[4]]) - 1, sample = as.numeric(args[[5]]))
    run <- function() if (is.null(iterations))
      sample_lba(models[[name]], data, sampler = "nuts", chains = 2, seed = 1)
      else sample_lba(models[[name]], data, sampler = "nuts", chains = 2, seed = 1, iterations = iterations)
    wall <- system.time(fit <- run())[["elapsed"]]
    fit$wall_total <- wall
    saveRDS(fit, fit_file(name))
    cat(sprintf("%s: %.0f s\n", name, wall))
  }
}

if (stage == "keep") {
  source("bench/thin_samples.R")
  fits <- lapply(setNames(nm = names(models)), function(name) readRDS(fit_file(name)))
  loos <- lapply(fits, function(fit) {
    l <- loo::loo(fit, cores = 2)
    l$psis_object <- NULL
    l$pointwise <- signif(l$pointwise[, c("elpd_loo", "mcse_elpd_loo"), drop = FALSE], 5)
    l$diagnostics <- lapply(l$diagnostics, signif, 3)
    l
  })
  names(loos) <- c("B ~ E", "B ~ 1")
  fit <- fits$B_E
  # The call as the vignette shows it.
  fit$call <- quote(sample_lba(model, data, sampler = "nuts", chains = 2, seed = 1))
  kept <- list(summary = suppressWarnings(summary(fit)), loo = loos,
               wall = vapply(fits, `[[`, 0, "wall_total"), samples = thin_samples(fit))
  kept$samples$wall_total <- NULL
  saveRDS(kept, "inst/extdata/forstmann-nuts.rds", compress = "xz")
  cat(sprintf("saved %.0f kB; wall time of the fits (s): %s\n", file.size("inst/extdata/forstmann-nuts.rds") / 1024,
              paste(names(kept$wall), round(kept$wall), collapse = ", ")))
  print(kept$summary)
  print(loos)
  print(loo::loo_compare(loos))
}
