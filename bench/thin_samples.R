# A sampler's chain made small enough to ship with the package: every
# `every`-th iteration, values to 5 digits, before the sampling stage the
# group means only (for the trace plots), and no likelihood closure or data.
thin_sampler <- function(sampler, every = 8) {
  s <- sampler$samples
  keep <- c(1, which(seq_len(s$idx) %% every == 0))
  early <- s$stage[keep] != "sample"
  s$theta_mu <- signif(s$theta_mu[, keep], 5)
  s$theta_sig <- signif(s$theta_sig[, , keep], 5)
  s$theta_sig[, , early] <- NA
  s$alpha <- signif(s$alpha[, , keep], 5)
  s$alpha[, , early] <- NA
  s$stage <- s$stage[keep]
  s$subj_ll <- s$a_half <- s$epsilon <- NULL
  s$idx <- length(keep)
  sampler$samples <- s
  sampler$ll_func <- NULL
  sampler$data <- NULL
  sampler
}

# Samples whose chains are thinned and whose prepared trials keep only what
# the posterior predictive reads (no distinct pairs, no compiled model).
thin_samples <- function(fit, every = 8) {
  fit$samplers <- lapply(fit$samplers, thin_sampler, every = every)
  fit$trials <- lapply(fit$trials, function(t) {
    t$distinct <- NULL
    t$compiled_model <- NULL
    t
  })
  fit
}
