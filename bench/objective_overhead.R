# What a call of lba_objective's function costs outside the compiled
# likelihood, against log_likelihood on prepared trials: the same compiled
# call made directly (.Call with every argument bound) is the baseline, on
# a data set of 4 trials so that the compiled work is small. One thread.
#
#   Rscript bench/objective_overhead.R
library(Tevrane)
source("bench/helpers.R")
lba_threads(1)
model <- recovery_model()
truth <- recovery_truth
set.seed(7)
prepared <- prepare_trials(model, simulate_lba_trials(model, truth, 4, FALSE, FALSE))
p <- unname(truth)
objective <- lba_objective(model, prepared)
d <- prepared$distinct
kept <- prepared$compiled_model
direct <- function() .Call(Tevrane:::`_Tevrane_log_likelihood`, model, p, d$cell_start, d$rt, d$weight, 1e-10,
                           kept, NULL, FALSE, FALSE)
stopifnot(objective(p) == direct(), objective(p) == log_likelihood(model, p, prepared))
marks <- bench::mark(direct = direct(), lba_objective = objective(p),
                     log_likelihood = log_likelihood(model, p, prepared), iterations = 20000, check = FALSE)
medians <- setNames(as.numeric(marks$median) * 1e6, c("direct .Call", "lba_objective", "log_likelihood"))
print(round(medians, 2))
cat(sprintf("outside the compiled code: lba_objective %.2f us, log_likelihood %.2f us per call\n",
            medians[2] - medians[1], medians[3] - medians[1]))
