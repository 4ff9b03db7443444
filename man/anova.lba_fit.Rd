\name{anova.lba_fit}
\alias{anova.lba_fit}
\alias{anova.lba_fits}
\alias{print.anova.lba_fits}
\title{Likelihood-ratio tests and information weights of nested LBA models}
\description{
  Compares models fitted by \code{\link{fit_lba}} to the same data, each
  nested in the next (for instance thresholds that move with the
  instruction, \code{B ~ E}, against thresholds that do not, \code{B ~ 1}):
  the likelihood-ratio test of each model against the one with fewer free
  parameters, with Akaike and Schwarz (BIC) weights. For the fits of many
  participants, the comparison of every participant and the comparison
  summed over them.
}
\usage{
\method{anova}{lba_fit}(object, ...)
\method{anova}{lba_fits}(object, ...)
\method{print}{anova.lba_fits}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{object}{a fit from \code{fit_lba} (or fits from \code{fit_lba(by
    = )}).}
  \item{...}{for \code{anova}, further fits of the same class to compare
    with \code{object}; ignored by \code{print}.}
  \item{x}{the result of \code{anova} on fits of many participants.}
  \item{digits}{significant digits printed.}
}
\details{
  The fits are put in order of their number of free parameters, and each
  pair of neighbours is checked before anything is computed:
  \itemize{
    \item \strong{Same data}: the same trials (response times, responses
      and conditions, in the same order), the same factors and responses,
      the same \code{min_density} and \code{is_positive_drift}, and the
      same account of how the data were recorded: the same truncation
      windows and censoring bounds, and, where both models have
      contaminant guesses, the same range of the guesses' times
      (\code{contaminant_range}, or the data's). Likelihoods under
      different accounts are not of the same data (a truncated model's
      densities are divided by the window's probability), so such fits are
      refused, naming the difference.
    \item \strong{Nested}: every set of parameter matrices the smaller
      model can give, the larger model can give too. This is checked on
      the matrices the design fills in, at the smaller fit's estimates and
      at two points away from them: the larger model's free parameters are
      read off the smaller model's matrices and must give all of them back.
      So nesting is recognised whatever the parameterisation
      (\code{B ~ 1} is nested in \code{b ~ E}; \code{st0 = 0} in \code{st0}
      free; a derived entry in the entries it is made from; a model without
      \code{pc} in one with it, whose guesses are then 0).
  }
  Otherwise the call is refused with a message that says why (the
  parameter, accumulator and condition the larger model cannot match;
  the numbers of trials; the two models with as many free parameters).

  The statistic of a model against the previous one is the difference of
  their deviances (\eqn{-2} log-likelihood), referred to a chi-square
  distribution with the difference of their numbers of free parameters as
  degrees of freedom. Where the smaller model holds a parameter of the
  larger one at a bound of it (\code{st0 = 0}), the heading says so: the
  chi-square p-value is then conservative (the statistic follows a mixture
  of chi-squares). Where the smaller model has no contaminant guesses (no
  \code{pc}, or \code{pc} fixed at 0) and the larger one estimates one
  \code{pc} entry, \code{pc = 0} lies on the boundary of its range: the
  p-value is then that of the chi-bar-squared mixture \eqn{\frac12
  \chi^2_{d-1} + \frac12 \chi^2_d}{0.5 chi2(d - 1) + 0.5 chi2(d)}, \eqn{d} the
  difference of the numbers of free parameters (Self and Liang, 1987), and
  the heading says so. With several \code{pc} entries on that boundary the
  mixture's weights depend on how their estimates correlate, which the
  fits do not give: the p-value is \code{NA} and the heading says why
  (compare by AIC and BIC, or with one \code{pc} entry). Summed over
  participants, whose statistics are independent, \eqn{k} such entries
  give the mixture of \eqn{\chi^2_{d-k}, \ldots, \chi^2_d}{chi2(d - k), ..., chi2(d)}
  with binomial(\eqn{k}, 1/2) weights. A larger model whose log-likelihood is below the smaller
  one's missed its optimum; the heading says so and the p-value is
  \code{NA}. Fits that did not converge are named.

  Akaike weights are \eqn{\exp(-\Delta_i/2) / \sum_j \exp(-\Delta_j/2)},
  \eqn{\Delta_i} the AIC of model \eqn{i} minus the smallest AIC; Schwarz
  weights the same with BIC.

  For fits of many participants, the participants are independent: their
  log-likelihoods, numbers of free parameters, AICs and BICs add up, and so
  do their likelihood-ratio statistics and degrees of freedom, which gives
  the summed test. Participants whose fit failed under any model are left
  out and named.
}
\value{
  For \code{"lba_fit"}: an \code{"anova"} data frame with one row per
  model (fewest free parameters first, named as the arguments) and columns
  \code{npar}, \code{logLik}, \code{AIC}, \code{BIC}, \code{deviance},
  \code{Chisq}, \code{Df}, \code{Pr(>Chisq)}, \code{AIC weight} and
  \code{BIC weight}; its heading gives the calls and notes.

  For \code{"lba_fits"}: an object of class \code{"anova.lba_fits"}, a list
  with \code{total} (the table above, summed over participants),
  \code{participants} (one row per participant and model, with the
  participant's column and \code{model}), \code{preferred} (for AIC and
  BIC, how many participants give each model the largest weight),
  \code{models}, \code{calls}, \code{by}, \code{left_out} and
  \code{notes}.
}
\references{
  Self, S. G. and Liang, K.-Y. (1987). Asymptotic properties of maximum
  likelihood estimators and likelihood ratio tests under nonstandard
  conditions. \emph{Journal of the American Statistical Association}, 82,
  605--610.
}
\seealso{\code{\link{fit_lba}}, \code{\link[stats]{AIC}}}
\examples{
model <- function(B) build_model(
  factors = list(S = c("s1", "s2"), E = c("speed", "accuracy")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = B, mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
set.seed(1)
trials <- simulate(model("E"), 300, parameters = c(A = 0.5, B.speed = 0.3, B.accuracy = 0.7,
                                                   mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2))
moving <- fit_lba(model("E"), trials)
fixed <- fit_lba(model("1"), trials)
anova(fixed, moving)
}
