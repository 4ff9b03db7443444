\name{summary.lba_fits}
\alias{summary.lba_fits}
\alias{print.summary.lba_fits}
\alias{predict.lba_fits}
\alias{simulate.lba_fits}
\alias{plot.lba_fits}
\alias{AIC.lba_fits}
\alias{BIC.lba_fits}
\alias{nobs.lba_fits}
\title{Methods for the fits of many participants}
\description{
  \code{fit_lba(model, data, by = "subject")} fits every participant
  separately and returns an \code{"lba_fits"} object (see
  \code{\link{fit_lba}}). These methods summarise, predict, simulate and
  draw all participants at once; every table has a first column named
  after the \code{by} column.
}
\usage{
\method{summary}{lba_fits}(object, ...)
\method{print}{summary.lba_fits}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{predict}{lba_fits}(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...)
\method{simulate}{lba_fits}(object, nsim = 1, seed = NULL, ...)
\method{plot}{lba_fits}(x, type = c("qp", "cdf"), probs = c(0.1, 0.3, 0.5, 0.7, 0.9),
     panels = NULL, min_trials = 5, n_times = 200, ...)
\method{AIC}{lba_fits}(object, ..., k = 2)
\method{BIC}{lba_fits}(object, ...)
\method{nobs}{lba_fits}(object, ...)
}
\arguments{
  \item{object, x}{fits from \code{fit_lba(by = )} (for \code{print}, their
    summary).}
  \item{probs}{the probabilities of the response-time quantiles.}
  \item{nsim}{number of data sets.}
  \item{seed}{as for \code{\link{simulate.lba_fit}}: with a seed, the
    draws are reproducible and R's generator is put back afterwards.}
  \item{type, panels, min_trials, n_times}{as for
    \code{\link{plot.lba_fit}}: the quantile-probability plot or the
    defective cumulative distributions.}
  \item{k}{the penalty per free parameter.}
  \item{digits}{significant digits printed.}
  \item{...}{for \code{AIC} and \code{BIC}, further fits to tabulate
    beside \code{object}; for \code{plot}, graphical parameters for every
    panel; ignored otherwise.}
}
\details{
  \code{summary} gives, per free parameter, the mean, standard deviation,
  smallest and largest estimate across the participants whose fits
  converged; fits that did not converge are named with the optimiser's
  report and left out of that table, fits that failed are named with their
  error. It also lists each participant's log-likelihood, number of free
  parameters and trials, AIC, BIC and convergence, and their sums.

  \code{predict} and \code{simulate} stack the participants' own
  \code{\link{predict.lba_fit}} and \code{\link{simulate.lba_fit}} (each
  participant with as many trials per condition as it had), in the
  participants' order; failed fits are left out.

  \code{plot} averages over participants. The quantile-probability plot
  averages quantiles, as Ratcliff's group plots do (Ratcliff & McKoon,
  2008): each data quantile of a condition and response is the mean of the
  participants' quantiles (each participant with at least
  \code{min_trials} trials of that response), each response proportion the
  mean of the participants' proportions; the model's quantiles are
  averaged over the same participants, and its probabilities over all. The
  defective cumulative distributions average probabilities: at each time,
  the mean over participants of the proportion of trials with that
  response by then, for data and model alike.

  \code{logLik}, \code{AIC}, \code{BIC} and \code{nobs} are summed over
  participants (each participant's BIC with its own number of trials);
  \code{NA} when a fit failed. With further fits, \code{AIC} and \code{BIC}
  give R's table of \code{df} and criterion, one row per argument.
  \code{\link{anova.lba_fits}} compares the fits of nested models
  participant by participant.

  A warning or message raised while fitting one participant is given again
  with the participant in front (\code{"subject = 3: ..."}).
}
\value{
  \code{summary}: an object of class \code{"summary.lba_fits"} with
  \code{parameters} (the matrix of mean, sd, min and max), \code{fits},
  \code{not_converged} and \code{failed}. \code{predict}: a data frame as
  \code{predict.lba_fit} gives it, with the participant's column in front.
  \code{simulate}: a data frame of trials with the participant's column in
  front (\code{nsim = 1}) or a list of \code{nsim} of them, with the
  attribute \code{"seed"}. \code{AIC}, \code{BIC}: a number (or a data
  frame); \code{nobs}: a whole number. \code{plot} returns its argument
  invisibly.
}
\references{
  Ratcliff, R., & McKoon, G. (2008). The diffusion decision model: Theory
  and data for two-choice decision tasks. \emph{Neural Computation, 20}(4),
  873--922.
}
\seealso{\code{\link{fit_lba}}, \code{\link{anova.lba_fits}},
  \code{\link{condition_parameters}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B = 0.5, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
if (requireNamespace("future.apply", quietly = TRUE) &&
    requireNamespace("progressr", quietly = TRUE)) {
  people <- do.call(rbind, lapply(1:3, function(i)
    cbind(subject = i, simulate(model, 200, seed = i, parameters = truth))))
  fits <- fit_lba(model, people, by = "subject")
  summary(fits)
  head(predict(fits))
  head(simulate(fits, seed = 1))
  c(AIC = AIC(fits), BIC = BIC(fits), trials = nobs(fits))
  plot(fits, type = "qp")
}
}
