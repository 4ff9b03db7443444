# The rank histograms of bench/sbc_nuts.R's run: one panel per group mean,
# the ranks (0..L) in bins of equal width, with the band that 99% of a
# uniform histogram's bins fall in; a chi-square test of uniformity per
# group mean on those bins, and the replications whose diagnostics were
# outside the usual limits.
# Usage: Rscript bench/sbc_nuts_ranks.R [IN.csv] [OUT.png] [BINS]
args <- commandArgs(TRUE)
in_file <- if (length(args) >= 1) args[[1]] else "bench/sbc_nuts.csv"
out_png <- if (length(args) >= 2) args[[2]] else "bench/sbc_nuts_ranks.png"
bins <- if (length(args) >= 3) as.integer(args[[3]]) else 20L
L <- 99

runs <- utils::read.csv(in_file, stringsAsFactors = FALSE)
errors <- !is.na(runs$error) & nzchar(runs$error)
cat(sprintf("%d replications, %d errors\n", nrow(runs), sum(errors)))
if (any(errors)) print(runs[errors, c("replication", "error")])
runs <- runs[!errors, ]
free <- sub("^rank\\.", "", grep("^rank\\.", names(runs), value = TRUE))
stopifnot((L + 1) %% bins == 0)

# A chain that never moved has no R-hat or ESS: it counts as unconverged.
rhat <- as.matrix(runs[paste0("rhat.", free)])
rhat[is.na(rhat)] <- Inf
ess <- as.matrix(runs[paste0("ess.", free)])
ess[is.na(ess)] <- 0
runs$max_rhat_tau[is.na(runs$max_rhat_tau)] <- Inf
cat(sprintf(paste0("divergent transitions in %d of %d replications (%d in all; median %g, max %d); ",
                   "transitions at maximum tree depth in %d; group-mean R-hat > 1.01 in %d ",
                   "(group-SD R-hat > 1.01 in %d); group-mean bulk ESS < %d in %d\n"),
            sum(runs$divergent > 0), nrow(runs), sum(runs$divergent), stats::median(runs$divergent),
            max(runs$divergent), sum(runs$max_treedepth > 0), sum(apply(rhat, 1, max) > 1.01),
            sum(runs$max_rhat_tau > 1.01), L, sum(apply(ess, 1, min) < L)))
cat(sprintf("seconds per replication: median %.1f, range %.1f-%.1f; E-BFMI below 0.3 in %d\n",
            stats::median(runs$seconds), min(runs$seconds), max(runs$seconds), sum(runs$ebfmi < 0.3)))

counts <- sapply(free, function(p) tabulate(runs[[paste0("rank.", p)]] %/% ((L + 1) / bins) + 1, bins))
tests <- t(sapply(free, function(p) {
  test <- suppressWarnings(stats::chisq.test(counts[, p]))
  c(statistic = unname(test$statistic), df = unname(test$parameter), p.value = test$p.value)
}))
cat(sprintf("\nchi-square test of uniform ranks, %d bins of %d ranks (%d replications, %.1f expected per bin):\n",
            bins, (L + 1) / bins, nrow(runs), nrow(runs) / bins))
print(round(tests, 4))

# Where the ranks sit: the share in the outer fifths (a smile, 0.4 if
# uniform) and the mean rank (L / 2 if unbiased).
shape <- t(sapply(free, function(p) {
  r <- runs[[paste0("rank.", p)]]
  c(mean_rank = mean(r), outer_fifths = mean(r < 20 | r >= 80), lowest_tenth = mean(r < 10), highest_tenth = mean(r >= 90))
}))
print(round(shape, 3))

# The replications whose diagnostics were within the usual limits alone
# (no longer a calibration: selecting on the draws changes what the ranks
# should be, but a sampler whose failures are what bends the histogram is
# uniform here), in bins of 10 ranks.
subset_tests <- function(keep, label) {
  if (sum(keep) < 50) return(invisible())
  cat(sprintf("\n%s (%d replications), chi-square p-values on 10 bins:\n", label, sum(keep)))
  print(round(sapply(free, function(p) suppressWarnings(stats::chisq.test(
    tabulate(runs[[paste0("rank.", p)]][keep] %/% 10 + 1, 10)))$p.value), 4))
}
subset_tests(runs$divergent == 0, "without divergent transitions")
subset_tests(apply(rhat, 1, max) <= 1.01, "with every group-mean R-hat <= 1.01")
subset_tests(apply(rhat, 1, max) <= 1.01 & runs$divergent <= 5, "with every group-mean R-hat <= 1.01 and at most 5 divergent transitions")

band <- stats::qbinom(c(0.005, 0.995), nrow(runs), 1 / bins)
grDevices::png(out_png, width = 1500, height = 900, res = 130)
graphics::par(mfrow = c(2, 3), mar = c(4, 4, 3, 1), oma = c(0, 0, 2, 0))
for (p in free) {
  graphics::plot(NA, xlim = c(0, L + 1), ylim = c(0, max(counts, band[2]) * 1.1), xlab = sprintf("rank (0-%d)", L),
                 ylab = "replications", main = sprintf("%s  (chi-square p = %.3f)", p, tests[p, "p.value"]))
  graphics::rect(0, band[1], L + 1, band[2], col = "grey88", border = NA)
  graphics::abline(h = nrow(runs) / bins, col = "grey50")
  width <- (L + 1) / bins
  graphics::rect((seq_len(bins) - 1) * width, 0, seq_len(bins) * width, counts[, p], col = "steelblue", border = "white")
}
graphics::mtext(sprintf("NUTS rank histograms of the group means, %d replications, L = %d", nrow(runs), L),
                outer = TRUE, line = 0.5, cex = 0.9)
invisible(grDevices::dev.off())
cat("\nwrote", out_png, "\n")
