\name{fit_lba}
\alias{fit_lba}
\alias{lba_fit}
\alias{print.lba_fit}
\alias{summary.lba_fit}
\alias{print.summary.lba_fit}
\alias{coef.lba_fit}
\alias{vcov.lba_fit}
\alias{logLik.lba_fit}
\alias{nobs.lba_fit}
\alias{plot.lba_fit}
\alias{lba_fits}
\alias{coef.lba_fits}
\alias{logLik.lba_fits}
\alias{as.data.frame.lba_fits}
\alias{print.lba_fits}
\title{Fit a model to observed trials by maximum likelihood}
\description{
  Maximises \code{\link{log_likelihood}} over the free parameters of a model
  with \code{\link[stats]{nlminb}}, and gives the estimates with standard
  errors from the numerical Hessian, the log-likelihood, AIC and BIC.
  \code{plot} draws the observed response times of every condition with the
  fitted model's predicted densities over them, or the quantile-probability
  plot. With \code{by}, every participant (every level of a column of the
  data) is fitted separately, through the \pkg{future} framework.
}
\usage{
fit_lba(model, data, start = NULL, lower = NULL, upper = NULL, ..., starts = NULL, by = NULL,
        na.action = getOption("na.action", "na.omit"), min_density = 1e-10)

\method{print}{lba_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{lba_fit}(object, ...)
\method{coef}{lba_fit}(object, ...)
\method{vcov}{lba_fit}(object, ...)
\method{logLik}{lba_fit}(object, by_trial = FALSE, ...)
\method{nobs}{lba_fit}(object, ...)
\method{plot}{lba_fit}(x, type = c("density", "qp", "cdf"), breaks = 30, n_times = 200, ...)

\method{coef}{lba_fits}(object, ...)
\method{logLik}{lba_fits}(object, ...)
\method{as.data.frame}{lba_fits}(x, ...)
\method{print}{lba_fits}(x, ...)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}} (type
    \code{"lba"}).}
  \item{data}{a data frame of trials, as for \code{\link{log_likelihood}}:
    \code{RT}, \code{R} and \code{Condition} (or one column per factor;
    with both, \code{Condition} is read and the factor columns must agree
    with it, or the rows that disagree are named in an error);
    or the trials prepared by \code{\link{prepare_trials}}. A data frame is
    prepared once per fit.}
  \item{start}{start values of the free parameters: all of them in the
    order of \code{\link{free_parameters}(model)}, or named by some or all
    of them (the others take their default). When \code{NULL}, a default
    derived from the data is used (see Details).}
  \item{lower, upper}{bounds for \code{nlminb}: one number for every
    parameter, one per free parameter in the model's order, or named by some
    free parameters (the others keep the bounds of their nature). When
    \code{NULL}, every parameter has the bounds of its nature (see
    Details).}
  \item{starts}{number of searches; \code{NULL} (the default) makes it 5
    when \code{st0} is a constant 0 in every cell (the searches are then
    cheapest, see Exact gradient), 1 otherwise. The first from
    \code{start}; the next
    four (as far as \code{starts} goes) from \code{start} with every
    \code{t0} moved to 0.1, 0.5, 0.3 and 0.7 of its upper bound (the
    fastest response time it applies to) and the thresholds (\code{A},
    \code{B}, \code{b}) stretched so that the median decision time stays
    what it was, since optima of real data lie at low as well as high
    \code{t0}; any others from random points around \code{start} (R's
    generator, so \code{set.seed} makes them reproducible). The best
    optimum is kept; \code{print} reports how many searches reached it
    (within 0.01 log-likelihood units), and a warning says when only one
    did.}
  \item{by}{the name of a column of \code{data} (e.g. \code{"subject"}):
    fit every level of it separately (see \sQuote{Many participants}).}
  \item{na.action}{what to do with trials that have a missing value in
    \code{RT}, \code{R} or a condition column: a function such as
    \code{\link[stats]{na.omit}} (the default, through
    \code{getOption("na.action")}), which drops them, or
    \code{\link[stats]{na.fail}}, which refuses them; or its name.}
  \item{...}{for \code{fit_lba}, further arguments to
    \code{\link[stats]{nlminb}}, such as \code{control = list(iter.max =
    300)} or \code{scale}; for \code{plot}, graphical parameters passed to
    \code{plot} for every panel; ignored by the other methods.}
  \item{min_density}{floor of every trial's density, as in
    \code{\link{log_likelihood}}. \code{print} and \code{summary} say how
    many trials sit at the floor at the estimates, and which; see
    \link{contaminants} for the better remedy for fast guesses.}
  \item{by_trial}{for \code{logLik}: \code{TRUE} gives each trial's
    log-likelihood at the estimates instead, in the fitted data's row order,
    with the attribute \code{"floored"}; with \code{na.action = na.exclude}
    the dropped trials keep their rows, as \code{NA}.}
  \item{x, object}{an \code{"lba_fit"} object from \code{fit_lba} (for the
    \code{lba_fits} methods, an \code{"lba_fits"} object from
    \code{fit_lba(by = )}).}
  \item{type}{\code{"density"}: histograms of the observed response times
    with the predicted defective densities; \code{"qp"}: the
    quantile-probability plot; \code{"cdf"}: the defective cumulative
    distributions (see Details). With \code{"qp"}, \code{...} may also
    hold \code{probs} (the quantiles' probabilities, by default 0.1, 0.3,
    0.5, 0.7, 0.9), \code{panels} (the factors whose levels get a panel
    each) and \code{min_trials} (fewest trials of a response whose
    quantiles are drawn, 5).}
  \item{digits}{significant digits printed.}
  \item{breaks}{number of histogram bins (shared by all panels) from just
    below the smallest response time to the 99.5\% quantile.}
  \item{n_times}{number of times at which the predicted densities or
    distributions are drawn.}
}
\details{
  A formula model (\code{build_model(formula = )}) is fitted by \code{nlminb}
  on its free coefficients with the exact gradient, from start values that
  the data give (each parameter's start rule on its link scale, the drift
  means from how often each accumulator wins in its condition, solved for
  the coefficients by least squares) and, with \code{starts} (default 3),
  from that start with t0's intercept lower by 0.3, 0.6, ... on the log
  scale. With \code{t0 ~ 1} on the log scale and no contaminant, t0 is
  bounded above by the fastest trial, as for a \code{parameter_map} model;
  \code{lower} and \code{upper} bound the coefficients (on their link
  scales; named by the free coefficients, or one number per coefficient);
  an estimate at a bound has no standard error. \code{by} fits every
  participant as for a \code{parameter_map} model. The result, of class
  \code{lba_formula_fit}, holds the fields of an \code{lba_fit} that its
  methods and those of \code{fit_lba(by = )} read: \code{coefficients},
  \code{se} and \code{vcov} (from the Hessian by central differences of
  the exact gradient), \code{loglik}, \code{npar}, \code{nobs},
  \code{aic}, \code{bic}, \code{convergence} (\code{code},
  \code{message}, \code{iterations}, \code{evaluations}), \code{starts}
  (the log-likelihood each search reached), \code{lower}, \code{upper},
  \code{at_bound}, and the \code{model}, \code{trials} and \code{data};
  its methods are listed in \code{\link{lba_formula_fit}}.

  The objective is \eqn{-}\code{log_likelihood(model, p, data,
  min_density)}; parameter vectors that the engine's check refuses give
  \code{Inf}, which makes \code{nlminb} step back. The data are checked and
  matched to the model's cells once, before the optimisation.

  \strong{Data.} Response times must be in seconds and > 0: a median above
  10 is refused as milliseconds, and zero, negative and \code{NaN} times
  are refused naming the rows (\code{na.action} handles \code{NA} only).
  Responses are read as labels (character or factor) of the model's
  responses. Numbers are ambiguous (0- or 1-based?) and are read as 0-based
  positions only in data shaped as \code{\link{simulate_lba_trials}}
  returns it (the columns \code{RT}, \code{R} and \code{Condition} alone,
  with 0 among the codes); otherwise they are refused. A column name given
  twice is refused. A free parameter that
  applies only to conditions without trials cannot be estimated: the error
  names those conditions.

  \strong{st0.} The likelihood is that of the standard model: with
  \code{st0} free, or fixed above 0, the non-decision time is integrated
  out trial by trial (see \code{\link{log_likelihood}}). Data simulated
  by \code{\link{simulate_lba_trials}} with \code{st0 > 0} share one
  non-decision time per accumulator and condition and do not follow this
  model; simulate with \code{\link{simulate.rt_model}} to recover
  \code{st0}.

  \strong{Invalid input.} Every bad argument is an error that names it,
  raised before the optimisation: a model not made by
  \code{\link{build_model}}, data that are not a data frame of the
  described form (see \strong{Data}), a \code{start} of the wrong length
  or with unknown names, start values that the engine's check refuses,
  bounds of the wrong length or with unknown names, a \code{starts} that
  is not a whole number \eqn{\ge 1} and a \code{by} that names no column.
  Data whose trials are all censored (\code{RT = -Inf} or \code{Inf})
  are refused: censoring alone does not fix the LBA's time scale.

  \strong{Default start.} With \eqn{m} the median and \eqn{r} the smallest
  response time: \code{t0} = 0.9 \eqn{r}; with the median decision time
  \eqn{d = \max(m - 0.9 r, 0.05)}, \code{A} and the threshold distance
  \code{B} are 0.75 \eqn{d} each (\code{b}, when the model uses it, 1.5
  \eqn{d}); \code{sd_v} is 1 and \code{st0} is \eqn{d / 5}. A drift mean
  starts at \eqn{0.5 + 2.5 p}, where \eqn{p} is the proportion of the
  trials it applies to that its accumulator won (2.5 for an accumulator that
  wins 80\% of them, 1 for one that wins 20\%), whatever factors it varies
  with; 1 when it applies to no trial.

  \strong{Bounds.} Without user bounds, \code{A}, \code{B}, \code{b} and
  \code{st0} are at least 0, \code{sd_v} at least 1e-6, and \code{t0} lies
  between 0 and the fastest response time of the trials whose responding
  accumulator it applies to; drift means are unbounded. An estimate within
  1e-4 of a bound is flagged (\code{at_bound}, and a line of \code{print}
  and \code{summary}) and has no standard error. A lower bound above the
  upper one (a user's lower bound for \code{t0} above the fastest response
  time, \code{upper = c(A = -1)}) is an error that names the parameter.

  \strong{t0 at the fastest trial.} When the estimate of \code{t0} sits at
  its upper bound from the data, the fastest trial it applies to has a
  decision time of 0 and its density sits at the \code{min_density}
  floor: the fit has in effect dropped that trial, and the other estimates
  move to suit the rest (a single fast guess can do this). A warning then
  names the trial's row and time and suggests the contaminant parameter
  \code{pc} or removing the trial.

  \strong{Exact gradient.} For every model except one with censored or
  truncated trials whose \code{st0} may differ between the accumulators of
  a cell, \code{nlminb} gets the exact gradient of the log-likelihood (see
  \code{\link{log_likelihood}}), computed with the value in one call, and
  a Hessian: a forward difference of that gradient where each run starts
  (its columns in one call, of relative step 1e-4), updated from the gradients after that (BFGS).
  Quasi-Newton steps that start from the curvature itself converge in tens
  of iterations where those that start from a scaled identity crawl along
  the ridges of the trade-off between thresholds, drift rates and
  \code{t0}. Each search goes to the nearest optimum, so each search from
  a spread or random origin first holds \code{t0} where its origin puts it
  (when \code{t0} is free) while the other parameters move, then lets
  every parameter move from there: which of the optima at low and high
  \code{t0} such a search reaches is decided by the origin's \code{t0}.
  The first search, from \code{start}, moves every parameter from the
  outset. The parameters are scaled by their values where
  each run starts (unless \code{scale} is given) and, unless \code{control}
  is given, each search is restarted from where it stopped, with a new
  difference Hessian, up to four runs, while a run still gains more than
  1e-6; the iterations and evaluations reported are summed over the runs
  (with \code{control}, its limits hold for the held and the free run
  each), a difference Hessian counting as one gradient per parameter.
  A free \code{st0} is kept at 1e-4 or above by the searches, where one
  \code{st0} shared by a cell's accumulators takes the likelihood's
  Chebyshev panels of the race density over time instead of an integral
  per trial; an estimate there
  counts as at its lower bound 0, and its log-likelihood lies below that of
  \code{st0 = 0} by about 1e-4 times the derivative in \code{st0}.
  Otherwise \code{nlminb} takes its gradient from finite
  differences of the value.

  \strong{Standard errors.} The Hessian of \eqn{-}log-likelihood over the
  estimates not at a bound is computed from central differences, of
  relative step 1e-4 (at least 1e-6, never crossing a bound): of the exact
  gradient where there is one (2 gradients per parameter, evaluated in one
  call; the search's last restart, which confirms the optimum at the
  estimates, has already taken the gradients of the upper steps for its own
  difference Hessian, and they are reused), otherwise of the value, as
  \code{\link[stats]{optimHess}} does. Its inverse is the covariance matrix (\code{vcov});
  when it is not positive definite or cannot be computed (a parameter the
  data do not inform, a likelihood that is not smooth there) the covariance
  and standard errors are \code{NA} and a warning says so. The estimates
  are kept whatever the Hessian does.

  \strong{Convergence.} \code{nlminb} reports \dQuote{false convergence}
  when it starts at the optimum (as \code{update(fit, start = coef(fit))}
  does). Such a stop counts as converged when a Newton step from the
  estimates would gain less than 1e-3 log-likelihood units; the message
  then says so. Every other stop that \code{nlminb} does not report as a
  convergence (iteration or evaluation limits, errors in its input) is
  printed as \dQuote{Did not converge} and draws a warning that says how to
  go on (from the estimates, or with more steps through \code{control}).

  \strong{Information criteria.} With \eqn{k} free parameters and \eqn{n}
  trials, AIC = \eqn{-2 \ell + 2k} and BIC = \eqn{-2 \ell + k \log n};
  \code{stats::AIC} and \code{stats::BIC} give the same numbers through
  \code{logLik}.

  \strong{The pictures.} With \code{type = "density"}, \code{plot} draws
  one panel per condition of the model, side by side (two conditions in a
  row, four in a square): the observed response times of every response as
  a histogram scaled as a defective density (counts divided by the
  condition's number of trials and the bin width, so that the bars of all
  responses together have area 1), and the predicted defective density of
  that response, from \code{\link{dLBA}} at the estimates (\code{st0}
  integrated out), drawn over it as a line of the same colour.

  With \code{type = "qp"}, the quantile-probability plot of Ratcliff and
  McKoon (2008): one panel per combination of the levels of \code{panels}
  (by default every factor except the stimulus factor that
  \code{match_map} scores, e.g. one panel per instruction). In a panel,
  every condition and response of the panel is a column of points: its
  response-time quantiles (y) at its response probability (x), so correct
  responses lie right of 0.5 and errors left of it, one colour per
  stimulus. Data are filled points at the observed proportions; the model
  (\code{\link{predict.lba_fit}}) is crosses at its own predicted
  probabilities, the crosses of each quantile joined by a line in order of
  probability. Quantiles of a response with fewer than \code{min_trials}
  trials are not drawn. The legend sits below the panels.

  With \code{type = "cdf"}, one panel per condition: for every response,
  the proportion of the condition's trials that gave that response by
  each time (the defective cumulative distribution), data as a step line,
  model (\code{\link{pLBA}}) as a dashed line of the same colour.

  The standard model (\code{\link{dLBA}}) draws one non-decision time per
  trial: the predictions need one \code{st0} for all accumulators and the
  same \code{is_positive_drift} for all. \code{plot} of fits of many
  participants averages them (\code{\link{plot.lba_fits}}).

  \strong{Many participants.} \code{fit_lba(model, data, by = "subject")}
  splits the data by that column and fits every part with the other
  arguments, through \code{\link[future.apply]{future_lapply}} with
  \code{future.seed = TRUE} (so random starts are reproducible whatever the
  plan). The \pkg{future} plan decides where the fits run: sequentially by
  default, \code{future::plan(future::multisession)} on the cores of one
  machine, \code{plan(cluster)} or \pkg{future.batchtools} on a cluster or
  an HPC scheduler. Progress is signalled through \pkg{progressr}: wrap the
  call in \code{progressr::with_progress()} to see it. A participant whose
  fit fails keeps its place with the error message; the others are kept.
  In a worker process each fit evaluates the likelihood on one thread
  (\code{\link{lba_threads}}), since the plan already shares the cores out
  among the workers.
  Needs the packages \pkg{future.apply} and \pkg{progressr}.
}
\value{
  \code{fit_lba} returns an object of class \code{"lba_fit"}, a list with
  \item{coefficients}{the estimates, named as \code{free_parameters(model)}.}
  \item{se}{their standard errors (\code{NA} when the Hessian is not
    positive definite).}
  \item{vcov, hessian}{the covariance matrix of the estimates and the
    Hessian of \eqn{-}log-likelihood at them.}
  \item{loglik, aic, bic}{the log-likelihood at the estimates (the
    objective evaluated there), AIC and BIC.}
  \item{npar, nobs}{the number of free parameters and of trials.}
  \item{at_bound}{for every estimate, whether it lies on a bound.}
  \item{convergence}{the optimiser's report for the best search:
    \code{code} (0 when converged), \code{message}, \code{iterations} and
    \code{evaluations}.}
  \item{start, lower, upper, min_density}{the values used.}
  \item{starts}{the origins of the searches (a matrix, one row per search)
    and the log-likelihood each reached.}
  \item{trial_loglik, floored}{each trial's log-likelihood at the
    estimates, and the rows whose density lies below \code{min_density}.}
  \item{na.action}{the trials dropped for missing values (as
    \code{\link[stats]{na.omit}} records them), or \code{NULL}.}
  \item{model, trials, data_form, call}{the model, the trials as matched to
    its cells, the form of the data's condition and response columns (for
    \code{\link{simulate.lba_fit}}), and the call.}

  \code{coef}, \code{vcov} and \code{nobs} return those elements;
  \code{logLik} an object of class \code{"logLik"} with attributes
  \code{df} and \code{nobs}; \code{summary} an object of class
  \code{"summary.lba_fit"} with a coefficient table (estimate, standard error
  and 95\% Wald interval), the correlation matrix of the estimates and the
  number of trials per condition. \code{print} and \code{plot} return their
  argument invisibly.

  With \code{by}, \code{fit_lba} returns an object of class
  \code{"lba_fits"}: a list named by the levels, each element the
  \code{"lba_fit"} of that level (\code{fits[["7"]]}), or, for a fit that
  failed, a list with its \code{error} message. \code{coef} gives a matrix
  (levels by free parameters, \code{NA} rows for failed fits);
  \code{logLik} the sum of the log-likelihoods with the summed number of
  free parameters as \code{df} (\code{NA} when a fit failed);
  \code{as.data.frame} one row per level and parameter with columns named
  after \code{by}, \code{parameter}, \code{estimate}, \code{se},
  \code{at_bound}, \code{converged} and \code{error}.
}
\references{
  Ratcliff, R., & McKoon, G. (2008). The diffusion decision model: Theory
  and data for two-choice decision tasks. \emph{Neural Computation, 20}(4),
  873--922.
}
\seealso{\code{\link{summary.lba_fits}} (methods for many participants),
  \code{\link{anova.lba_fit}}, \code{\link{condition_parameters}},
  \code{\link{log_likelihood}}, \code{\link{build_model}},
  \code{\link{predict.lba_fit}}, \code{\link{simulate.rt_model}},
  \code{\link{simulate_lba_trials}}, \code{\link[stats]{nlminb}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(1)
trials <- simulate_lba_trials(model, truth, 2000)

fit <- fit_lba(model, trials)   # default start from the data
fit
summary(fit)
cbind(truth, estimate = coef(fit), se = sqrt(diag(vcov(fit))))
AIC(fit)
plot(fit)
plot(fit, type = "qp")
plot(fit, type = "cdf")

# Several participants, one fit each (sequentially here; after
# future::plan(future::multisession) on the cores of this machine).
if (requireNamespace("future.apply", quietly = TRUE) &&
    requireNamespace("progressr", quietly = TRUE)) {
  people <- do.call(rbind, lapply(1:3, function(i) {
    d <- simulate(model, 200, seed = i, parameters = truth)
    cbind(subject = i, d)
  }))
  fits <- fit_lba(model, people, by = "subject")
  coef(fits)
  logLik(fits)
  head(as.data.frame(fits))
}
}
