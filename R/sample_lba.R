# Hierarchical Bayesian estimation: every participant's parameters and their
# group distribution sampled at once by pmwg's particle Metropolis within
# Gibbs sampler (Gunawan et al., 2020), on this package's likelihood. pmwg
# samples on an unbounded scale, a multivariate normal group distribution of
# the participants' transformed parameters.

# How a parameter is sampled, by its name before the first dot: log for the
# positive ones, logit for a probability, the drift means as they are.
# Parameters the table does not name are sampled as they are.
sampling_scales <- c(A = "log", B = "log", b = "log", sd_v = "log", st0 = "log", t0 = "log",
                     mean_v = "identity", pc = "logit")

# The scale of each free parameter: the table, overridden by `transform`, a
# character vector named by parameters (mean_v) or entries (mean_v.true), an
# entry's name winning over its parameter's.
parameter_scales <- function(free, transform = NULL) {
  kind <- entry_parameter(free)
  scale <- unname(sampling_scales[kind])
  scale[is.na(scale)] <- "identity"
  if (is.null(transform)) return(setNames(scale, free))
  known <- c("log", "logit", "identity")
  if (!is.character(transform) || is.null(names(transform)) || anyNA(transform) || !all(transform %in% known))
    stop("transform must be a character vector of scales (", paste(known, collapse = ", "),
         ") named by parameters or entries, e.g. c(mean_v = \"log\")", call. = FALSE)
  unknown <- setdiff(names(transform), c(kind, free))
  if (length(unknown))
    stop("transform names ", paste(unknown, collapse = ", "), ", which are not free parameters (",
         paste(free, collapse = ", "), ")", call. = FALSE)
  by_kind <- kind %in% names(transform)
  scale[by_kind] <- transform[kind[by_kind]]
  by_entry <- free %in% names(transform)
  scale[by_entry] <- transform[free[by_entry]]
  setNames(scale, free)
}

# Values on the sampling scale to the natural scale and back; x is a vector
# with one value per parameter or a matrix with one column per parameter.
to_natural <- function(x, scale) transform_columns(x, scale, exp, stats::plogis)
to_sampling <- function(x, scale) transform_columns(x, scale, log, stats::qlogis)
transform_columns <- function(x, scale, log_map, logit_map) {
  m <- if (is.matrix(x)) x else matrix(x, 1, dimnames = list(NULL, names(x)))
  for (j in which(scale == "log")) m[, j] <- log_map(m[, j])
  for (j in which(scale == "logit")) m[, j] <- logit_map(m[, j])
  if (is.matrix(x)) m else setNames(m[1, ], names(x))
}

# The log-likelihood pmwg calls once per particle: x, one participant's
# parameters on the sampling scale; data, that participant's rows of the data
# pmwg holds, of which only the first subject id is read, to find the trials
# prepared for the participant. Everything else is worked out once here, so
# a call is a lookup, the back-transform, the t0 check and the compiled sum.
# Vectors that are no valid LBA parameters give -Inf, as does a t0 above the
# fastest response it applies to (whose density is zero, not floored).
pmwg_log_likelihood <- function(model, prepared, keys, scale, min_density, facts = model_facts(model)) {
  free <- free_parameters(model)
  log_scaled <- which(scale == "log")
  logit_scaled <- which(scale == "logit")
  t0_entries <- which(entry_parameter(free) == "t0")
  t0_bounds <- lapply(prepared, function(trials) natural_bounds(model, trials, facts)$upper[t0_entries])
  has_derived <- length(derived_of(model@model)) > 0
  cell_start <- lapply(prepared, function(trials) trials$distinct$cell_start)
  rt <- lapply(prepared, function(trials) trials$distinct$rt)
  weight <- lapply(prepared, function(trials) trials$distinct$weight)
  kept <- lapply(prepared, function(trials) trials$compiled_model)
  # Contaminant guesses, censored or truncated trials: the call adds pc's
  # values to the trials' terms.
  has_terms <- !all(vapply(prepared, function(trials) is.null(trials$terms), NA))
  force(keys)
  force(min_density)
  function(x, data) {
    s <- match(.subset2(data, "subject")[1L], keys)
    x[log_scaled] <- exp(x[log_scaled])
    x[logit_scaled] <- 1 / (1 + exp(-x[logit_scaled]))
    if (any(x[t0_entries] > t0_bounds[[s]], na.rm = TRUE)) return(-Inf)
    ll <- if (has_terms) {
      trials_log_likelihood(model, x, prepared[[s]], min_density)
    } else {
      if (has_derived) x <- complete_parameters(model, x)
      .log_likelihood(model, x, cell_start[[s]], rt[[s]], weight[[s]], min_density, kept[[s]])
    }
    if (is.na(ll)) -Inf else ll
  }
}

