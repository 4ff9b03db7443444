# Fits with contaminant and censoring terms, before and after they had the
# exact gradient, on one thread.
#
#   Rscript bench/fit_data_terms.R LABEL     (LABEL names the package on R_LIBS, e.g. before or after;
#                                            a row per measure is appended to bench/fit_data_terms.csv)
#
# rtdists::speed_acc participant 13, every trial: those the data set marks
# censored recorded as censored (-Inf below 0.18 s, Inf above 3 s, NA
# response where the key pressed was neither), guesses with probability pc
# over the data's range; B by instruction and response, drift by stimulus
# and match, sd_v = 1, st0 = 0. One search from the default start (the
# median time of 3 fits), and the default fit (its number of searches).
# Then the cost of the gradient: value and gradient against the value alone
# (the fastest of 30 calls), on these trials.
library(Tevrane)
label <- commandArgs(trailingOnly = TRUE)[1]
lba_threads(1)
data("speed_acc", package = "rtdists")
model <- build_model(
  factors = list(S = c("word", "nonword"), E = c("speed", "accuracy")), responses = c("word", "nonword"),
  parameter_map = list(A = "1", B = c("E", "R"), mean_v = c("S", "M"), sd_v = "1", st0 = "1", t0 = "1",
                       pc = "1"),
  match_map = list(M = list(word = "word", nonword = "nonword")),
  constants = c(sd_v = 1, st0 = 0), censor = c(0.18, 3))
all_13 <- speed_acc[speed_acc$id == "13", ]
data <- data.frame(S = all_13$stim_cat, E = all_13$condition,
                   R = ifelse(all_13$response == "error", NA, as.character(all_13$response)),
                   RT = ifelse(!all_13$censor, all_13$rt, ifelse(all_13$rt < 0.18, -Inf, Inf)))
times <- numeric(3)
for (i in 1:3) times[i] <- system.time(fit <- fit_lba(model, data, starts = 1))[["elapsed"]]
default_time <- system.time(default <- fit_lba(model, data))[["elapsed"]]
rows <- data.frame(label = label,
                   measure = c("one search seconds (median of 3)", "one search log-likelihood",
                               "one search nlminb values", "one search nlminb gradients",
                               "default fit seconds", "default fit searches", "default fit log-likelihood",
                               paste("default fit", names(coef(default)))),
                   value = c(median(times), fit$loglik, fit$convergence$evaluations, default_time,
                             length(default$starts$loglik), default$loglik, coef(default)))

trials <- prepare_trials(model, data)
p <- coef(default)
fastest <- function(f) min(vapply(1:30, function(i) system.time(f())[["elapsed"]], 0))
repeated <- function(f) function() for (i in 1:20) f()
value_only <- fastest(repeated(function() log_likelihood(model, p, trials)))
with_gradient <- if (label == "before") NA else
  fastest(repeated(function() log_likelihood(model, p, trials, gradient = TRUE)))
rows <- rbind(rows, data.frame(label = label, measure = c("value seconds per call", "value and gradient seconds per call"),
                               value = c(value_only, with_gradient) / 20))
print(rows)
out <- "bench/fit_data_terms.csv"
write.table(rows, out, sep = ",", row.names = FALSE, col.names = !file.exists(out), append = file.exists(out))
