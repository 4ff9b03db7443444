# The drift rate as a function of brightness in Ratcliff and Rouder's (1998)
# brightness discrimination (rtdists::rr98), against the one-drift-per-bin
# LBA of rtdists' reanalysis vignette, for participants jf, kr and nh.
#
#   Rscript bench/rr98_strength.R     (Tevrane and rtdists installed)
#
# As in the reanalysis: outlier trials removed; each participant and
# instruction (speed, accuracy) fitted on its own; responses dark and light;
# the dark accumulator's drift v, the light one's 1 - v; sd_v shared and free;
# A per response; no st0. The reanalysis' threshold b = max(A) + B, shared by
# both accumulators, is not a linear predictor of this package's parameters
# (b = A + B per accumulator); here B is shared, so b differs between the
# accumulators by their difference in A, in every model alike.
#
# The light drift 1 - v is written in the formula interface with two columns
# built from R: light = I(as.numeric(R == "light")), whose coefficient is fixed
# at 1, and sign = I(2 * (R == "dark") - 1), +1 for dark and -1 for light, so
# that mean_v = light + sign * f(strength) gives f for dark and 1 - f for light.
#
# Models (drift of the dark accumulator):
#   bins         one drift per strength bin, cut(strength, c(-0.5, 10.5, 13.5,
#                16.5, 19.5, 32.5)), a parameter_map model (derived light drifts)
#   bins_formula the same as a formula model (sign:bin), to check that both agree
#   linear_p, quadratic_p, cubic_p polynomial in p = (strength + 0.5) / 33
#   linear_logit, quadratic_logit  polynomial in logit(p)
# (p is shifted by half a level so that strength 0 has a finite logit.)
# Compared by AIC and BIC, and the nested pairs (linear within quadratic) by
# the likelihood-ratio test from logLik (chi-squared, 1 df).
#
# Every formula fit is searched twice, from fit_lba's own start and from the
# per-bin fit carried over (its A, B, sd_v, t0, and the drift coefficients by
# least squares of the per-bin drifts over the trials), each with up to 1000
# iterations; the better optimum is kept.
#
# Writes bench/rr98_strength.csv (every fit), bench/rr98_strength_tests.csv
# (the LR tests) and bench/rr98_strength.png.
suppressPackageStartupMessages(library(Tevrane))
lba_threads(1)
data(rr98, package = "rtdists")
rr98 <- rr98[!rr98$outlier, ]
breaks <- c(-0.5, 10.5, 13.5, 16.5, 19.5, 32.5)
bins <- paste0("b", 1:5)
colours <- c(linear_p = "#1b9e77", quadratic_p = "#d95f02", cubic_p = "#1f78b4", linear_logit = "#7570b3",
             quadratic_logit = "#e7298a")

trials_of <- function(id, instruction) {
  d <- rr98[rr98$id == id & rr98$instruction == instruction, ]
  p <- (d$strength + 0.5) / 33
  data.frame(RT = d$rt, R = as.character(d$response), bin = bins[as.integer(cut(d$strength, breaks))],
             p = p, lp = qlogis(p), strength = d$strength)
}

responses <- c("dark", "light")
factors <- list(bin = bins)
light <- 'I(as.numeric(R == "light"))'
sign <- 'I(2 * (R == "dark") - 1)'
fixed <- setNames(c(1, 0), c(paste0("mean_v.", light), "st0"))

bin_model <- build_model(
  factors = factors, responses = responses,
  parameter_map = list(A = "R", B = "1", mean_v = c("bin", "R"), sd_v = "1", st0 = "1", t0 = "1"),
  constants = c(st0 = 0),
  derived = setNames(lapply(bins, function(b) stats::as.formula(paste0("~ 1 - mean_v.", b, ".dark"))),
                     paste0("mean_v.", bins, ".light")))