# A setting given once for all stages or per stage (named burn, adapt,
# sample, or in that order).
stage_setting <- function(value, what) {
  stages <- c("burn", "adapt", "sample")
  if (length(value) == 1) return(setNames(rep(list(value), 3), stages))
  if (length(value) != 3 || (!is.null(names(value)) && !setequal(names(value), stages)))
    stop(what, " must be one value or one per stage (burn, adapt, sample)", call. = FALSE)
  value <- as.list(value)
  if (!is.null(names(value))) value <- value[stages]
  setNames(value, stages)
}

# pmwg's mixture of proposals (group, participant, efficient) per stage:
# NULL for pmwg's defaults, three weights for every stage, or a list named by
# stages. Each stage's weights are three numbers from 0 to 1 that sum to 1;
# pmwg builds its efficient proposal only for sampling, so burn-in and
# adaptation give it no weight.
stage_mix <- function(mix) {
  stages <- c("burn", "adapt", "sample")
  if (is.null(mix)) return(setNames(vector("list", 3), stages))
  shape <- paste0("mix must be three proposal weights (group, participant, efficient) from 0 to 1 that sum to 1, ",
                  "or a list of them named by stages (burn, adapt, sample)")
  if (is.numeric(mix)) mix <- setNames(rep(list(mix), 3), stages)
  if (!is.list(mix) || is.null(names(mix)) || !all(names(mix) %in% stages) || anyDuplicated(names(mix)))
    stop(shape, call. = FALSE)
  for (stage in names(mix)) {
    w <- mix[[stage]]
    if (is.null(w)) next
    if (!is.numeric(w) || length(w) != 3 || anyNA(w) || any(w < 0 | w > 1) || abs(sum(w) - 1) > 1e-8)
      stop(shape, "; for ", stage, " it is ", paste(format(w), collapse = ", "), call. = FALSE)
    if (stage != "sample" && w[3] != 0)
      stop("mix gives the efficient proposal the weight ", format(w[3]), " in ", stage, ", but pmwg builds it ",
           "only for sampling: give burn and adapt the weight 0 there, e.g. list(sample = c(", paste(w, collapse = ", "),
           "))", call. = FALSE)
  }
  out <- setNames(vector("list", 3), stages)
  out[names(mix)] <- mix
  out
}

# pmwg's scale of the participant-centred proposal: NULL for pmwg's choice,
# or one number above 0 and at most 1.
check_epsilon <- function(epsilon) {
  if (!is.null(epsilon) && !(is.numeric(epsilon) && length(epsilon) == 1 && isTRUE(epsilon > 0 && epsilon <= 1)))
    stop("epsilon must be one number above 0 and at most 1 (pmwg's scale of the participant-centred proposal), ",
         "or NULL for pmwg's choice; it is ", paste(format(epsilon), collapse = ", "), call. = FALSE)
}

# pmwg's prior of the group means on the sampling scale, checked: its mean
# one finite number per free parameter (reordered when named by them), its
# covariance a symmetric positive-definite matrix; NULL for pmwg's default.
check_prior <- function(prior, free) {
  if (is.null(prior)) return(NULL)
  k <- length(free)
  parts <- c("theta_mu_mean", "theta_mu_var")
  if (!is.list(prior) || is.null(names(prior)) || !setequal(names(prior), parts) || length(prior) != 2)
    stop("prior must be a list of theta_mu_mean (", k, " numbers, one per free parameter) and theta_mu_var (a ",
         k, " x ", k, " covariance matrix), on the sampling scale", call. = FALSE)
  mean <- prior$theta_mu_mean
  if (!is.null(names(mean)) && setequal(names(mean), free)) mean <- mean[free]
  if (!is.numeric(mean) || length(mean) != k || !all(is.finite(mean)))
    stop("prior$theta_mu_mean must be ", k, " finite numbers, one per free parameter (", paste(free, collapse = ", "),
         "), on the sampling scale", call. = FALSE)
  var <- prior$theta_mu_var
  if (!is.numeric(var) || !is.matrix(var) || !identical(dim(var), c(k, k)) || !all(is.finite(var)))
    stop("prior$theta_mu_var must be a ", k, " x ", k, " matrix of finite numbers (one row and column per free ",
         "parameter)", call. = FALSE)
  if (!isSymmetric(unname(var)) || min(eigen(var, symmetric = TRUE, only.values = TRUE)$values) <= 0)
    stop("prior$theta_mu_var must be a covariance matrix: symmetric and positive definite (e.g. diag(", k, "))",
         call. = FALSE)
  list(theta_mu_mean = unname(as.double(mean)), theta_mu_var = unname(var))
}

