\name{predict.lba_fit}
\alias{predict.lba_fit}
\title{Predicted response probabilities and response-time quantiles of a fit}
\description{
  For every condition and response of the fitted model, the probability of
  that response and the quantiles of its response times, from the standard
  LBA at the estimates (\code{\link{pLBA}} and \code{\link{qLBA}}).
}
\usage{
\method{predict}{lba_fit}(object, probs = c(0.1, 0.3, 0.5, 0.7, 0.9), ...)
}
\arguments{
  \item{object}{an \code{"lba_fit"} from \code{\link{fit_lba}}.}
  \item{probs}{the quantiles' probabilities, strictly between 0 and 1; at
    most 1000 of them (each quantile is a root search over integrals).}
  \item{...}{ignored.}
}
\details{
  The probability of response \eqn{r} is \code{pLBA(Inf, r, ...)} with the
  condition's parameters; its quantiles are those of the response times of
  the trials that gave \eqn{r}, \code{qLBA(probs, r, ..., scale_p = TRUE)}.
  A response that the model never gives has \code{NA} quantiles. As for
  \code{\link{simulate.rt_model}}, the model must have one \code{st0} for
  all accumulators.
}
\section{Invalid input}{
  \code{probs} must be numbers strictly between 0 and 1; anything else is
  the error \code{"probs must be numbers strictly between 0 and 1"}, and
  more than 1000 of them are refused with their count. A fit
  whose model gives its accumulators different \code{st0} cannot be
  predicted from the standard model and is refused with a message.
}
\value{
  A data frame with one row per condition and response: one factor column
  per factor of the model, \code{R} (a factor of the response labels),
  \code{probability}, and one column per element of \code{probs} named
  \code{"q"} and the percentage (\code{q10}, \code{q30}, \ldots), in
  seconds. The probabilities of a condition sum to 1 when the drifts are
  truncated at zero.
}
\seealso{\code{\link{fit_lba}} (\code{plot(fit, type = "qp")} draws these
  predictions beside the data), \code{\link{pLBA}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
fit <- fit_lba(model, simulate(model, 1000, seed = 3, parameters = truth))
predict(fit)
}
