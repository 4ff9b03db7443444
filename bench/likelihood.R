# Speed of log_likelihood and of one fit.
#
#   Rscript bench/likelihood.R            (Tevrane and rtdists installed)
#
# 1. log_likelihood on 1e4 and 1e5 trials of a design with 4 cells (two
#    conditions times two responses; M on the drift, R on the threshold),
#    against the same log-likelihood computed with rtdists::n1PDF, one call
#    per cell with that cell's responding accumulator first, then
#    sum(log(pmax(density, 1e-10))). With st0 = 0 both evaluate the closed
#    form; with st0 > 0 both integrate the non-decision time out (rtdists by
#    integrate() per trial, so its side runs on a subsample of 1000 trials
#    and is scaled up: the work is the same for every trial).
#    log_likelihood is timed as the user calls it: data frame in, number out,
#    including the matching of conditions and responses to cells.
# 2. One full fit_lba (nlminb and the Hessian for the standard errors) on the
#    data set of the parameter-recovery test: 5,000 trials per condition of a
#    2 x 2 design (stimulus s1, s2 by response r1, r2), st0 = 0 fixed.
# 3. The same design with 6,000 trials per condition drawn from the standard
#    model with st0 = 0.3 (simulate(model)): the fit with st0 free against
#    the fit with st0 fixed at 0, both from fit_lba's default start. Goal: the
#    st0-free fit within 10 times the processor time of the other.
# 4. fit_lba(by = "id") over the 17 participants of rtdists' speed_acc data
#    set (lexical decision, speed and accuracy instructions; all uncensored
#    trials), sequentially against plan(multisession, workers = 2) with the
#    workers started beforehand: elapsed time, since the work runs in other
#    processes. The ratio can only approach 2 on a machine whose two cores
#    are otherwise idle.
#
# Figures are processor time (user + system) of this R process, the median
# of several repetitions, each repetition long enough (at least 0.2 s) to
# rise above the clock's resolution. Processor time, not wall-clock time:
# on a machine busy with other work the wall clock also counts the time
# this process waits for a processor; both sides run on one thread.

suppressPackageStartupMessages(library(Tevrane))
stopifnot(requireNamespace("rtdists", quietly = TRUE))
options(width = 200)
source(file.path("bench", "helpers.R"))

# --- 1. log_likelihood against rtdists::n1PDF per cell ----------------------

model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, st0 = 0, t0 = 0.2)

# The parameter matrix of a cell as rtdists takes it: node 1 first.
cell_arguments <- function(p, condition, response) {
  drift <- if (condition == "s1") c(p[["mean_v.true"]], p[["mean_v.false"]]) else c(p[["mean_v.false"]], p[["mean_v.true"]])
  b <- p[["A"]] + c(p[["B.r1"]], p[["B.r2"]])
  order <- if (response == 0) 1:2 else 2:1
  # rtdists reads A, b, t0 and st0 per trial; per-accumulator values go in lists.
  list(A = p[["A"]], b = as.list(b[order]), t0 = p[["t0"]], st0 = p[["st0"]], mean_v = drift[order], sd_v = c(1, 1))
}

rtdists_log_likelihood <- function(p, data) {
  total <- 0
  for (condition in c("s1", "s2")) for (response in 0:1) {
    rt <- data$RT[data$Condition == condition & data$R == response]
    a <- cell_arguments(p, condition, response)
    d <- rtdists::n1PDF(rt, A = a$A, b = a$b, t0 = a$t0, st0 = a$st0, mean_v = a$mean_v, sd_v = a$sd_v,
                        silent = TRUE)
    total <- total + sum(log(pmax(d, 1e-10)))
  }
  total
}

rows <- list()
for (st0 in c(0, 0.2)) {
  p <- truth
  p[["st0"]] <- st0
  for (n in c(1e4, 1e5)) {
    set.seed(2024)
    data <- simulate_lba_trials(model, p, n, FALSE, FALSE)
    tevrane <- cpu_seconds(log_likelihood(model, p, data))
    if (st0 == 0) {
      reference <- cpu_seconds(rtdists_log_likelihood(p, data))
      difference <- log_likelihood(model, p, data) - rtdists_log_likelihood(p, data)
    } else {
      # rtdists integrates trial by trial: time a subsample, scale to n.
      sub <- data[seq(1, nrow(data), length.out = 1000), ]
      reference <- cpu_seconds(rtdists_log_likelihood(p, sub), repetitions = 3, min_time = 0) * n / nrow(sub)
      difference <- log_likelihood(model, p, sub) - rtdists_log_likelihood(p, sub)
    }
    rows[[length(rows) + 1]] <- data.frame(
      st0 = st0, trials = n,
      tevrane_ms = 1e3 * tevrane, rtdists_ms = 1e3 * reference, ratio = reference / tevrane,
      tevrane_us_per_trial = 1e6 * tevrane / n, loglik_difference = difference)
  }
}
cat("log_likelihood vs rtdists::n1PDF per cell (4 cells)\n")
print(do.call(rbind, rows), digits = 4, row.names = FALSE)