# Each participant must inform every free parameter, and have observed
# times: the error names the participants who do not, and what to do.
check_participants <- function(model, prepared, by, facts) {
  timeless <- names(prepared)[!vapply(prepared, has_observed_times, NA)]
  if (length(timeless))
    stop(participant_list(by, timeless), if (length(timeless) > 1) " have" else " has",
         " no observed response times (every trial censored); leave ",
         if (length(timeless) > 1) "them" else "that participant", " out of data", call. = FALSE)
  gaps <- Filter(Negate(is.null), lapply(prepared, inestimable, model = model, facts = facts))
  if (!length(gaps)) return(invisible())
  said <- vapply(names(gaps)[seq_len(min(3, length(gaps)))], function(key)
    sprintf("%s = %s has no trials in condition%s %s, so %s cannot be estimated", by, key,
            if (length(gaps[[key]]$empty) > 1) "s" else "", paste(gaps[[key]]$empty, collapse = ", "),
            paste(gaps[[key]]$unused, collapse = ", ")), "")
  unused <- unique(unlist(lapply(gaps, `[[`, "unused")))
  stop(paste(said, collapse = "; "), if (length(gaps) > 3) sprintf("; and %d more participants", length(gaps) - 3),
       ". sample_lba estimates every free parameter for every participant: leave ",
       if (length(gaps) > 1) "those participants" else "the participant", " out of data, or fix ",
       paste(unused, collapse = ", "), " in constants", call. = FALSE)
}

# "subject = 2" or "subject = 2, 5, 9" (and how many more).
participant_list <- function(by, keys) {
  shown <- keys[seq_len(min(5, length(keys)))]
  paste0(by, " = ", paste(shown, collapse = ", "),
         if (length(keys) > 5) sprintf(", ... (%d participants)", length(keys)))
}

check_count <- function(x, what, minimum) {
  if (!whole_numbers(x, minimum))
    stop(what, " must be whole numbers >= ", minimum, call. = FALSE)
}

# pmwg draws its first particles around the group start: a start at which a
# participant's likelihood is -Inf leaves it no particle to pick. The error
# names the participants, and t0 when it lies above their fastest times.
check_group_start <- function(ll, start_mu, keys, prepared, scale, by, model, facts) {
  failing <- which(vapply(seq_along(keys), function(s) ll(start_mu, data.frame(subject = keys[s])) == -Inf, NA))
  if (!length(failing)) return(invisible())
  natural <- to_natural(start_mu, scale)
  t0 <- which(entry_parameter(names(natural)) == "t0")
  above <- vapply(prepared[failing], function(trials)
    any(natural[t0] > natural_bounds(model, trials, facts)$upper[t0]), NA)
  stop("the group start gives a log-likelihood of -Inf for ", participant_list(by, names(prepared)[failing]),
       if (any(above)) paste0(": ", paste(names(natural)[t0], "=", format(natural[t0]), collapse = ", "),
                               " lies above the fastest response time it applies to") else
         ": its parameters are invalid there (see validate_lba_parameters)",
       "; give start values that fit every participant", if (any(above)) ", e.g. a smaller t0", call. = FALSE)
}

# Group means to start from, on the sampling scale: the average over the
# participants of fit_lba's data-based start (t0 the smallest of them, so
# that the first particles fit every participant's fastest response).
default_group_start <- function(model, prepared, scale, facts = model_facts(model)) {
  starts <- t(vapply(prepared, function(trials) default_start(model, trials, facts), numeric(length(scale))))
  sampled <- to_sampling(starts, scale)
  mu <- colMeans(sampled)
  t0 <- entry_parameter(names(scale)) == "t0"
  mu[t0] <- apply(sampled[, t0, drop = FALSE], 2, min)
  mu
}

