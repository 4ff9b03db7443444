\name{sample_lba}
\alias{sample_lba}
\alias{print.lba_samples}
\alias{summary.lba_samples}
\alias{print.summary.lba_samples}
\alias{coef.lba_samples}
\alias{simulate.lba_samples}
\alias{predict.lba_samples}
\alias{plot.lba_samples}
\alias{as_draws.lba_samples}
\alias{as_draws_df.lba_samples}
\title{Hierarchical Bayesian Estimation of an LBA Model on Stan's NUTS or pmwg}
\description{
Samples the posterior of every participant's parameters and of their group
distribution at once, with Stan's No-U-Turn sampler on this package's exact
gradients (the default), or the particle Metropolis within Gibbs sampler of
the \pkg{pmwg} package (Gunawan et al., 2020) and this package's likelihood.
The model and data are those of \code{\link{fit_lba}}; \code{by} names the
participant column.
}
\usage{
sample_lba(model, data, by = "subject",
           iterations = c(burn = 500, adapt = 1000, sample = 1000),
           particles = 100, chains = 3, prior = NULL, start = NULL,
           epsilon = NULL, mix = NULL, transform = NULL, n_cores = 1,
           seed = NULL, min_density = 1e-10,
           na.action = getOption("na.action", "na.omit"),
           sampler = c("nuts", "pmwg"), covariance_prior = c("lkj", "pmwg"),
           control = NULL)

\method{print}{lba_samples}(x, ...)
\method{summary}{lba_samples}(object, stage = "sample", ...)
\method{coef}{lba_samples}(object, type = c("group", "subjects"), ...)
\method{simulate}{lba_samples}(object, nsim = 1, seed = NULL, ...)
\method{predict}{lba_samples}(object, ndraws = 50,
        probs = c(0.1, 0.3, 0.5, 0.7, 0.9), seed = NULL, ...)
\method{plot}{lba_samples}(x, type = c("qp", "chains"), ...)
\method{as_draws}{lba_samples}(x, stage = "sample", ...)
\method{as_draws_df}{lba_samples}(x, stage = "sample", ...)
}
\arguments{
  \item{model}{a model made by \code{\link{build_model}}; constants and
    derived entries work as in \code{\link{fit_lba}}. A formula model
    (\code{build_model(formula = )}) is sampled over its free coefficients:
    see \strong{Formula models} in Details.}
  \item{data}{a data frame of trials as \code{fit_lba} takes it, with a
    column that identifies the participant.}
  \item{by}{the name of the participant column.}
  \item{iterations}{iterations of pmwg's three stages: burn-in, adaptation
    (an upper limit: pmwg stops adapting once it can build its efficient
    proposal, after at least 100 iterations) and sampling; one number for
    all, or three, named or in that order. Under \code{sampler = "nuts"}
    the warm-up is \code{burn + adapt}, so \code{burn} may be 0.}
  \item{particles}{particles per participant and iteration, one number or
    one per stage.}
  \item{chains}{the number of independent samplers, run as futures (see
    Details).}
  \item{prior}{pmwg's prior of the group means on the sampling scale: a list
    with \code{theta_mu_mean} (one finite value per free parameter, in
    their order or named by them) and \code{theta_mu_var} (a symmetric
    positive-definite covariance matrix). \code{NULL} is pmwg's default,
    mean 0 and identity covariance.}
  \item{start}{group means to start from, on the natural scale, named by (some
    of) the free parameters; the others start from the data as
    \code{fit_lba} does, averaged over the participants on the sampling scale
    (t0 the smallest of the participants' starts). A start at which some
    participant's likelihood is \code{-Inf} (a t0 above their fastest
    response, say) is refused, naming the participants. For a formula model,
    every free coefficient on its link's scale.}
  \item{epsilon}{pmwg's starting scale of the participant-centred proposal
    (which pmwg then adapts), one number above 0 and at most 1; \code{NULL}
    for pmwg's default (0.5 for up to 10 parameters). By default the
    participant-centred proposal is used in burn-in and adaptation only.}
  \item{mix}{pmwg's mixture weights of its proposals (group, participant,
    efficient), each three numbers from 0 to 1 that sum to 1: \code{NULL}
    for the defaults, three weights for every stage, or a list of them
    named by stages (a stage left out keeps its default). The defaults are
    pmwg's \code{c(0.5, 0.5, 0)} for burn-in and adaptation and
    \code{c(0.1, 0, 0.9)} for sampling, where pmwg's own default is
    \code{c(0.1, 0.2, 0.7)}: pmwg weighs its particles as if every proposal
    were independent of the participant's current value, which the
    participant-centred one is not, so with it the sampling stage's draws
    are not exactly the posterior's: on two simulated designs pmwg's own mix
    put group means up to 6.2 and 6.7 Monte Carlo standard errors away from
    NUTS's on the same posterior, the default at most 2.3 and 2.9
    (\code{bench/nuts_vs_pmwg_mix.R}, \code{bench/pmwg_mix.R}). It mixes
    more slowly: on the second design the slowest group means had about a
    third of the effective draws per second (A: 0.11 against 0.32). A
    sampling mix that gives the participant-centred proposal weight is run,
    with a warning that says so.
    pmwg builds the efficient proposal only for sampling, so burn-in and
    adaptation must give it the weight 0.}
  \item{transform}{scales that replace the default of some parameters:
    \code{"log"}, \code{"logit"} or \code{"identity"}, named by parameters
    (\code{mean_v}) or entries (\code{mean_v.true}). Refused for a formula
    model, whose coefficients are already on their links' scales.}
  \item{n_cores}{pmwg's forked workers within a chain (\code{parallel::mclapply}
    over participants; not on Windows).}
  \item{seed}{a whole number for reproducible draws (the chains' random
    streams come from it, and R's generator is put back as it was
    afterwards, as \code{simulate(seed = )} does), or \code{NULL}.}
  \item{min_density}{the floor of the trial densities, as in
    \code{\link{log_likelihood}}.}
  \item{na.action}{what to do with trials with missing values, as in
    \code{fit_lba}.}
  \item{sampler}{\code{"nuts"} (the default), Stan's No-U-Turn sampler
    (\pkg{rstan}) on the package's exact gradients, or \code{"pmwg"}. On the
    Forstmann data with EMC2's model of them NUTS gave about 50 times pmwg's
    effective draws of the group means per second, with R-hat at most 1.002
    and no divergent transition, where pmwg's R-hat stayed at 1.6 with either
    sampling mix (\code{bench/nuts_forstmann.R}); EMC2's own sampler gave about
    six times NUTS's rate there. By default NUTS samples the
    participants non-centred, each the group means plus the Cholesky factor
    of the group covariance times standard normals, which keeps the funnel
    between small group scales and the participants out of its way; with
    \code{control = list(parameterization = "centred")} each participant is
    sampled through a fixed affine map from its empirical-Bayes mode and the
    curvature there (the map's Jacobian is a constant, so the posterior is
    the model's). Each chain's likelihood spreads the participants over
    threads: as many as \code{lba_threads(n)} set, or else the cores
    available shared among the chains that run at once (with two chains on
    two cores, one each); on the Forstmann data the 19 participants'
    likelihood and gradient took 2.3 ms on one thread and 0.55 ms on five.
    Its program is compiled at first use
    (under a minute) and kept in \code{tools::R_user_dir("Tevrane", "cache")}
    (or \code{getOption("Tevrane.stan_cache")}), keyed by the versions of
    Tevrane and rstan and the program's text. Its iterations: warm-up
    \code{burn + adapt}, then \code{sample} (when \code{iterations} is not
    given, warm-up 1000 and sampling 1000); the draws of warm-up are the stage
    \code{"adapt"}. \code{particles}, \code{epsilon}, \code{mix} and
    \code{n_cores} are pmwg's and are not used. It refuses models with derived
    entries (R formulas, which would be evaluated in R at every gradient) and
    censored or truncated trials in cells whose accumulators differ in st0
    (no exact gradient): sample those with \code{"pmwg"}. A formula model's
    participants evaluate their formula cells in the compiled code (value and
    gradient with respect to the coefficients, pc's through its link
    included, no R call per gradient); it refuses a formula model with
    censored or truncated trials whose st0 formula uses \code{M} or
    \code{R}.}
  \item{covariance_prior}{the prior of the group covariance under
    \code{sampler = "nuts"}: \code{"lkj"}, the group standard deviations
    half-normal(0, 1) and the correlations LKJ(2); or \code{"pmwg"}, pmwg's
    own (Huang and Wand's inverse Wishart with v = 2, A = 1), so that both
    samplers can be compared on one posterior. The group means' prior is
    \code{prior} under both (pmwg's default: mean 0, identity covariance).}
  \item{control}{\code{sampler = "nuts"}: rstan's control list (default
    \code{list(adapt_delta = 0.95, max_treedepth = 10)}: smaller steps than
    Stan's 0.8, since hierarchical posteriors curve sharply; designs with
    few participants or trials may still need 0.99), and the package's
    \code{parameterization} (\code{"non-centred"}, the default, or \code{"centred"}). Divergent
    transitions, transitions at the maximum tree depth and E-BFMI below 0.3
    join the diagnostics that \code{print} and \code{summary} check.}
  \item{x, object}{samples made by \code{sample_lba}.}
  \item{type}{\code{coef}: the group means, or one row of parameters per
    participant; \code{plot}: a quantile-probability plot of the posterior
    predictive against the data, or trace plots of the group means.}
  \item{nsim}{the number of data sets to draw.}
  \item{ndraws}{the number of posterior predictive data sets, a whole
    number from 1 to 1e4.}
  \item{probs}{the quantiles of the response times.}
  \item{stage}{the stages whose draws to return or summarise, among
    \code{"burn"}, \code{"adapt"} and \code{"sample"}.}
  \item{...}{\code{plot}: for \code{type = "qp"}, \code{ndraws}, \code{probs}
    and \code{seed} as for \code{predict}, and for a formula model \code{covariate}, \code{bins},
    \code{panels} and \code{min_trials} as for the plot of a formula fit;
    other arguments go to \code{plot.default}. Otherwise unused.}
}
\details{
\strong{Sampling scale.} pmwg samples a multivariate normal group
distribution of the participants' parameters on an unbounded scale. Each free
parameter's scale follows its name before the first dot: log for \code{A},
\code{B}, \code{b}, \code{sd_v}, \code{st0} and \code{t0}; logit for a
contaminant probability \code{pc}; identity for the drift means
\code{mean_v} and any other parameter. \code{transform} replaces the scale of
some. The group means reported on the natural scale are the group means of
the sampling scale transformed back (for log-scaled parameters, the median of
the group distribution); draws, summaries, predictions and plots all use this
one transformation.

\strong{Likelihood.} Each participant's trials are prepared once
(\code{\link{prepare_trials}}). The function handed to pmwg, called once per
particle, reads only the participant's id from the rows pmwg passes it,
transforms the vector to the natural scale, completes derived entries and
calls the compiled likelihood on that participant's prepared trials. Vectors
that are no valid LBA parameters, and a t0 above the fastest response time
it applies to, give \code{-Inf}. pmwg itself is handed one row per
participant; afterwards the sampler holds the data (\code{x$samplers[[k]]$data}).

\strong{Formula models.} The free parameters are the free coefficients
(\code{free_parameters(model)}, e.g. \code{mean_v.(Intercept)},
\code{mean_v.Mfalse:x}, \code{B.(Intercept)}), each participant's
multivariate normal around the group means with a full covariance. They are
on their links' scales already (log for A, B, sd_v, st0 and t0 unless
\code{links} says otherwise), so the sampling scale of every coefficient is
the identity, and the "natural scale" of \code{summary}, \code{coef} and
\code{as_draws_df} is the coefficients' own. Each participant's trials are
prepared once for the formula model (\code{prepare_trials}); a coefficient
that one participant's trials cannot estimate (its column of the design
matrix all zero or collinear) is an error that names the participant. The
group start is the average of the participants' start rules (as
\code{fit_lba} starts a formula model), t0's coefficients the smallest
among them. pmwg's likelihood gives \code{-Inf} where every accumulator's t0
of a covariate row lies above the row's fastest time (without a
contaminant); a t0 that differs between accumulators is otherwise left to
the density floor. \code{simulate} draws every participant's trials again,
trial by trial from the data's factors and covariates (without a
contaminant, censoring, truncation or an st0 that differs between
accumulators, which it refuses). \code{predict} gives the model's
probabilities and quantiles of each participant's covariate rows under
posterior draws, \code{plot(type = "qp")} bins a covariate as the plot of a
formula fit does (\code{\link{lba_formula_fit}}), \code{condition_parameters}
fills in covariate rows, and \code{loo} takes each trial's term from the
formula model's likelihood; none of them needs a simulation, so they
serve contaminants, censoring and truncation too.

