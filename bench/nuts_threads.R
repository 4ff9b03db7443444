# The NUTS program's likelihood of all participants at once, on 1 to 10
# threads: the Forstmann data (pmwg's copy) with EMC2's model of them, all
# 19 participants at one parameter vector, through the C interface that the
# Stan program calls (bench::mark medians).
#
#   taskset -c 2-9 Rscript bench/nuts_threads.R [LIB]
#
# Measured 2027-01-03 (Debian 12, R 4.2.2; cores 2-9 of 11, the others busy
# with one two-core sampler run): 2.1-2.3 ms on one thread, 1.3 ms on two,
# 0.54-0.55 ms on five, 0.41 ms on ten (more threads than the eight cores).
# sample_lba(sampler = "nuts") with its defaults, two chains on eight cores
# (four threads each,
# bench/nuts_forstmann.R nuts under taskset -c 2-9): 534.5 s wall, worst
# group-mean bulk ESS 527 (B.speed), 0.986 per second (0.907 with the
# compile), R-hat at most 1.004, one divergent transition (chain 2); on two
# cores (one thread each) the same draws in 1728 s, 0.305 per second.
args <- commandArgs(TRUE)
if (length(args) >= 1) .libPaths(c(args[[1]], .libPaths()))
library(Tevrane)
source(file.path("bench", "helpers.R"))
case <- forstmann_emc2()
data <- case$data
model <- case$model
# As in a chain: the loops inside a participant on one thread.
lba_threads(1)
handles <- lapply(split(data, data$subject), function(d) Tevrane:::nuts_participant(model, prepare_trials(model, d), 1e-10))
# Near the posterior means.
theta <- matrix(c(A = 0.17, B.accuracy = 0.5, B.neutral = 0.47, B.speed = 0.34, mean_v.true = 1.6,
                  mean_v.false = 0, sd_v.true = 0.44, t0 = 0.12), 8, length(handles))
counts <- c(1L, 2L, 5L, 10L)
calls <- lapply(counts, function(n) bquote(Tevrane:::.participants_log_likelihood(handles, theta, .(n))))
names(calls) <- paste(counts, "threads")
print(do.call(bench::mark, c(calls, list(min_time = 2, check = TRUE)))[, c("expression", "min", "median")])
