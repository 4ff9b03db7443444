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

# Fitting a design: two stimuli (s1, s2) by two responses, the drift rate by
# whether the accumulator matches the stimulus (M), the threshold distance by
# response (R). Simulate trials, fit them back by maximum likelihood from the
# default start, and draw the fit: per condition, the observed response times
# of each response as defective densities with the model's prediction over
# them. The picture goes to man/figures/fit.png (shown in the README).
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(2)
design_trials <- simulate_lba_trials(model, truth, 2 * 2500)
fit <- fit_lba(model, design_trials)
cat("\nFit of the 2 x 2 design to", nrow(design_trials), "simulated trials:\n")
print(cbind(truth, estimate = coef(fit), se = sqrt(diag(vcov(fit)))), digits = 3)
cat(sprintf("log-likelihood %.2f (truth %.2f), AIC %.2f, BIC %.2f\n", logLik(fit),
            log_likelihood(model, truth, design_trials), AIC(fit), BIC(fit)))
figure <- file.path("man", "figures", "fit.png")
dir.create(dirname(figure), showWarnings = FALSE, recursive = TRUE)
png(figure, width = 900, height = 420, res = 110)
plot(fit)
invisible(dev.off())
cat("Picture of the fit written to", figure, "\n")