sample_lba <- function(model, data, by = "subject", iterations = c(burn = 500, adapt = 1000, sample = 1000),
                       particles = 100, chains = 3, prior = NULL, start = NULL, epsilon = NULL, mix = NULL,
                       transform = NULL, n_cores = 1, seed = NULL, min_density = 1e-10,
                       na.action = getOption("na.action", "na.omit"), sampler = c("pmwg", "nuts"),
                       covariance_prior = c("lkj", "pmwg"), control = NULL) {
  call <- match.call()
  sampler <- match.arg(sampler)
  covariance_prior <- match.arg(covariance_prior)
  for (package in c(if (sampler == "nuts") "rstan" else "pmwg", "posterior", "future.apply", "progressr"))
    if (!requireNamespace(package, quietly = TRUE))
      stop("sample_lba() needs the package ", package, "; install it with install.packages(\"", package, "\")",
           call. = FALSE)
  check_coherent_model(model)
  min_density <- check_min_density(min_density)
  check_by_column(data, by, "sample")
  iterations <- stage_setting(iterations, "iterations")
  check_count(unlist(iterations), "iterations", 1)
  particles <- stage_setting(particles, "particles")
  check_count(unlist(particles), "particles", 2)
  mix <- stage_mix(mix)
  check_epsilon(epsilon)
  check_count(chains, "chains", 1)
  check_count(n_cores, "n_cores", 1)
  if (length(chains) != 1 || length(n_cores) != 1) stop("chains and n_cores must be one number each", call. = FALSE)
  check_seed(seed)

  facts <- model_facts(model)
  free <- facts$free
  if (length(free) < 2) stop("sample_lba() needs at least two free parameters (pmwg's group covariance)",
                             call. = FALSE)
  scale <- parameter_scales(free, transform)
  prior <- check_prior(prior, free)
  data <- checked_trial_data(model, data, na.action)
  groups <- data[[by]]
  if (anyNA(groups)) stop("data$", by, " has missing values", call. = FALSE)
  keys <- if (is.factor(groups)) levels(droplevels(groups)) else sort(unique(groups))
  if (length(keys) < 2) stop("sample_lba() needs at least two levels of ", by, " (participants)", call. = FALSE)
  rows <- split(seq_len(nrow(data)), factor(as.character(groups), levels = as.character(keys)))
  # Errors and warnings about one participant's trials name the participant.
  prepared <- Map(function(i, key) tryCatch(
    naming_participant(as_trials(model, data[i, , drop = FALSE], facts$cells), by, key),
    error = function(e) stop(by, " = ", key, ": ", conditionMessage(e), call. = FALSE)), rows, as.character(keys))
  names(prepared) <- as.character(keys)
  check_participants(model, prepared, by, facts)

  start_mu <- default_group_start(model, prepared, scale, facts)
  if (!is.null(start)) {
    given <- expand_bound(start, to_natural(start_mu, scale), "start")
    start_mu <- setNames(suppressWarnings(to_sampling(given, scale)), free)
    if (anyNA(start_mu) || any(!is.finite(start_mu)))
      stop("start gives values outside a parameter's range (log-scaled ones must be positive, logit-scaled ",
           "ones between 0 and 1)", call. = FALSE)
  }
  # NUTS's default iterations are its own: warm-up 1000, sampling 1000.
  if (sampler == "nuts")
    return(sample_nuts(model, data, groups, keys, prepared, by, free, scale, start_mu, prior,
                       if ("iterations" %in% names(call)) iterations, chains, seed, min_density, covariance_prior,
                       control, call))
  ll <- pmwg_log_likelihood(model, prepared, keys, scale, min_density, facts)
  check_group_start(ll, start_mu, keys, prepared, scale, by, model, facts)
  # pmwg hands each participant's rows of its data to the likelihood; one row
  # per participant is all the likelihood reads, and is cheap to split (a
  # second column keeps a row a data frame).
  compact <- data.frame(subject = keys, trials = lengths(rows), stringsAsFactors = FALSE)
  settings <- list(iterations = iterations, particles = particles, epsilon = epsilon, mix = mix, n_cores = n_cores,
                   prior = prior, start = start_mu)

  # With a seed the chains' streams come from it, and the session's own
  # generator is put back as simulate(seed = ) leaves it.
  state <- simulation_seed(seed)
  on.exit(state$restore(), add = TRUE)
  progress <- progressr::progressor(steps = 3 * chains)
  runs <- future.apply::future_lapply(seq_len(chains), function(chain) {
    # The likelihood of one participant is too small to share out among
    # threads: the cores go to chains and to pmwg's workers (n_cores).
    one_thread_until_exit()
    # pmwg's forked workers take their random streams from parallel's saved
    # stream, which carries over from earlier calls: start it from this
    # chain's seed so that the draws repeat.
    if (n_cores > 1) parallel::mc.reset.stream()
    run_pmwg_chain(ll, compact, free, settings, function(stage) progress(sprintf("chain %d: %s", chain, stage)))
  }, future.seed = if (is.null(seed)) TRUE else as.integer(seed), future.packages = "Tevrane")

  samplers <- lapply(runs, function(run) {
    # The data pmwg is left holding: the participants' trials, with the
    # subject column its likelihood looks up.
    if (by != "subject") data$subject <- groups
    run$sampler$data <- data
    run$sampler
  })
  timing <- do.call(rbind, lapply(runs, function(run) run$seconds))
  cpu <- do.call(rbind, lapply(runs, function(run) run$cpu))
  rownames(timing) <- rownames(cpu) <- paste("chain", seq_len(chains))
  samples <- structure(list(samplers = samplers, model = model, parameters = free, scale = scale, by = by,
                            subjects = as.character(keys), ids = keys, data = data, trials = prepared,
                            settings = settings, timing = timing, cpu = cpu, min_density = min_density,
                            data_form = data_form(model, data), na.action = attr(data, "na.action"), call = call),
                       class = "lba_samples")
  # One warning for every diagnostic outside its limit, so that a script
  # sees it (posterior's own warnings about few draws are summary's to give).
  warn_diagnostics(sampler_diagnostics(samples, suppressWarnings(group_summary(samples))), together = TRUE)
  samples
}

