# Fits with and without the exact gradient, on one thread.
#
#   Rscript bench/fit_gradient.R LABEL     (LABEL names the package on R_LIBS, e.g. before or after;
#                                          a row per measure is appended to bench/fit_gradient.csv)
#
# 1. The recovery fit of tests/testthat/test-fit.R (2 x 2 design, 10,000
#    trials, 6 free parameters, st0 = 0) from its start, one search: the
#    likelihood evaluations nlminb asked for (values, and gradients, which
#    without the exact gradient cost 6 values each) and the median time of 5
#    fits, standard errors included; and the median time of 5 fits from
#    fit_lba's default start, one search.
# 2. The same design drawn with st0 = 0.3 (6,000 trials per condition): the
#    fit with st0 free against the fit with st0 = 0, one search each from
#    fit_lba's default start.
# 3. The value alone against value and gradient, 1e4 trials (the fastest of
#    50 calls: the machine is shared, and its load moves the median).
# 4. Published data, in CPU seconds (which the machine's load moves less than
#    elapsed ones): the 17 participants of rtdists::speed_acc with five
#    searches each, and how many ended more than 0.01 below their 50-start
#    optimum (bench/speed_acc_optima.csv); the two default fits of rr98's
#    participant jf, and how many converged.
library(Tevrane)
label <- commandArgs(trailingOnly = TRUE)[1]
lba_threads(1)
source("bench/helpers.R")
truth <- recovery_truth
start <- c(A = 0.3, B.r1 = 1, B.r2 = 1, mean_v.true = 1.5, mean_v.false = 0.5, t0 = 0.1)
set.seed(7)
data <- simulate_lba_trials(recovery_model(), truth, 10000, FALSE, FALSE)
model <- recovery_model()
times <- default_times <- numeric(5)
for (i in 1:5) {
  times[i] <- system.time(fit <- fit_lba(model, data, start, starts = 1))[["elapsed"]]
  default_times[i] <- system.time(default_fit <- fit_lba(model, data, starts = 1))[["elapsed"]]
}
evaluations <- fit$convergence$evaluations
rows <- data.frame(label = label, measure = c("recovery fit seconds (median of 5)", "recovery fit nlminb values",
                                             "recovery fit nlminb gradients", "recovery fit log-likelihood",
                                             "recovery fit from the default start seconds (median of 5)",
                                             "recovery fit from the default start log-likelihood"),
                   value = c(median(times), evaluations[["function"]], evaluations[["gradient"]], fit$loglik,
                             median(default_times), default_fit$loglik))

free_model <- recovery_model(c(sd_v = 1))
set.seed(3)
st0_data <- simulate(free_model, nsim = 6000, parameters = c(truth[1:5], st0 = 0.3, t0 = 0.2))
st0_free <- system.time(fit_free <- fit_lba(free_model, st0_data, starts = 1))[["elapsed"]]
st0_zero <- system.time(fit_zero <- fit_lba(model, st0_data, starts = 1))[["elapsed"]]
rows <- rbind(rows, data.frame(label = label, measure = c("st0 free fit seconds", "st0 = 0 fit seconds",
                                                          "st0 free / st0 = 0"),
                               value = c(st0_free, st0_zero, st0_free / st0_zero)))

prepared <- prepare_trials(model, data[1:10000, ])
p <- unname(truth)
value_only <- bench::mark(log_likelihood(model, p, prepared), iterations = 50)$min
if ("gradient" %in% names(formals(log_likelihood))) {
  with_gradient <- bench::mark(log_likelihood(model, p, prepared, gradient = TRUE), iterations = 50)$min
  rows <- rbind(rows, data.frame(label = label, measure = c("1e4 trials value ms", "1e4 trials value+gradient ms",
                                                            "gradient cost ratio"),
                                 value = c(1e3 * as.numeric(value_only), 1e3 * as.numeric(with_gradient),
                                           as.numeric(with_gradient) / as.numeric(value_only))))
}
source("tests/testthat/helper-speed-acc.R")
source("tests/testthat/helper-rr98.R")
cpu <- function(expr) system.time(expr)[["user.self"]]
speed_acc <- speed_acc_trials(as.character(1:17))
speed_acc_model_e <- speed_acc_model(B = "E", mean_v = "M")
loglik <- numeric(17)
speed_acc_cpu <- 0
for (id in 1:17) speed_acc_cpu <- speed_acc_cpu + cpu(loglik[id] <- suppressWarnings(
  fit_lba(speed_acc_model_e, speed_acc[speed_acc$subject == id, ], starts = 5))$loglik)
optima <- read.csv("bench/speed_acc_optima.csv")$best_of_50[1:17]
rr98_cpu <- 0
converged <- 0
for (instruction in c("speed", "accuracy")) rr98_cpu <- rr98_cpu + cpu(converged <- converged +
  (suppressWarnings(fit_lba(rr98_model(), rr98_trials("jf", instruction)))$convergence$code == 0))
rows <- rbind(rows, data.frame(label = label, measure = c("speed_acc 17 fits of 5 starts cpu seconds",
                                                          "speed_acc fits below their optimum",
                                                          "rr98 jf default fits cpu seconds",
                                                          "rr98 jf default fits converged"),
                               value = c(speed_acc_cpu, sum(optima - loglik > 0.01), rr98_cpu, converged)))
print(rows)
out <- "bench/fit_gradient.csv"
write.table(rows, out, sep = ",", row.names = FALSE, col.names = !file.exists(out), append = file.exists(out))
