\name{lba_formula_fit}
\alias{lba_formula_fit}
\alias{print.lba_formula_fit}
\alias{summary.lba_formula_fit}
\alias{print.summary.lba_formula_fit}
\alias{coef.lba_formula_fit}
\alias{vcov.lba_formula_fit}
\alias{logLik.lba_formula_fit}
\alias{nobs.lba_formula_fit}
\alias{simulate.lba_formula_fit}
\alias{predict.lba_formula_fit}
\alias{predict.rt_formula_model}
\alias{condition_parameters.lba_formula_fit}
\alias{anova.lba_formula_fit}
\alias{plot.lba_formula_fit}
\title{Formula models and their fits: simulation, prediction, parameters,
  comparison and plots, trial by trial}
\description{
  A formula model (\code{\link{build_model}(formula = )}) gives every trial
  its own parameters from its covariates. These methods work per
  \emph{covariate row}: a condition (a combination of the factors' levels)
  together with one value of every covariate; trials that share a row share
  their parameters.
}
\usage{
\method{summary}{lba_formula_fit}(object, ...)
\method{logLik}{lba_formula_fit}(object, by_trial = FALSE, ...)
\method{simulate}{lba_formula_fit}(object, nsim = 1, seed = NULL, ...)
\method{predict}{lba_formula_fit}(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...)
\method{predict}{rt_formula_model}(object, parameters, data,
        probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...)
\method{condition_parameters}{lba_formula_fit}(x, ...)
\method{anova}{lba_formula_fit}(object, ...)
\method{plot}{lba_formula_fit}(x, type = "qp", covariate = x$model@formula$covariates[1],
        bins = 4, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), panels = NULL, min_trials = 5, ...)
}
\arguments{
  \item{object, x}{a fit of a formula model from \code{\link{fit_lba}}
    (class \code{lba_formula_fit}), or for \code{predict} a formula model.}
  \item{by_trial}{\code{TRUE}: each fitted trial's log-likelihood at the
    estimates, as \code{\link{log_likelihood}(by_trial = TRUE)} gives it.}
  \item{nsim}{number of data sets, each one simulated trial per fitted
    trial (at most 1e5 per call).}
  \item{seed}{\code{NULL}, or a seed for \code{\link{set.seed}}: the draws
    are then reproducible and R's generator is put back afterwards.}
  \item{parameters}{for a model: its free coefficients, named by
    \code{\link{free_parameters}(model)} or in that order.}
  \item{data}{for a model: a data frame of trials with the model's factors
    and covariates (\code{RT} and \code{R} are not needed).}
  \item{probs}{probabilities of the RT quantiles.}
  \item{type}{\code{"qp"}: the quantile-probability plot, the one a
    formula fit draws.}
  \item{covariate}{the covariate over whose bins the plot is drawn.}
  \item{bins}{number of bins of the covariate.}
  \item{panels}{factors whose levels split the panels, the bin factor
    (named \code{"<covariate> bin"}) among them; by default every factor but
    the stimulus, and the bins.}
  \item{min_trials}{fewest trials of a response in a panel for its data
    quantiles to be drawn.}
  \item{...}{for \code{anova}, further fits; for \code{plot}, graphical
    parameters; ignored otherwise.}
}
\details{
  \code{simulate} draws each trial from its own parameters with
  \code{\link{rLBA}} (R's generator), one call for all trials; with
  guesses (\code{pc}), each trial is a guess with its row's probability,
  uniform over the fit's (or the model's) \code{contaminant_range}, the
  response uniform; censoring records the times beyond its bounds as the
  data do. A truncated formula model is not simulated. The result is the
  data with \code{RT} and \code{R} replaced, a list of them when
  \code{nsim > 1}, with the seed as attribute \code{"seed"}.
  \code{simulate(model, parameters = , data = )} does the same for a model.

  \code{predict} gives, per covariate row and response, the response's
  probability and the RT quantiles of its trials (of their defective
  distribution scaled to the response, as for a cell model); the columns
  are the factors, the covariates, \code{R}, \code{probability} and
  \code{q10}, ... \code{condition_parameters} gives, per covariate row and
  accumulator, every parameter (and \code{pc} with guesses); with
  \code{fit_lba(by = )} fits, both are stacked under the participant column.

  \code{anova} compares nested fits of the same trials, formula and cell
  fits alike (e.g. a drift linear in a covariate against one drift per
  covariate value, where the cell model has a factor of those values):
  likelihood-ratio tests, AIC and BIC as for cell fits. Nesting is checked
  trial by trial at the smaller fit's estimates and at two points near
  them: the bigger model must give every trial's parameters of the
  smaller (a formula model by least squares on each link scale). Where the
  smaller model holds pc at 0, the chi-square reference is not replaced by
  the chi-bar-squared mixture as it is between cell fits.

  \code{plot} draws the quantile-probability plot over bins of one
  covariate. The bins are made from the fitted trials: they are cut at the
  quantiles of the covariate's values over the trials (\code{bins} groups of
  nearly equal size, closed on the right, the first also on the left; bins
  that share a boundary merge, so there may be fewer). Each panel is one
  combination of the other factors' levels and one bin; the data's points
  are the proportions and RT quantiles of the panel's trials, and the
  model's are those of the mixture of the panel's trials' distributions
  (each from its own parameters, weighted by its number of trials), its
  quantiles read off a grid of 2000 times from 0 to twice the slowest
  trial.
}
\value{See Details.}
\seealso{\code{\link{fit_lba}}, \code{\link{build_model}},
  \code{\link{simulate.rt_model}}, \code{\link{anova.lba_fit}}.}
\examples{
model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                     formula = list(mean_v ~ M * x, B ~ 1, A ~ 1, t0 ~ 1), covariates = "x",
                     match_map = list(M = list(s1 = "r1", s2 = "r2")),
                     constants = c(sd_v = 1, st0 = 0))
truth <- c("A.(Intercept)" = log(0.5), "B.(Intercept)" = log(0.6), "mean_v.(Intercept)" = 2.5,
           "mean_v.Mfalse" = -1.5, "mean_v.x" = 0.8, "mean_v.Mfalse:x" = -0.6,
           "t0.(Intercept)" = log(0.2))
trials <- data.frame(S = rep(c("s1", "s2"), 200), x = rep(c(-1, 0, 1, 0.5), each = 100))
data <- simulate(model, parameters = truth, data = trials, seed = 1)
head(predict(model, truth, data))
fit <- fit_lba(model, data)
summary(fit)
head(condition_parameters(fit))
simpler <- fit_lba(build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                               formula = list(mean_v ~ M, B ~ 1, A ~ 1, t0 ~ 1),
                               match_map = list(M = list(s1 = "r1", s2 = "r2")),
                               constants = c(sd_v = 1, st0 = 0)), data)
anova(simpler, fit)
plot(fit, bins = 3)
}
