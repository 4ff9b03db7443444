# Hierarchical sampling by Stan's No-U-Turn sampler (Hoffman and Gelman,
# 2014) on the package's exact gradients. The model is pmwg's: every
# participant's free parameters on the sampling scale are multivariate
# normal around the group means, with a full covariance. The Stan program
# (inst/stan/lba_hierarchical.stan) samples it centred or non-centred, and each chain
# is returned in pmwg's layout (theta_mu, theta_sig, alpha, stage), so that
# the methods of "lba_samples" read either sampler's draws.

# The Stan program's data but the participants' numbers, which each chain's
# process registers for itself. covariance_prior "lkj": group standard
# deviations half-normal(0, 1) and correlations LKJ(2); "pmwg": pmwg's
# prior, Huang and Wand's (2013) inverse Wishart with v = 2, A = 1. The group
# means are normal with prior$theta_mu_mean and theta_mu_var under both
# (pmwg's default: mean 0, identity covariance).
# Centred, geometry holds each participant's centre and factor
# (nuts_participant_geometry); non-centred, it is NULL.
nuts_data <- function(free, scale, n_participants, prior, covariance_prior, geometry, threads = 1L) {
  k <- length(free)
  if (is.null(prior)) prior <- list(theta_mu_mean = rep(0, k), theta_mu_var = diag(k))
  centred <- !is.null(geometry)
  list(S = n_participants, K = k, scale = unname(match(scale, c("identity", "log", "logit")) - 1L),
       mu_mean = as.array(prior$theta_mu_mean), mu_var = prior$theta_mu_var,
       prior_type = match(covariance_prior, c("lkj", "pmwg")), lkj_eta = 2, tau_scale = as.array(rep(1, k)),
       v_half = 2, A_half = 1, centred = as.integer(centred), threads = as.integer(threads),
       centre = if (centred) unname(geometry$centre) else array(0, c(0, k)),
       centre_cholesky = if (centred) aperm(simplify2array(geometry$cholesky), c(3, 1, 2)) else array(0, c(0, k, k)))
}

# The threads of each chain's likelihood, which spreads the participants
# over them: the count set with lba_threads(n), or else this process's cores
# shared among the chains that run at once (future's workers), never more
# than the participants.
nuts_chain_threads <- function(chains, n_participants) {
  chosen <- .lba_thread_setting()
  cores <- if (chosen > 0) chosen else available_threads() %/% max(1L, min(chains, future::nbrOfWorkers()))
  as.integer(max(1L, min(cores, n_participants)))
}

# NUTS's settings: rstan's control list, with adapt_delta and max_treedepth
# checked (others are rstan's to judge), and the package's own entry
# parameterization, "centred" or "non-centred" (the participants' values
# sampled as they are, or as standard normal deviations from the group).
# adapt_delta 0.95, rstanarm's default (Stan's own is 0.8): on the
# Forstmann data it takes 1.8 times the leapfrog steps of 0.9 for 1.6 times the
# effective draws and no divergent transition.
check_nuts_control <- function(control) {
  defaults <- list(adapt_delta = 0.95, max_treedepth = 10, parameterization = "non-centred")
  if (is.null(control)) return(defaults)
  if (!is.list(control) || is.null(names(control)))
    stop("control must be a named list of NUTS's settings, e.g. list(adapt_delta = 0.99, max_treedepth = 12)",
         call. = FALSE)
  delta <- control$adapt_delta
  if (!is.null(delta) && !(is.numeric(delta) && length(delta) == 1 && isTRUE(delta > 0 && delta < 1)))
    stop("control$adapt_delta must be one number between 0 and 1", call. = FALSE)
  depth <- control$max_treedepth
  if (!is.null(depth) && !whole_numbers(depth, 1, 30, n = 1))
    stop("control$max_treedepth must be one whole number from 1 to 30", call. = FALSE)
  form <- control$parameterization
  if (!is.null(form) && !(identical(form, "centred") || identical(form, "non-centred")))
    stop("control$parameterization must be \"centred\" or \"non-centred\"", call. = FALSE)
  utils::modifyList(defaults, control)
}