# One pmwg sampler through its three stages, quietly (pmwg prints its stages
# and settings); the wall and processor time of each stage (processor time
# of this process and its forked workers), the start counted with burn-in.
run_pmwg_chain <- function(ll, compact, free, settings, report) {
  quietly <- function(expr) {
    value <- NULL
    utils::capture.output(value <- suppressMessages(expr))
    value
  }
  sampler <- pmwg::pmwgs(compact, free, ll, settings$prior)
  seconds <- cpu <- c(burn = 0, adapt = 0, sample = 0)
  tally <- function(stage, time) {
    seconds[[stage]] <<- seconds[[stage]] + time[["elapsed"]]
    cpu[[stage]] <<- cpu[[stage]] + sum(time[c("user.self", "sys.self", "user.child", "sys.child")], na.rm = TRUE)
  }
  tally("burn", system.time(
    sampler <- quietly(pmwg::init(sampler, start_mu = settings$start, display_progress = FALSE,
                                  particles = settings$particles$burn))))
  for (stage in names(seconds)) {
    tally(stage, system.time(
      sampler <- quietly(pmwg::run_stage(sampler, stage = stage, iter = settings$iterations[[stage]],
                                         particles = settings$particles[[stage]], display_progress = FALSE,
                                         n_cores = settings$n_cores, epsilon = settings$epsilon,
                                         mix = settings$mix[[stage]]))))
    # Without a finished adaptation pmwg has no proposal for the sampling
    # stage (and would stop there, leaving its workspace in a file).
    if (stage == "adapt" && sum(sampler$samples$stage == "adapt") >= settings$iterations$adapt)
      stop("pmwg's adaptation did not finish within ", settings$iterations$adapt, " iterations; give it more, ",
           "e.g. iterations = c(burn = ", settings$iterations$burn, ", adapt = ", 2 * settings$iterations$adapt,
           ", sample = ", settings$iterations$sample, ")", call. = FALSE)
    report(stage)
  }
  list(sampler = sampler, seconds = seconds, cpu = cpu)
}

check_samples <- function(object) {
  if (!inherits(object, "lba_samples") || !is.list(object) || !length(object$samplers))
    stop("object must be samples made by sample_lba()", call. = FALSE)
}

# The draws of every chain as one matrix each, one row per iteration of the
# chosen stages: group means on the sampling scale mu[p], group covariances
# Sigma[p,q] (p up to q), participant parameters alpha[s,p] (sampling
# scale), and the group means on the natural scale under the parameters' own
# names; attribute "stage" labels the rows.
chain_draws <- function(sampler, free, scale, stages) {
  samples <- sampler$samples
  keep <- which(samples$stage %in% stages)
  k <- length(free)
  mu <- t(samples$theta_mu[, keep, drop = FALSE])
  colnames(mu) <- sprintf("mu[%s]", free)
  upper <- which(upper.tri(diag(k), diag = TRUE), arr.ind = TRUE)
  upper <- upper[order(upper[, "row"], upper[, "col"]), , drop = FALSE]
  sigma <- vapply(keep, function(i) samples$theta_sig[, , i][upper], numeric(nrow(upper)))
  sigma <- matrix(sigma, ncol = nrow(upper), byrow = TRUE,
                  dimnames = list(NULL, sprintf("Sigma[%s,%s]", free[upper[, "row"]], free[upper[, "col"]])))
  subjects <- as.character(sampler$subjects)
  alpha <- matrix(samples$alpha[, , keep, drop = FALSE], ncol = k * length(subjects), byrow = TRUE)
  colnames(alpha) <- sprintf("alpha[%s,%s]", rep(subjects, each = k), rep(free, length(subjects)))
  natural <- to_natural(unname(mu), scale)
  colnames(natural) <- free
  structure(cbind(natural, mu, sigma, alpha), stage = samples$stage[keep])
}