formula_model <- function(drift) {
  mean_v <- stats::as.formula(paste("mean_v ~ 0 +", light, "+", paste0(sign, c("", paste0(":", drift)),
                                                                        collapse = " + ")))
  build_model(factors = factors, responses = responses,
              formula = list(mean_v, A ~ R, B ~ 1, t0 ~ 1, sd_v ~ 1), covariates = c("p", "lp"),
              constants = fixed)
}
formula_models <- list(
  bins_formula = build_model(factors = factors, responses = responses,
                             formula = list(stats::as.formula(paste("mean_v ~ 0 +", light, "+", sign, ":bin")),
                                            A ~ R, B ~ 1, t0 ~ 1, sd_v ~ 1),
                             covariates = c("p", "lp"), constants = fixed),
  linear_p = formula_model("p"),
  quadratic_p = formula_model(c("p", "I(p^2)")),
  cubic_p = formula_model(c("p", "I(p^2)", "I(p^3)")),
  linear_logit = formula_model("lp"),
  quadratic_logit = formula_model(c("lp", "I(lp^2)")))

# The dark drift of a formula fit at p (its columns sign, sign:p, sign:I(p^2),
# ... evaluated at p and logit p), with its standard error from the fit's
# covariance.
dark_drift <- function(fit, p) {
  b <- coef(fit)
  drift <- names(b)[startsWith(names(b), paste0("mean_v.", sign))]
  lp <- qlogis(p)
  columns <- sapply(drift, function(name) {
    term <- sub("^:", "", sub(paste0("mean_v.", sign), "", name, fixed = TRUE))
    if (term == "") rep(1, length(p)) else eval(parse(text = term), list(p = p, lp = lp))
  })
  columns <- matrix(columns, length(p))
  list(value = drop(columns %*% b[drift]),
       se = sqrt(pmax(rowSums((columns %*% vcov(fit)[drift, drift]) * columns), 0)))
}

# A formula model's start from the per-bin fit: the parameters shared by
# both on their log scale (at least 1e-3 on theirs, since a fit may put t0 at 0), the drift's coefficients by least squares of each
# trial's bin drift on the model's columns at the trial.
start_from_bins <- function(model, bin_fit, data) {
  b <- coef(bin_fit)
  free <- free_parameters(model)
  start <- setNames(numeric(length(free)), free)
  start[c("A.(Intercept)", "A.Rlight", "B.(Intercept)", "sd_v.(Intercept)", "t0.(Intercept)")] <-
    log(pmax(c(b[["A.dark"]], b[["A.light"]], b[["B"]], b[["sd_v"]], b[["t0"]]), 1e-3)) -
    c(0, log(max(b[["A.dark"]], 1e-3)), 0, 0, 0)
  drift <- free[startsWith(free, paste0("mean_v.", sign))]
  y <- b[paste0("mean_v.", data$bin, ".dark")]
  columns <- sapply(drift, function(name) {
    term <- sub("^:", "", sub(paste0("mean_v.", sign), "", name, fixed = TRUE))
    if (term == "") rep(1, nrow(data))
    else if (startsWith(term, "bin")) as.numeric(data$bin == sub("^bin", "", term))
    else eval(parse(text = term), data)
  })
  start[drift] <- stats::lm.fit(matrix(columns, nrow(data)), y)$coefficients
  start
}

control <- list(iter.max = 1000, eval.max = 2000)
fit_formula <- function(model, data, bin_fit) {
  fits <- list(fit_lba(model, data, control = control),
               fit_lba(model, data, start = start_from_bins(model, bin_fit, data), control = control))
  fits[[which.max(vapply(fits, function(f) as.numeric(logLik(f)), 0))]]
}
converged <- function(fit) if (inherits(fit, "lba_formula_fit")) fit$convergence == 0 else fit$convergence$code == 0

