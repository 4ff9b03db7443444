# Do the default fits find the optimum? The 17 participants of
# rtdists::speed_acc (B by instruction, drift by match, sd_v = 1, st0 = 0),
# and the two instructions of participant jf of rtdists::rr98 (a drift per
# strength bin, summing to one over the two responses), each fitted with
# default arguments and by a 50-start search; the best optima, the default
# fits' log-likelihoods, convergence and times go to
# bench/speed_acc_optima.csv.
#
#   Rscript bench/speed_acc_optima.R            (this package: default fit and 50 starts)
#   Rscript bench/speed_acc_optima.R before     (the package on R_LIBS as it was: starts = 5,
#                                                times and optima to bench/speed_acc_before.csv)
#
# One run of 50 starts for 17 participants takes minutes: run it once, on
# one thread.
library(Tevrane)
source("tests/testthat/helper-speed-acc.R")
source("tests/testthat/helper-rr98.R")
before <- identical(commandArgs(trailingOnly = TRUE), "before")
lba_threads(1)
data <- speed_acc_trials(as.character(1:17))
model <- speed_acc_model(B = "E", mean_v = "M")
sets <- c(split(data, data$subject), list("rr98 jf speed" = rr98_trials("jf", "speed"),
                                          "rr98 jf accuracy" = rr98_trials("jf", "accuracy")))
rows <- list()
for (id in names(sets)) {
  one <- sets[[id]]
  if (startsWith(id, "rr98")) model <- rr98_model()
  set.seed(1)
  if (before) {
    time <- system.time(fit <- suppressWarnings(fit_lba(model, one, starts = 5)))[["elapsed"]]
    rows[[id]] <- data.frame(id = id, loglik_starts_5 = fit$loglik, converged = fit$convergence$code == 0,
                             seconds = time)
  } else {
    time <- system.time(fit <- suppressWarnings(fit_lba(model, one)))[["elapsed"]]
    best <- suppressWarnings(fit_lba(model, one, starts = 50))
    rows[[id]] <- data.frame(id = id, loglik_default = fit$loglik, converged = fit$convergence$code == 0,
                             reached = sum(max(fit$starts$loglik) - fit$starts$loglik <= 0.01),
                             seconds_default = time, best_of_50 = max(best$starts$loglik),
                             behind_best = max(best$starts$loglik) - fit$loglik)
  }
  print(rows[[id]])
}
table <- do.call(rbind, rows)
write.csv(table, if (before) "bench/speed_acc_before.csv" else "bench/speed_acc_optima.csv", row.names = FALSE)
print(table)