as_draws_df.lba_samples <- function(x, stage = "sample", ...) {
  check_samples(x)
  stages <- c("burn", "adapt", "sample")
  if (!is.character(stage) || !length(stage) || !all(stage %in% stages))
    stop("stage must name stages among burn, adapt and sample", call. = FALSE)
  parts <- lapply(seq_along(x$samplers), function(chain) {
    m <- chain_draws(x$samplers[[chain]], x$parameters, x$scale, stage)
    out <- as.data.frame(m, check.names = FALSE)
    if (length(stage) > 1) out$stage <- factor(attr(m, "stage"), levels = stages)
    out$.chain <- chain
    out$.iteration <- seq_len(nrow(m))
    out
  })
  posterior::as_draws_df(do.call(rbind, parts))
}

as_draws.lba_samples <- function(x, stage = "sample", ...) as_draws_df.lba_samples(x, stage = stage, ...)

# Posterior means of the group means (natural scale), or of every
# participant's parameters (one row each).
coef.lba_samples <- function(object, type = c("group", "subjects"), ...) {
  check_samples(object)
  type <- match.arg(type)
  draws <- do.call(rbind, lapply(object$samplers, chain_draws, object$parameters, object$scale, "sample"))
  free <- object$parameters
  if (type == "group") return(colMeans(draws[, free, drop = FALSE]))
  out <- t(vapply(object$subjects, function(s) {
    alpha <- draws[, sprintf("alpha[%s,%s]", s, free), drop = FALSE]
    colMeans(to_natural(alpha, object$scale))
  }, numeric(length(free))))
  dimnames(out) <- list(object$subjects, free)
  out
}

# The group means over the draws of the chosen stages: posterior mean, 95%
# interval, R-hat, bulk and tail ESS and the mean's Monte Carlo standard
# error, one row per free parameter.
group_summary <- function(object, stage = "sample") {
  draws <- posterior::as_draws_df(object, stage = stage)
  table <- posterior::summarise_draws(posterior::subset_draws(draws, variable = object$parameters, exact = TRUE),
                                      "mean", ~ posterior::quantile2(.x, c(0.025, 0.975)),
                                      "rhat", "ess_bulk", "ess_tail", "mcse_mean")
  table <- as.data.frame(table)
  rownames(table) <- table$variable
  table <- as.matrix(table[-1])
  colnames(table) <- c("Mean", "Lower 95%", "Upper 95%", "R-hat", "ESS bulk", "ESS tail", "MCSE")
  table
}

# The group means over the draws of the chosen stages (the sampling stage by
# default; burn-in and adaptation to see where the chains went). The draws of
# the sampling stage are checked against the diagnostics' usual limits, with
# a warning for each diagnostic outside them.
summary.lba_samples <- function(object, stage = "sample", ...) {
  check_samples(object)
  table <- group_summary(object, stage)
  diagnostics <- if (identical(stage, "sample")) sampler_diagnostics(object, table)
  if (!is.null(diagnostics)) warn_diagnostics(diagnostics)
  structure(list(call = object$call, sampler = object$sampler, group = table, diagnostics = diagnostics,
                 timing = object$timing, chains = length(object$samplers),
                 iterations = vapply(c("burn", "adapt", "sample"), function(stage)
                   sum(object$samplers[[1]]$samples$stage == stage), 0),
                 subjects = length(object$subjects), by = object$by, scale = object$scale, stage = stage,
                 notes = missing_values_note(object$na.action)),
            class = "summary.lba_samples")
}

