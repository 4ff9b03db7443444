# A short tour of Tevrane on a two-accumulator model: simulate trials, then
# evaluate the densities of the model at a few response times and compare the
# integrated density with the simulated choice proportion.
# Run it through tools/run.sh, which installs the package first.
suppressPackageStartupMessages(library(Tevrane))

# The model: one column per accumulator, the six parameter rows in this order.
parameters <- matrix(
  c(0.5, 1.0, 2.4, 1.0, 0.0, 0.2,   # accumulator 1 (the faster drift)
    0.5, 1.0, 1.6, 1.0, 0.0, 0.2),  # accumulator 2
  nrow = 6,
  dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), c("acc1", "acc2"))
)
cat("Parameter matrix:\n")
print(parameters)

# Simulated trials: RT in seconds, R the winning accumulator counted from 0.
set.seed(1)
n_trials <- 10000
trials <- rlba_r(parameters, n = n_trials)
cat(sprintf("\nFirst of %d simulated trials:\n", n_trials))
print(head(trials, 5), digits = 4)
cat("\nSimulated choice proportions and mean response times:\n")
print(data.frame(
  accumulator = c("acc1", "acc2"),
  proportion = as.vector(table(factor(trials$R, levels = 0:1))) / n_trials,
  mean_RT = as.vector(tapply(trials$RT, factor(trials$R, levels = 0:1), mean))
), digits = 4)

# Densities of each accumulator winning at given response times.
times <- c(0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 1.5)
densities <- dlba(times, parameters)
cat("\nDefective densities at a few response times:\n")
print(data.frame(
  time = times,
  dlba_acc1 = densities[[1]],
  dlba_acc2 = densities[[2]],
  n1PDF = n1PDF(times, parameters)
), digits = 4)

# The density of accumulator 1 winning integrates to its choice probability.
p1 <- integrate(function(t) n1PDF(t, parameters), lower = 0, upper = 10)$value
cat(sprintf("\nP(accumulator 1 wins): integrated density %.4f, simulated %.4f\n",
            p1, mean(trials$R == 0)))