# A chain's start. Non-centred: the group means near the data-based start
# (t0 only lower, so that no participant's fastest time falls below it), the
# participants at the group means, small group scales, no correlation.
# Centred: the participants at their modes, the group means near the modes'
# mean and the group scales the modes' spread.
nuts_start <- function(start_mu, scale, n_participants, covariance_prior, geometry) {
  k <- length(start_mu)
  jitter <- stats::runif(k, -0.1, 0.1)
  t0 <- entry_parameter(names(scale)) == "t0"
  jitter[t0] <- -abs(jitter[t0])
  centred <- !is.null(geometry)
  mu <- if (centred) colMeans(geometry$centre) else unname(start_mu)
  tau <- if (centred) pmax(apply(geometry$centre, 2, stats::sd), 0.1) else rep(0.1, k)
  list(mu = as.array(unname(mu) + jitter), tau = as.array(unname(tau)), L_Omega = diag(k),
       a_half = as.array(rep(1, if (covariance_prior == "pmwg") k else 0)),
       z = matrix(0, k, if (centred) 0 else n_participants), w = matrix(0, k, if (centred) n_participants else 0))
}

# One chain in pmwg's layout from its Stan fit: the draws of warm-up (stage
# "adapt": Stan adapts its step size and metric there) and of sampling.
nuts_chain_samples <- function(fit, free, subjects, warmup) {
  k <- length(free)
  n_subjects <- length(subjects)
  draws <- rstan::extract(fit, pars = c("mu", "Sigma", "alpha"), permuted = FALSE, inc_warmup = TRUE)[, 1, ]
  n <- nrow(draws)
  columns <- function(name) grep(paste0("^", name, "\\["), colnames(draws))
  theta_mu <- t(draws[, columns("mu"), drop = FALSE])
  dimnames(theta_mu) <- list(free, NULL)
  # Stan names matrices' elements column-major, as R stores arrays.
  theta_sig <- array(t(draws[, columns("Sigma"), drop = FALSE]), c(k, k, n), dimnames = list(free, free, NULL))
  alpha <- array(t(draws[, columns("alpha"), drop = FALSE]), c(k, n_subjects, n),
                 dimnames = list(free, subjects, NULL))
  list(theta_mu = theta_mu, theta_sig = theta_sig, alpha = alpha,
       stage = rep(c("adapt", "sample"), c(warmup, n - warmup)), idx = n)
}

# NUTS's own diagnostics of each chain's sampling draws: divergent
# transitions, transitions that reached the maximum tree depth, E-BFMI
# (Betancourt, 2016), and the tree's work.
nuts_chain_diagnostics <- function(fit, max_treedepth) {
  p <- rstan::get_sampler_params(fit, inc_warmup = FALSE)[[1]]
  energy <- p[, "energy__"]
  c(divergent = sum(p[, "divergent__"]), max_treedepth = sum(p[, "treedepth__"] >= max_treedepth),
    ebfmi = sum(diff(energy)^2) / sum((energy - mean(energy))^2), leapfrog = sum(p[, "n_leapfrog__"]),
    mean_treedepth = mean(p[, "treedepth__"]), stepsize = unname(p[1, "stepsize__"]))
}

# The rows of sampler_diagnostics' table for NUTS's diagnostics, one value
# per chain.
nuts_diagnostic_rows <- function(per_chain) {
  chains <- sprintf("chain %d", seq_len(nrow(per_chain)))
  rbind(
    diagnostic_row("divergent transitions", setNames(per_chain[, "divergent"], chains), 0, "above", "chains", 0,
                   "the sampler could not follow the posterior's curvature, so the draws may be biased",
                   "sample again with control = list(adapt_delta = 0.99), or simplify the model"),
    diagnostic_row("transitions at maximum tree depth", setNames(per_chain[, "max_treedepth"], chains), 0, "above",
                   "chains", 0, "trajectories were cut short, so the chains explore slowly",
                   "sample again with a larger control$max_treedepth"),
    diagnostic_row("E-BFMI", setNames(per_chain[, "ebfmi"], chains), 0.3, "below", "chains", 2,
                   "the momenta explore the energy levels poorly (often a funnel or heavy tails)",
                   paste0("look at the group covariance's draws; sample again with a longer warm-up or ",
                          "control = list(adapt_delta = 0.99)")))
}

