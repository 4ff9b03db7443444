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
\title{Fit a model to observed trials by maximum likelihood}
\description{
  Maximises \code{\link{log_likelihood}} over the free parameters of a model
  with \code{\link[stats]{nlminb}}, and gives the estimates with standard
  errors from the numerical Hessian, the log-likelihood, AIC and BIC.
  \code{plot} draws the observed response times of every condition with the
  fitted model's predicted densities over them.
}
\usage{
fit_lba(model, data, start, lower = -Inf, upper = Inf, ..., min_density = 1e-10)

\method{print}{lba_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{lba_fit}(object, ...)
\method{coef}{lba_fit}(object, ...)
\method{vcov}{lba_fit}(object, ...)
\method{logLik}{lba_fit}(object, ...)
\method{nobs}{lba_fit}(object, ...)
\method{plot}{lba_fit}(x, breaks = 30, n_times = 200, ...)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}} (type
    \code{"lba"}).}
  \item{data}{a data frame of trials, as for \code{\link{log_likelihood}}:
    \code{RT}, \code{R} and \code{Condition} (or one column per factor);
    or the trials prepared by \code{\link{prepare_trials}}. A data frame is
    prepared once per fit.}
  \item{start}{start values of the free parameters, in the order of
    \code{\link{free_parameters}(model)} or named by them. When missing, a
    default derived from the data is used (see Details).}
  \item{lower, upper}{bounds for \code{nlminb}: one number for every
    parameter, one per free parameter in the model's order, or named by some
    free parameters (the others unbounded).}
  \item{...}{for \code{fit_lba}, further arguments to
    \code{\link[stats]{nlminb}}, such as \code{control = list(iter.max =
    300)} or \code{scale}; for \code{plot}, graphical parameters passed to
    \code{plot} for every panel; ignored by the other methods.}
  \item{min_density}{floor of every trial's density, as in
    \code{\link{log_likelihood}}.}
  \item{x, object}{an \code{"lba_fit"} object from \code{fit_lba}.}
  \item{digits}{significant digits printed.}
  \item{breaks}{number of histogram bins (shared by all panels) from just
    below the smallest response time to the 99.5\% quantile.}
  \item{n_times}{number of times at which the predicted densities are
    drawn.}
}
\details{
  The objective is \eqn{-}\code{log_likelihood(model, p, data,
  min_density)}; parameter vectors that the engine's check refuses give
  \code{Inf}, which makes \code{nlminb} step back. The data are checked and
  matched to the model's cells once, before the optimisation.

  \strong{Default start.} With \eqn{m} the median and \eqn{r} the smallest
  response time: \code{t0} = 0.9 \eqn{r}; with the median decision time
  \eqn{d = \max(m - 0.9 r, 0.05)}, \code{A} and the threshold distance
  \code{B} are 0.75 \eqn{d} each (\code{b}, when the model uses it, 1.5
  \eqn{d}); \code{mean_v} is 2 for the entries of M's level \code{"true"}
  (the accumulator that matches the stimulus) and 1 for all others;
  \code{sd_v} is 1 and \code{st0} is \eqn{d / 5}. Every entry of a parameter
  starts at the same value.

  \strong{Standard errors.} The Hessian of \eqn{-}log-likelihood at the
  estimates is computed by \code{\link[stats]{optimHess}} with central
  differences of relative step 1e-4 (at least 1e-6). Its inverse is the
  covariance matrix (\code{vcov}); when it is not positive definite (a
  parameter the data do not inform, an estimate on a bound or where the
  likelihood is not smooth) the covariance and standard errors are
  \code{NA} and a warning says so. Estimates on a bound given by
  \code{lower} or \code{upper} do not have the usual standard errors.

  \strong{Information criteria.} With \eqn{k} free parameters and \eqn{n}
  trials, AIC = \eqn{-2 \ell + 2k} and BIC = \eqn{-2 \ell + k \log n};
  \code{stats::AIC} and \code{stats::BIC} give the same numbers through
  \code{logLik}.

  \strong{The picture.} \code{plot} draws one panel per condition of the
  model, side by side (two conditions in a row, four in a square). For every response, the observed response times of the condition
  are shown as a histogram scaled as a defective density (counts divided by
  the condition's number of trials and the bin width, so that the bars of
  all responses together have area 1), and the model's predicted defective
  density of that response, from \code{\link{dlba}} of the condition's
  parameter matrix at \code{n_times} times, is drawn over it as a line of
  the same colour. When \code{st0 > 0}, the prediction averages
  \code{dlba} with \code{st0} set to 0 over 50 non-decision times
  \code{t0 + st0 (i - 0.5) / 50}, to match the likelihood, which integrates
  \code{st0} out (see \code{\link{log_likelihood}}). \code{dlba} draws
  uniforms; \code{plot} restores R's generator state afterwards.
}
\value{
  \code{fit_lba} returns an object of class \code{"lba_fit"}, a list with
  \item{coefficients}{the estimates, named as \code{free_parameters(model)}.}
  \item{se}{their standard errors (\code{NA} when the Hessian is not
    positive definite).}
  \item{vcov, hessian}{the covariance matrix of the estimates and the
    Hessian of \eqn{-}log-likelihood at them.}
  \item{loglik, aic, bic}{the maximised log-likelihood, AIC and BIC.}
  \item{npar, nobs}{the number of free parameters and of trials.}
  \item{convergence}{the optimiser's report: \code{code} (0 when
    \code{nlminb} reports convergence), \code{message}, \code{iterations}
    and \code{evaluations}.}
  \item{start, lower, upper, min_density}{the values used.}
  \item{model, trials, call}{the model, the trials as matched to its cells,
    and the call.}

  \code{coef}, \code{vcov} and \code{nobs} return those elements;
  \code{logLik} an object of class \code{"logLik"} with attributes
  \code{df} and \code{nobs}; \code{summary} an object of class
  \code{"summary.lba_fit"} with a coefficient table (estimate, standard error
  and 95\% Wald interval), the correlation matrix of the estimates and the
  number of trials per condition. \code{print} and \code{plot} return their
  argument invisibly.
}
\seealso{\code{\link{log_likelihood}}, \code{\link{build_model}},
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
}