print.summary.lba_samples <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("LBA model sampled hierarchically by ", if (identical(x$sampler, "nuts")) "Stan's NUTS" else "pmwg", "\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  cat(sprintf("%d participants (%s), %d chain%s; iterations in chain 1: burn-in %d, adaptation %d, sampling %d\n\n",
              x$subjects, x$by, x$chains, if (x$chains > 1) "s" else "", x$iterations[["burn"]],
              x$iterations[["adapt"]], x$iterations[["sample"]]))
  stages <- c(burn = "burn-in", adapt = "adaptation", sample = "sampling")
  cat("Group means (natural scale; the group distribution is normal on the sampling scale)",
      if (!is.null(x$stage) && !identical(x$stage, "sample")) paste0(", over the draws of ", paste(stages[x$stage], collapse = ", ")),
      ":\n", sep = "")
  print(x$group, digits = digits)
  if (!is.null(x$diagnostics)) print_diagnostics(x$diagnostics)
  scales <- vapply(split(names(x$scale), x$scale), paste, "", collapse = ", ")
  cat("\nSampling scales: ", paste(names(scales), scales, sep = ": ", collapse = "; "), "\n", sep = "")
  cat(sprintf("Wall time (s): burn-in %.1f, adaptation %.1f, sampling %.1f (summed over chains)\n",
              sum(x$timing[, "burn"]), sum(x$timing[, "adapt"]), sum(x$timing[, "sample"])))
  for (note in x$notes) cat(note, "\n", sep = "")
  invisible(x)
}

print.lba_samples <- function(x, ...) {
  print(summary(x), ...)
  invisible(x)
}

# The sampling-stage draws pooled over chains, as (chain, iteration) pairs:
# `n` of them chosen at random, or all when n is NULL.
pick_draws <- function(object, n) {
  counts <- vapply(object$samplers, function(s) sum(s$samples$stage == "sample"), 0)
  all <- cbind(chain = rep(seq_along(counts), counts), iteration = sequence(counts))
  if (is.null(n)) return(all)
  all[sample.int(nrow(all), n, replace = n > nrow(all)), , drop = FALSE]
}

# nsim data sets from the posterior predictive: each from one posterior draw
# of every participant's parameters, with the participants' own numbers of
# trials per condition. One data frame, the data set numbered in `draw`.
simulate.lba_samples <- function(object, nsim = 1, seed = NULL, ...) {
  check_samples(object)
  if (!whole_numbers(nsim, 1, 1e4, n = 1))
    stop("nsim must be one whole number from 1 to 1e4 (data sets)", call. = FALSE)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  out <- posterior_predictive(object, nsim, object$data_form$condition_columns, object$data_form$numeric_responses)
  attr(out, "seed") <- state$attribute
  out
}

posterior_predictive <- function(object, nsim, condition_columns, numeric_responses) {
  picked <- pick_draws(object, nsim)
  model <- object$model
  free <- object$parameters
  sets <- lapply(seq_len(nrow(picked)), function(d) {
    samples <- object$samplers[[picked[d, "chain"]]]$samples
    alpha <- samples$alpha[, , which(samples$stage == "sample")[picked[d, "iteration"]], drop = FALSE]
    natural <- to_natural(t(matrix(alpha, length(free))), object$scale)
    people <- lapply(seq_along(object$subjects), function(s) {
      trials <- object$trials[[s]]
      # Guesses take the participant's range of times when the model gives
      # none, as in the likelihood.
      set <- simulate_conditions(model, setNames(natural[s, ], free), trial_counts(trials), 1, condition_columns,
                                 numeric_responses, trials$contaminant_range)[[1]]
      cbind(draw = d, setNames(data.frame(object$ids[s], stringsAsFactors = FALSE), object$by), set)
    })
    do.call(rbind, people)
  })
  out <- do.call(rbind, sets)
  rownames(out) <- NULL
  out
}