# One chain: the participants registered in this process, the fit, its
# draws in pmwg's layout and its diagnostics; R's generator (the chain's
# future stream) gives Stan's seed and the start.
run_nuts_chain <- function(stan_model, model, prepared, stan_data, start, settings) {
  one_thread_until_exit()
  participants <- lapply(prepared, nuts_participant, model = model, min_density = settings$min_density)
  stan_data$participant <- as.array(vapply(participants, function(p) attr(p, "id"), 0L))
  seed <- sample.int(.Machine$integer.max, 1)
  init <- start()
  fit <- NULL
  wall <- system.time(utils::capture.output(fit <- suppressWarnings(rstan::sampling(
    stan_model, data = stan_data, chains = 1, iter = settings$warmup + settings$sample, warmup = settings$warmup,
    seed = seed, init = list(init), pars = c("mu", "Sigma", "alpha"), control = settings$control, refresh = 0,
    show_messages = FALSE, save_warmup = TRUE))))[["elapsed"]]
  # The handles are kept until here: the participants must stay registered
  # while Stan samples.
  force(participants)
  if (is.null(fit) || fit@mode != 0L) stop("Stan's sampler stopped before drawing (see rstan::sampling)",
                                           call. = FALSE)
  # Stan 2.21 times its phases by the processor's clock, which counts every
  # thread of the likelihood: the wall time is split between the phases in
  # the same proportion.
  stan_seconds <- rstan::get_elapsed_time(fit)[1, ]
  processor <- c(burn = 0, adapt = stan_seconds[["warmup"]], sample = stan_seconds[["sample"]])
  list(samples = nuts_chain_samples(fit, settings$free, names(prepared), settings$warmup),
       nuts = nuts_chain_diagnostics(fit, settings$control$max_treedepth),
       seconds = wall * processor / max(sum(processor), .Machine$double.eps), cpu = processor, wall = wall)
}

# sample_lba(sampler = "nuts"), after sample_lba's checks and preparation.
sample_nuts <- function(model, data, groups, keys, prepared, by, free, scale, start_mu, prior, iterations, chains,
                        seed, min_density, covariance_prior, control, call) {
  check_nuts_model(model)
  control <- check_nuts_control(control)
  centred <- control$parameterization == "centred"
  control$parameterization <- NULL
  if (is.null(iterations)) iterations <- list(burn = 0, adapt = 1000, sample = 1000)
  settings <- list(free = free, warmup = iterations$burn + iterations$adapt, sample = iterations$sample,
                   control = control,
                   prior = prior, covariance_prior = covariance_prior, centred = centred, start = start_mu,
                   min_density = min_density)
  stan_model <- lba_stan_model()
  geometry <- if (centred) nuts_participant_geometry(model, prepared, scale, start_mu, min_density)
  stan_data <- nuts_data(free, scale, length(keys), prior, covariance_prior, geometry,
                         nuts_chain_threads(chains, length(keys)))
  start <- function() nuts_start(start_mu, scale, length(keys), covariance_prior, geometry)
  state <- simulation_seed(seed)
  on.exit(state$restore(), add = TRUE)
  progress <- progressr::progressor(steps = chains)
  runs <- future.apply::future_lapply(seq_len(chains), function(chain) {
    run <- run_nuts_chain(stan_model, model, prepared, stan_data, start, settings)
    progress(sprintf("chain %d: done", chain))
    run
  }, future.seed = if (is.null(seed)) TRUE else as.integer(seed), future.packages = "Tevrane")

  if (by != "subject") data$subject <- groups
  samplers <- lapply(runs, function(run) list(samples = run$samples, subjects = keys, par_names = free,
                                              n_pars = length(free), n_subjects = length(keys), data = data))
  timing <- do.call(rbind, lapply(runs, `[[`, "seconds"))
  cpu <- do.call(rbind, lapply(runs, `[[`, "cpu"))
  rownames(timing) <- rownames(cpu) <- paste("chain", seq_len(chains))
  per_chain <- do.call(rbind, lapply(runs, `[[`, "nuts"))
  rownames(per_chain) <- rownames(timing)
  samples <- structure(list(samplers = samplers, model = model, parameters = free, scale = scale, by = by,
                            subjects = as.character(keys), ids = keys, data = data, trials = prepared,
                            settings = settings, timing = timing, cpu = cpu, min_density = min_density,
                            data_form = data_form(model, data), na.action = attr(data, "na.action"), call = call,
                            sampler = "nuts", nuts = per_chain, diagnostics = nuts_diagnostic_rows(per_chain),
                            wall = vapply(runs, `[[`, 0, "wall")),
                       class = "lba_samples")
  warn_diagnostics(sampler_diagnostics(samples, suppressWarnings(group_summary(samples))), together = TRUE)
  samples
}
