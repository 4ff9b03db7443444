# What fit_lba's R front end costs around the compiled likelihood, on the 2 x 2
# recovery design with st0 = 0 (exact gradient), one thread:
# - one call of the searches' objective and gradient, and one value call,
#   on 4 trials (so that the compiled work is small);
# - whole fits of 200 trials (five starts, and one) and of 10,000 (one start).
#
#   Rscript bench/fit_front_end.R
library(Tevrane)
source("bench/helpers.R")
ns <- asNamespace("Tevrane")
lba_threads(1)
model <- recovery_model()
truth <- recovery_truth
set.seed(7)
tiny <- prepare_trials(model, simulate_lba_trials(model, truth, 4, FALSE, FALSE))
small <- simulate_lba_trials(model, truth, 200, FALSE, FALSE)
big <- simulate_lba_trials(model, truth, 10000, FALSE, FALSE)
p <- unname(truth)
search <- ns$search_functions(model, tiny, 1e-10)
i <- 0
# A new point each time: the search functions keep the last one.
search_call <- function() {
  i <<- i + 1
  search$objective(p + i * 1e-9)
}
calls <- bench::mark(search_call(), ns$trials_log_likelihood(model, cbind(p), tiny, 1e-10),
                     iterations = 5000, check = FALSE)
print(setNames(round(as.numeric(calls$median) * 1e6, 1),
               c("search value+gradient call us", "value call us")))
fits <- bench::mark(fit_lba(model, small), fit_lba(model, small, starts = 1), fit_lba(model, big, starts = 1),
                    iterations = 15, check = FALSE)
print(setNames(round(as.numeric(fits$median) * 1e3, 1),
               c("200 trials 5 starts ms", "200 trials 1 start ms", "10,000 trials 1 start ms")))