# --- 2. one fit on the recovery data set ------------------------------------

recovery_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
recovery_truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(7)
recovery_data <- simulate_lba_trials(recovery_model, recovery_truth, 2 * 5000, FALSE, FALSE)
start <- c(A = 0.3, B.r1 = 1, B.r2 = 1, mean_v.true = 1.5, mean_v.false = 0.5, t0 = 0.1)
fit_time <- system.time(fit <- fit_lba(recovery_model, recovery_data, start))
one_ll <- cpu_seconds(log_likelihood(recovery_model, recovery_truth, recovery_data))
cat(sprintf(paste0("\nfit_lba on %d trials (%d free parameters): %.2f s processor time (%.2f s elapsed), ",
                   "%d nlminb iterations, %d objective evaluations; one log_likelihood call %.1f ms\n"),
            nrow(recovery_data), length(start), fit_time[["user.self"]] + fit_time[["sys.self"]],
            fit_time[["elapsed"]], fit$convergence$iterations, fit$convergence$evaluations[["function"]],
            1e3 * one_ll))
print(fit)

# --- 3. st0 free against st0 fixed at 0 -------------------------------------

free_st0_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1", st0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
fixed_st0_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
st0_data <- simulate(free_st0_model, 6000, seed = 11,
                     parameters = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
                                    st0 = 0.3, t0 = 0.2))
processor <- function(t) t[["user.self"]] + t[["sys.self"]]
fixed_time <- system.time(fixed_fit <- fit_lba(fixed_st0_model, st0_data))
free_time <- system.time(free_fit <- fit_lba(free_st0_model, st0_data))
cat(sprintf(paste0("\nfit_lba on %d trials from the standard model with st0 = 0.3: st0 free %.2f s (%d evaluations), ",
                   "st0 fixed at 0 %.2f s (%d evaluations); ratio %.1f (goal <= 10)\n"),
            nrow(st0_data), processor(free_time), free_fit$convergence$evaluations[["function"]],
            processor(fixed_time), fixed_fit$convergence$evaluations[["function"]],
            processor(free_time) / processor(fixed_time)))
print(rbind(st0_free = round(coef(free_fit), 3)))
cat(free_fit$convergence$message, "\n")

# --- 4. by = over 17 participants -------------------------------------------

if (requireNamespace("future.apply", quietly = TRUE) && requireNamespace("progressr", quietly = TRUE)) {
  data("speed_acc", package = "rtdists", envir = environment())
  speed_acc <- droplevels(speed_acc[!speed_acc$censor & speed_acc$response != "error", ])
  trials <- data.frame(id = speed_acc$id, E = as.character(speed_acc$condition),
                       W = ifelse(speed_acc$stim_cat == "word", "word", "nonword"),
                       R = as.character(speed_acc$response), RT = speed_acc$rt)
  by_model <- build_model(
    factors = list(W = c("word", "nonword"), E = c("speed", "accuracy")), responses = c("word", "nonword"),
    parameter_map = list(A = "1", B = "E", mean_v = "M", t0 = "1"),
    match_map = list(M = list(word = "word", nonword = "nonword")), constants = c(sd_v = 1, st0 = 0))
  sequential_time <- system.time(sequential_fits <- fit_lba(by_model, trials, by = "id"))
  future::plan(future::multisession, workers = 2)
  # The workers start and load Tevrane before the clock runs.
  invisible(future.apply::future_lapply(1:2, function(i) requireNamespace("Tevrane"), future.seed = TRUE))
  parallel_time <- system.time(parallel_fits <- fit_lba(by_model, trials, by = "id"))
  future::plan(future::sequential)
  stopifnot(identical(coef(sequential_fits), coef(parallel_fits)))
  cat(sprintf(paste0("\nfit_lba(by = \"id\") over %d participants (%d trials): sequential %.1f s elapsed, ",
                     "plan(multisession, workers = 2) %.1f s elapsed; ratio %.2f\n"),
              length(sequential_fits), nrow(trials), sequential_time[["elapsed"]], parallel_time[["elapsed"]],
              sequential_time[["elapsed"]] / parallel_time[["elapsed"]]))
}
