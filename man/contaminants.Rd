\name{contaminants}
\alias{contaminants}
\alias{censoring}
\alias{truncation}
\title{Contaminant guesses, censored trials and truncated data}
\description{
  Real data hold trials that the LBA does not produce: fast guesses and
  attention lapses, responses cut off at a deadline, trials an analysis
  removed for being too fast or too slow. A model built by
  \code{\link{build_model}} can describe each, and
  \code{\link{log_likelihood}}, \code{\link{fit_lba}},
  \code{\link[=simulate.rt_model]{simulate}} and \code{\link{predict.lba_fit}}
  apply the description.
}
\details{
  \strong{Contaminants.} With probability \code{pc} a trial is a guess:
  its time is uniform over the contaminant range and its response uniform
  among the responses (Ratcliff and Tuerlinckx, 2002). The density of
  response \eqn{r} at time \eqn{t} is then
  \deqn{(1 - pc) f_r(t) + pc \, g(t) / n}{(1 - pc) f_r(t) + pc g(t) / n}
  with \eqn{f_r} the LBA's density, \eqn{g} the uniform density and \eqn{n}
  the number of responses. \code{pc} is a parameter like the others: an
  element of \code{parameter_map} (\code{pc = "1"}, or factors such as
  \code{pc = "E"}, but not \code{"M"} or \code{"R"}), a constant
  (\code{constants = c(pc = 0.02)}), or both (\code{pc.speed} free,
  \code{pc.accuracy} fixed). Its free entries follow the LBA parameters in
  \code{\link{free_parameters}}; \code{fit_lba} starts them at 0.02 within
  [0, 1]. The range is \code{contaminant_range}, or by default the range of
  the data's times (the fitted data's, for \code{simulate} and
  \code{predict} of a fit; each participant's, for those of
  \code{\link{sample_lba}}). Observed times outside a given
  \code{contaminant_range} draw a warning that counts them: guesses have no
  density there, so the LBA alone must explain them (a slow lapse then
  pulls the drifts down). A range meant for fast guesses alone is a model
  one may choose, hence a warning rather than an error; a range meant to
  hold every guess should cover the data. With \code{pc} in a model, \code{t0} may pass
  a fast guess (its upper bound in a fit is the median time rather than the
  fastest), so one guess no longer pins \code{t0} to itself, as it does
  under the \code{min_density} floor alone.

  \strong{Censoring.} \code{censor} gives each condition a window
  [lower, upper]; a trial beyond it is recorded with \code{RT = -Inf}
  (faster than lower) or \code{RT = Inf} (slower than upper: a deadline),
  and contributes the probability of its event: for response \eqn{r} above
  \eqn{u}, \code{pLBA(Inf, r) - pLBA(u, r)}; below \eqn{l},
  \code{pLBA(l, r)}. Its response may be \code{NA} (no response given):
  then the sum over the responses, and above the bound also the
  probability that no accumulator ever finishes (possible when drifts may
  be negative). Observed times must lie inside the window.

  \strong{Truncation.} \code{truncate} gives each condition a window
  outside which no trial was kept: every contribution is divided by the
  probability of a response inside it. \code{simulate} draws until each
  condition has its number of trials inside the window. Where the model
  cannot reach a condition's window (that probability is 0), data in that
  condition are impossible and the log-likelihood is \code{-Inf}.

  The bounds belong to the model rather than to the fit call: they describe
  how the experiment recorded its data, so the likelihood and
  \code{simulate} (which records censored trials at \code{-Inf} and
  \code{Inf} and drops trials outside a truncation window) read them from
  one place, and a fit's simulations reproduce the data's form. They can
  differ by condition: a matrix with columns lower and upper, one row per
  level of a factor (or per condition), named by it, and no other rows.

  \code{log_likelihood(gradient = TRUE)} and the fits' exact gradient
  cover these terms, free \code{pc} entries included (see
  \code{\link{log_likelihood}}).

  \code{predict} includes the guesses in its probabilities and quantiles;
  its quantiles are those of the uncensored, untruncated process. The
  matrix routines (\code{\link{simulate_lba_trials}} and the others) read
  the LBA parameters only.
}
\references{
  Ratcliff, R. and Tuerlinckx, F. (2002). Estimating parameters of the
  diffusion model: approaches to dealing with contaminant reaction times and
  parameter variability. \emph{Psychonomic Bulletin & Review}, 9, 438--481.
}
\seealso{\code{\link{build_model}}, \code{\link{fit_lba}},
  \code{\link{log_likelihood}}}
\examples{
# Five per cent guesses, uniform over 0.1 to 3 s.
model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                     parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1",
                                          st0 = "1", t0 = "1", pc = "1"),
                     constants = c(sd_v = 1, st0 = 0), contaminant_range = c(0.1, 3))
truth <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.25, pc = 0.05)
data <- simulate(model, 500, seed = 1, parameters = truth)
fit <- fit_lba(model, data)
cbind(truth, estimate = coef(fit))

# A deadline at 0.8 s: slower trials are recorded as censored (RT = Inf).
deadline <- build_model(factors = list(S = "s"), responses = c("r1", "r2"),
                        parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1",
                                             st0 = "1", t0 = "1"),
                        constants = c(sd_v = 1, st0 = 0), censor = c(0, 0.8))
censored <- simulate(deadline, 500, seed = 2,
                     parameters = c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.25))
table(is.finite(censored$RT))
coef(fit_lba(deadline, censored))
}