rows <- list()
curves <- list()
estimates <- list()
for (id in c("jf", "kr", "nh")) for (instruction in c("speed", "accuracy")) {
  data <- trials_of(id, instruction)
  set.seed(1)
  bin_fit <- fit_lba(bin_model, data)
  fits <- c(list(bins = bin_fit), lapply(formula_models, fit_formula, data = data, bin_fit = bin_fit))
  for (name in names(fits)) {
    ll <- logLik(fits[[name]])
    rows[[length(rows) + 1]] <- data.frame(id = id, instruction = instruction, model = name, n = nobs(fits[[name]]),
                                           df = attr(ll, "df"), logLik = as.numeric(ll), AIC = AIC(fits[[name]]),
                                           BIC = BIC(fits[[name]]), converged = converged(fits[[name]]))
  }
  dark <- paste0("mean_v.", bins, ".dark")
  estimates[[length(estimates) + 1]] <- data.frame(
    id = id, instruction = instruction, bin = bins,
    strength = tapply(data$strength, factor(data$bin, bins), mean),
    drift = coef(bin_fit)[dark], se = bin_fit$se[dark])
  grid <- seq(0, 32, by = 0.25)
  for (name in names(colours)) {
    d <- dark_drift(fits[[name]], (grid + 0.5) / 33)
    curves[[length(curves) + 1]] <- data.frame(id = id, instruction = instruction, model = name, strength = grid,
                                               drift = d$value, se = d$se)
  }
}
result <- do.call(rbind, rows)
estimates <- do.call(rbind, estimates)
curves <- do.call(rbind, curves)

# Likelihood-ratio tests of the nested pairs.
lr <- function(small, large) {
  do.call(rbind, lapply(split(result, list(result$id, result$instruction), drop = TRUE), function(r) {
    a <- r[r$model == small, ]
    b <- r[r$model == large, ]
    statistic <- 2 * (b$logLik - a$logLik)
    data.frame(id = a$id, instruction = a$instruction, small = small, large = large, df = b$df - a$df,
               statistic = statistic, p_value = stats::pchisq(statistic, b$df - a$df, lower.tail = FALSE))
  }))
}
tests <- rbind(lr("linear_p", "quadratic_p"), lr("quadratic_p", "cubic_p"), lr("linear_logit", "quadratic_logit"))
rownames(tests) <- NULL

print(result, digits = 6, row.names = FALSE)
print(tests, digits = 4, row.names = FALSE)
write.csv(result, "bench/rr98_strength.csv", row.names = FALSE)
write.csv(tests, "bench/rr98_strength_tests.csv", row.names = FALSE)
write.csv(estimates, "bench/rr98_strength_bins.csv", row.names = FALSE)

png("bench/rr98_strength.png", width = 1500, height = 900, res = 120)
par(mfrow = c(2, 3), mar = c(4, 4, 2.5, 1), oma = c(0, 0, 2, 0))
for (instruction in c("speed", "accuracy")) for (id in c("jf", "kr", "nh")) {
  e <- estimates[estimates$id == id & estimates$instruction == instruction, ]
  k <- curves[curves$id == id & curves$instruction == instruction, ]
  range <- range(e$drift - 2 * e$se, e$drift + 2 * e$se, k$drift)
  plot(e$strength, e$drift, ylim = range, xlim = c(0, 32), pch = 19, xlab = "strength (0 = darkest, 32 = lightest)",
       ylab = "drift of the dark accumulator", main = paste(id, instruction))
  abline(h = 0.5, col = "grey80")
  abline(v = breaks[-c(1, length(breaks))], col = "grey90", lty = 3)
  arrows(e$strength, e$drift - e$se, e$strength, e$drift + e$se, angle = 90, code = 3, length = 0.03)
  for (name in names(colours)) {
    m <- k[k$model == name, ]
    lines(m$strength, m$drift, col = colours[name], lwd = 2, lty = if (grepl("logit", name)) 2 else 1)
  }
  if (id == "jf" && instruction == "speed")
    legend("topright", c("per bin (+-1 SE, at the bin's mean strength)", names(colours)), pch = c(19, rep(NA, 5)),
           lty = c(NA, 1, 1, 1, 2, 2), col = c("black", colours), lwd = c(NA, rep(2, 5)), bty = "n", cex = 0.8)
}
mtext("rr98: fitted drift against strength over the one-drift-per-bin estimates (light drift = 1 - dark)",
      outer = TRUE, cex = 0.9)
invisible(dev.off())