# Response probabilities and quantiles of every participant, condition and
# response in `ndraws` data sets from the posterior predictive, one row each
# (draw numbers the data set), beside the same statistics of the data
# (draw 0).
predict.lba_samples <- function(object, ndraws = 50, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), seed = NULL, ...) {
  check_samples(object)
  if (!is.numeric(probs) || anyNA(probs) || any(probs <= 0 | probs >= 1))
    stop("probs must be numbers strictly between 0 and 1", call. = FALSE)
  if (!whole_numbers(ndraws, 1, 1e4, n = 1))
    stop("ndraws must be one whole number from 1 to 1e4", call. = FALSE)
  state <- simulation_seed(seed)
  on.exit(state$restore())
  simulated <- posterior_predictive(object, ndraws, "Condition", FALSE)
  statistics <- function(trials, draw, subject)
    cbind(draw = draw, setNames(data.frame(subject, stringsAsFactors = FALSE), object$by),
          observed_quantiles(list(trials = trials), probs))
  rows <- list()
  for (k in seq_along(object$subjects)) {
    trials <- object$trials[[k]]
    id <- object$ids[k]
    rows[[length(rows) + 1]] <- statistics(trials, 0L, id)
    mine <- simulated[simulated[[object$by]] == id, ]
    for (d in unique(mine$draw)) {
      # Censored trials without a response have no share among the
      # responses, in the data as here.
      set <- mine[mine$draw == d & !is.na(mine$R), ]
      rows[[length(rows) + 1]] <- statistics(list(condition = match(set$Condition, trials$conditions),
                                                  response = match(set$R, trials$responses), rt = set$RT,
                                                  conditions = trials$conditions, responses = trials$responses),
                                             d, id)
    }
  }
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

plot.lba_samples <- function(x, type = c("qp", "chains"), ...) {
  check_samples(x)
  type <- match.arg(type)
  if (type == "chains") plot_group_chains(x, ...) else plot_predictive_qp(x, ...)
  invisible(x)
}

# Trace plots of the group means (natural scale) through all stages, one
# panel per parameter, one colour per chain; dashed lines where adaptation
# and sampling begin (in chain 1).
plot_group_chains <- function(x, ...) {
  free <- x$parameters
  chains <- lapply(x$samplers, chain_draws, free, x$scale, c("burn", "adapt", "sample"))
  colours <- grDevices::hcl.colors(max(2, length(chains)), "Dark 3")[seq_along(chains)]
  columns <- ceiling(sqrt(length(free)))
  old_par <- graphics::par(mfrow = c(ceiling(length(free) / columns), columns), mar = c(4, 4, 2, 1))
  on.exit(graphics::par(old_par), add = TRUE)
  boundaries <- cumsum(table(factor(attr(chains[[1]], "stage"), levels = c("burn", "adapt", "sample"))))
  for (p in free) {
    values <- lapply(chains, function(m) m[, p])
    graphics::plot(NA, xlim = c(1, max(lengths(values))), ylim = range(unlist(values)), xlab = "iteration",
                   ylab = p, main = p, ...)
    for (k in seq_along(values)) graphics::lines(values[[k]], col = colours[k])
    graphics::abline(v = boundaries[c("burn", "adapt")] + 0.5, lty = 2)
  }
}

# Quantile-probability plot of the posterior predictive against the data:
# per condition, each response's RT quantiles against its probability,
# averaged over participants; the data as large points, each predicted data
# set as small ones, their average as lines.
plot_predictive_qp <- function(x, ndraws = 50, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), seed = NULL, ...) {
  table <- predict.lba_samples(x, ndraws, probs, seed)
  q <- quantile_names(probs)
  average <- stats::aggregate(table[c("probability", q)], table[c("draw", "condition", "R")], mean, na.rm = TRUE)
  observed <- average[average$draw == 0, ]
  predicted <- average[average$draw > 0, ]
  mean_predicted <- stats::aggregate(predicted[c("probability", q)], predicted[c("condition", "R")], mean)
  conditions <- x$trials[[1]]$conditions
  colours <- grDevices::hcl.colors(max(2, length(probs)), "Dark 3")[seq_along(probs)]
  columns <- ceiling(sqrt(length(conditions)))
  old_par <- graphics::par(mfrow = c(ceiling(length(conditions) / columns), columns), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old_par), add = TRUE)
  range_rt <- range(unlist(average[q]), na.rm = TRUE)
  for (condition in conditions) {
    o <- observed[observed$condition == condition, ]
    p <- predicted[predicted$condition == condition, ]
    m <- mean_predicted[mean_predicted$condition == condition, ]
    m <- m[order(m$probability), ]
    graphics::plot(NA, xlim = c(0, 1), ylim = range_rt, xlab = "response probability", ylab = "RT quantile (s)",
                   main = condition, ...)
    for (j in seq_along(q)) {
      graphics::points(p$probability, p[[q[j]]], col = grDevices::adjustcolor(colours[j], alpha.f = 0.25),
                       pch = 16, cex = 0.5)
      graphics::lines(m$probability, m[[q[j]]], col = colours[j], lwd = 2)
      graphics::points(o$probability, o[[q[j]]], col = colours[j], pch = 19, cex = 1.3)
    }
    graphics::text(o$probability, o[[q[length(q)]]], labels = as.character(o$R), pos = 3, cex = 0.8)
    if (condition == conditions[1])
      graphics::legend("topleft", legend = c(q, "data", "predicted"), col = c(colours, "grey30", "grey30"),
                       lwd = c(rep(2, length(q)), NA, 2), pch = c(rep(NA, length(q)), 19, NA), bty = "n")
  }
}