\strong{Chains.} The chains run through \code{future.apply::future_lapply}
with \code{future.seed}, so the user's \code{future::plan} decides where they
run (sequentially by default; \code{future::plan(future::multisession)} on
the cores of this machine, or a cluster through a backend such as
future.batchtools). Progress is reported through \pkg{progressr}
(\code{progressr::with_progress(sample_lba(...))}). Within a chain the
likelihood runs on one thread. R-hat and effective sample sizes are those of
the \pkg{posterior} package over all chains.

\strong{Diagnostics.} The draws of the sampling stage are checked against
the usual limits (Vehtari et al., 2021): R-hat at most 1.01 and bulk and
tail effective sample sizes of at least 400, for every group mean (a
missing R-hat, as constant chains give, fails too). \code{sample_lba} ends
with one warning that names every diagnostic outside its limit, how many
group means fail it and the worst three with their values, and says what
to do (more iterations or more chains); \code{summary} (and so
\code{print}) gives one such warning per diagnostic, and its printout lists
them under the table, or says that all are within their limits. A
diagnostic of the burn-in or adaptation draws (\code{summary(stage = )})
is shown in the table but not checked.

\strong{Reproducibility.} The same \code{seed} gives the same draws, on any
plan and, with \code{n_cores > 1}, with pmwg's forked workers (each chain
restarts parallel's random streams from its own seed).

\strong{Participants.} Every participant must have observed response
times and trials in each condition that a free parameter applies to
(pmwg estimates every parameter for every participant); otherwise the
call stops, naming the participants and what to do. Warnings about one
participant's trials (times outside a \code{contaminant_range}, say)
name the participant. Trials with missing values are treated by
\code{na.action}; \code{print} and \code{summary} say how many were
dropped.

\strong{Failures.} When pmwg's adaptation does not finish within the
adaptation iterations, \code{sample_lba} stops and says so (pmwg has no
proposal for the sampling stage then).

Needs the packages \pkg{pmwg}, \pkg{posterior}, \pkg{future.apply} and
\pkg{progressr}.
}
\value{
\code{sample_lba}: an object of class \code{"lba_samples"}, a list with
\code{samplers} (pmwg's sampler object of each chain, of class
\code{"pmwgs"}), \code{model}, \code{parameters} (the free parameters),
\code{scale} (each one's sampling scale), \code{data} (the trials sampled,
after \code{na.action}), \code{trials} (each participant's prepared
trials), \code{timing} and \code{cpu} (wall and processor seconds
of each stage of each chain, the start counted with burn-in), \code{settings}
and \code{call}.

\code{summary}: the group means on the natural scale: posterior mean, 95\%
interval, R-hat, bulk and tail ESS and the Monte Carlo standard error of the
mean, over the draws of \code{stage} (the sampling stage by default);
for the sampling stage \code{diagnostics}, a data frame with one row per
diagnostic (\code{diagnostic}, \code{limit}, \code{bad}: whether values
\code{"above"} or \code{"below"} the limit are outside it, what the
values belong to, and the list column \code{values}, named by the group
means); and the number of trials dropped for missing values.

\code{coef}: posterior means of the group means on the natural scale, or a
matrix of the participants' posterior means (natural scale), one row each.

\code{as_draws}, \code{as_draws_df} (methods of the \pkg{posterior}
generics): a \code{draws_df} with the group means on the natural scale (named
by the free parameters), on the sampling scale (\code{mu[p]}), the group
covariances on the sampling scale (\code{Sigma[p,q]}, p up to q), and every
participant's parameters on the sampling scale (\code{alpha[s,p]}); with
several stages, a factor column \code{stage} labels the iterations.

\code{simulate}: one data frame of \code{nsim} posterior predictive data sets
(column \code{draw}): each from one posterior draw of all participants'
parameters, with each participant's numbers of trials per condition
(censored trials without a response counted too), recorded as the model
records them (censored, truncated); the guesses of a model with \code{pc}
but no \code{contaminant_range} take each participant's range of times, as
the likelihood does. For a formula model, each participant's trials with
their factors and covariates as in the data, and the simulated \code{RT}
and \code{R} (response names).

\code{predict}: response probabilities and quantiles per participant,
condition and response, of \code{ndraws} posterior predictive data sets
(\code{draw} 1 to \code{ndraws}) and of the data (\code{draw} 0); the
probabilities are among the trials with a response, in the data as in
the predictions. For a formula model, one row per draw (\code{draw} 1 to
\code{ndraws}, each a posterior draw of every participant's coefficients),
participant, covariate row (the factors' levels and the covariates'
values, in the order of the participant's trials) and response: the
model's probability and quantiles under that draw, as \code{predict} of a
formula fit gives them; there is no \code{draw} 0, since a covariate row
holds too few trials for quantiles of the data (the quantile-probability
plot bins them).

\code{plot(type = "qp")} of a formula model: the participants' trials
pooled into panels of the factors and of \code{bins} equal-count bins of
\code{covariate}; the data's proportions and quantiles as points, the
posterior predictive (the mixture of the panel's trials' distributions,
averaged over \code{ndraws} posterior draws) as crosses joined by lines,
and the mixture under each draw as faint points.

\code{condition_parameters}: for a formula model, the group's rows are the
covariate rows of all the data sampled, each participant's those of their
own trials.
}
\references{
Gunawan, D., Hawkins, G. E., Tran, M.-N., Kohn, R. and Brown, S. D. (2020).
New estimation approaches for the hierarchical Linear Ballistic Accumulator
model. \emph{Journal of Mathematical Psychology}, 96, 102368.

Vehtari, A., Gelman, A., Simpson, D., Carpenter, B. and \enc{Bürkner}{Buerkner}, P.-C.
(2021). Rank-normalization, folding, and localization: an improved R-hat
for assessing convergence of MCMC. \emph{Bayesian Analysis}, 16, 667--718.
}
\seealso{\code{\link{fit_lba}} for maximum likelihood, one participant at a
time; \code{\link{condition_parameters}} for the parameters per condition
at the posterior means; \code{\link{loo.lba_samples}} for model comparison by
PSIS-LOO; \code{vignette("hierarchical", package = "Tevrane")}.}
\examples{
if (requireNamespace("pmwg", quietly = TRUE) && requireNamespace("posterior", quietly = TRUE) &&
    requireNamespace("future.apply", quietly = TRUE) && requireNamespace("progressr", quietly = TRUE)) {
  # Four participants of pmwg's Forstmann data: B by speed-accuracy emphasis,
  # drift by whether the accumulator matches the stimulus.
  f <- pmwg::forstmann[pmwg::forstmann$subject <= 4, ]
  data <- data.frame(subject = f$subject, E = c("accuracy", "neutral", "speed")[f$condition],
                   S = c("s_left", "s_right")[f$stim], R = c("left", "right")[f$resp], RT = f$rt)
  model <- build_model(factors = list(S = c("s_left", "s_right"), E = c("accuracy", "neutral", "speed")),
                     responses = c("left", "right"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s_left = "left", s_right = "right")), constants = c(sd_v = 1, st0 = 0))
  # Far too short for inference, a sketch of the call: sample_lba warns that
  # R-hat and the effective sample sizes are outside their limits, and the
  # summary lists them under its table.
  samples <- sample_lba(model, data, iterations = c(burn = 20, adapt = 400, sample = 50),
                        particles = 10, chains = 1, seed = 1, sampler = "pmwg")
  print(suppressWarnings(summary(samples)))
  print(coef(samples))
  print(coef(samples, "subjects"))
  print(head(simulate(samples, nsim = 1, seed = 1)))
  plot(samples, type = "chains")

  # A formula model: the drift follows a trial's numeric strength x; three
  # simulated participants, the coefficients sampled on their links' scales.
  fm <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                    formula = list(mean_v ~ M * x, B ~ 1, A ~ 1, t0 ~ 1), covariates = "x",
                    match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  set.seed(2)
  fdata <- do.call(rbind, lapply(1:3, function(s) {
    trials <- data.frame(subject = s, S = sample(c("s1", "s2"), 100, TRUE), x = runif(100, -1, 1))
    # Accumulator 1 matches the stimulus: its drift rises with x.
    sim <- rLBA(100, A = 0.5, b = 1.1, t0 = 0.2, mean_v = list(2.5 + 0.8 * trials$x, 1 + 0.2 * trials$x),
                sd_v = 1)
    cbind(trials, RT = sim$rt, R = ifelse((sim$response == 1) == (trials$S == "s1"), "r1", "r2"))
  }))
  fsamples <- suppressWarnings(sample_lba(fm, fdata, iterations = c(burn = 20, adapt = 300, sample = 50),
                                          particles = 10, chains = 1, seed = 1))
  print(coef(fsamples))
  print(head(predict(fsamples, ndraws = 2, seed = 1)))
  print(head(condition_parameters(fsamples, "subjects")))
  plot(fsamples, type = "qp", ndraws = 5, bins = 3)
}
\donttest{
if (requireNamespace("pmwg", quietly = TRUE) && requireNamespace("posterior", quietly = TRUE) &&
    requireNamespace("future.apply", quietly = TRUE) && requireNamespace("progressr", quietly = TRUE)) {
  # All 19 participants, two chains on two cores.
  f <- pmwg::forstmann
  data <- data.frame(subject = f$subject, E = c("accuracy", "neutral", "speed")[f$condition],
                   S = c("s_left", "s_right")[f$stim], R = c("left", "right")[f$resp], RT = f$rt)
  model <- build_model(factors = list(S = c("s_left", "s_right"), E = c("accuracy", "neutral", "speed")),
                     responses = c("left", "right"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s_left = "left", s_right = "right")), constants = c(sd_v = 1, st0 = 0))
  future::plan(future::multisession, workers = 2)
  samples <- sample_lba(model, data, iterations = c(burn = 300, adapt = 1000, sample = 1000),
                        particles = 30, chains = 2, seed = 1, sampler = "pmwg")
  future::plan(future::sequential)
  summary(samples)
  draws <- posterior::as_draws(samples)
  posterior::summarise_draws(posterior::subset_draws(draws, variable = c("B.accuracy", "B.neutral", "B.speed")))
  plot(samples, type = "qp")
}
}
}
\keyword{models}
