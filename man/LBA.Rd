\name{LBA}
\alias{LBA}
\alias{dLBA}
\alias{pLBA}
\alias{qLBA}
\alias{rLBA}
\title{The standard Linear Ballistic Accumulator: density, distribution,
  quantiles and random trials}
\description{
  Defective density (\code{dLBA}), defective distribution function
  (\code{pLBA}) and quantile function (\code{qLBA}) of a response of the
  standard LBA (Brown and Heathcote, 2008) winning the race, and random
  trials (\code{rLBA}), with the arguments of the functions of the same
  names in rtdists 0.11. Drift rates may be normal (truncated at 0 or not),
  gamma, Frechet or log-normal (Terry et al., 2015). Times are in seconds.
}
\usage{
dLBA(rt, response, A, b, t0, ..., st0 = 0,
     distribution = c("norm", "gamma", "frechet", "lnorm"),
     args.dist = list(), silent = FALSE)
pLBA(rt, response, A, b, t0, ..., st0 = 0,
     distribution = c("norm", "gamma", "frechet", "lnorm"),
     args.dist = list(), silent = FALSE)
qLBA(p, response, A, b, t0, ..., st0 = 0,
     distribution = c("norm", "gamma", "frechet", "lnorm"),
     args.dist = list(), silent = FALSE, interval = c(0, 10),
     scale_p = FALSE, scale_max = Inf)
rLBA(n, A, b, t0, ..., st0 = 0,
     distribution = c("norm", "gamma", "frechet", "lnorm"),
     args.dist = list(), silent = FALSE)
}
\arguments{
  \item{rt}{response times in seconds, one per trial (\code{Inf} allowed:
    \code{pLBA(Inf)} is the probability of the response), or a data frame
    with columns \code{rt} and \code{response}.}
  \item{response}{the accumulator whose winning is asked about, one per
    trial (recycled): a whole number, 1 for the first accumulator, or a
    factor, whose first level is the first accumulator.}
  \item{p}{probabilities, one per trial, or a data frame with columns
    \code{p} and \code{response}.}
  \item{n}{the number of trials, a whole number.}
  \item{A}{range of the uniform start point, \eqn{\ge 0}.}
  \item{b}{threshold, \eqn{\ge} \code{A}.}
  \item{t0}{lower end of the non-decision time (seconds), \eqn{\ge 0}.}
  \item{\dots}{the drift parameters, named: \code{mean_v} and \code{sd_v}
    (\code{distribution = "norm"}), \code{shape_v} and \code{rate_v} or
    \code{scale_v} (\code{"gamma"}), \code{shape_v} and \code{scale_v}
    (\code{"frechet"}), \code{meanlog_v} and \code{sdlog_v}
    (\code{"lnorm"}).}
  \item{st0}{width of the uniform non-decision time (seconds), \eqn{\ge 0};
    one per trial (recycled).}
  \item{distribution}{the distribution of the drift rates.}
  \item{args.dist}{a list; \code{posdrift} (default \code{TRUE}) truncates
    normal drifts at 0. \code{robust} is accepted and changes nothing: the
    computation is robust throughout.}
  \item{silent}{accepted for rtdists' scripts; nothing is printed either way.}
  \item{interval}{the range of times searched by \code{qLBA}.}
  \item{scale_p}{if \code{TRUE}, \code{qLBA} gives quantiles of \code{p}
    times the probability of the response finishing by \code{scale_max},
    that is quantiles of the response's own time distribution.}
  \item{scale_max}{see \code{scale_p}.}
}
\details{
  \strong{The model.} In every trial each accumulator starts at a point
  drawn uniformly from [0, \code{A}] and rises at a drift rate drawn from
  \code{distribution} (the normal truncated at 0 per accumulator when
  \code{posdrift} is \code{TRUE}, and then renormalised) until it reaches
  \code{b}; the first to arrive gives the response. The trial has one
  non-decision time, \code{t0 + st0 * U} with \eqn{U} uniform on [0, 1],
  added to the decision time.

  \strong{Argument forms (as rtdists).} \code{A}, \code{b} and \code{t0}:
  a vector is trialwise (recycled over the trials, the same for every
  accumulator); a list gives one such vector per accumulator. Drift
  parameters: a vector gives one value per accumulator (a single value
  serves all); a list gives one trialwise vector per accumulator. The number
  of accumulators is the longest drift parameter. A trialwise vector must
  have a length that divides the number of trials.

  \strong{st0.} \code{dLBA} integrates the non-decision time out of each
  trial by adaptive Gauss-Kronrod quadrature (relative accuracy about 1e-8;
  the same integral as \code{\link{log_likelihood}}), so a trial's density
  does not depend on any random draw. With \code{st0 = 0} the density is the
  closed form and equals rtdists' to about 1e-13 or better where rtdists is exact.

  \strong{pLBA and qLBA.} \code{pLBA} integrates the density adaptively (no
  time grid) to an absolute accuracy well below 1e-8; with \code{st0 > 0}
  as two single integrals of the \code{st0 = 0} density. The integrals are
  cut where an accumulator's finishing time steps sharply, which it does
  near (b - A) / v and b / v after t0 when its drift barely spreads (a small
  \code{sd_v}, a large gamma shape): there, and with a small \code{A}, the
  density is a peak a few milliseconds wide that an integral over a longer
  range would otherwise miss. The results are
  defective: \code{pLBA(Inf, r)} is the probability of response \code{r},
  and these sum to 1 over the responses when every drift is truncated at 0.
  \code{qLBA} returns the time in \code{interval} at which \code{pLBA}
  reaches \code{p} (or \code{p} times \code{pLBA(scale_max)} with
  \code{scale_p = TRUE}), to about 1e-12 in probability; \code{NA} (without
  a warning) when the response never gets that probable within
  \code{interval}. \code{p = 0} gives the start of the response's support;
  where \code{pLBA} stops rising (as after the last time a response can
  win with fixed drifts), the quantile of its top value is where it stops,
  so that \code{p = 1} with \code{scale_p = TRUE} gives the end of the
  support.

  \strong{Missing values and early times.} \code{NA} in \code{rt}, \code{p}
  or \code{response} gives \code{NA}; a time before the non-decision time
  has density and probability 0.

  \strong{Trials that never finish.} With \code{posdrift = FALSE} every drift
  can be negative, and then no accumulator reaches its threshold.
  \code{rLBA} keeps such trials, with \code{rt = Inf} and \code{response =
  NA}, and always returns exactly \code{n} rows; rtdists' \code{rLBA} drops
  them with a warning and returns fewer rows.

  \strong{Random numbers.} \code{rLBA} draws from R's generator, per trial:
  for each accumulator in order a uniform start point and then a drift,
  then one uniform for the non-decision time. \code{set.seed} reproduces
  the trials.

  \strong{Threads and normal functions.} \code{dLBA}, \code{qLBA} and
  \code{pLBA} (when the parameters vary between trials) spread their trials
  over the threads of \code{\link{lba_threads}}, with the same values on any
  number of threads; \code{pLBA} with the same parameters in every trial
  builds each time's value on the previous one's (the same values as
  separate calls, to the accuracy of the integrals) and runs on one thread, and
  \code{rLBA} draws on R's thread. The normal density and distribution
  function come from the engine's fast implementation of Cody's
  approximation (the one R's \code{pnorm} uses), within 1e-13 relative of
  R's.

  \strong{A drift without spread.} \code{sd_v = 0} (for
  \code{distribution = "norm"}) is the limit of the model as \code{sd_v}
  shrinks to 0: the rate is fixed at \code{mean_v} and only the start point
  varies, uniform on [0, A]. For \code{mean_v > 0} the accumulator finishes
  at a time uniform on [(b - A) / mean_v, b / mean_v] after t0, with density
  \code{mean_v / A} on that closed interval and 0 outside; with
  \code{posdrift} the truncation denominator Phi(mean_v / sd_v) is then 1.
  For \code{mean_v <= 0} it never finishes (density and distribution 0),
  with or without \code{posdrift}. \code{sd_v = 0} may be given for some
  accumulators and not others. With \code{A = 0} as well the finishing time
  is the single point b / mean_v, which has no density: \code{dLBA},
  \code{pLBA} and \code{qLBA} refuse that pair, and \code{rLBA} draws it.

  \strong{Checks.} Every parameter value is checked before any work: a
  value that is not finite, \code{A < 0}, \code{b < A}, \code{t0 < 0},
  \code{st0 < 0}, \code{sd_v < 0}, \code{sd_v = 0} with \code{A = 0}
  (except in \code{rLBA}), a non-positive \code{sdlog_v}, shape, rate or scale,
  a \code{response} outside 1 to the number of accumulators and lengths
  that do not recycle are errors whose message names the parameter, where
  it sits (\code{A[3]}, \code{mean_v[[2]][5]}) and its value.

  \strong{Differences from rtdists.} Where rtdists' closed forms lose
  precision (far in the tails of the gamma and log-normal densities, the
  Frechet distribution function far in its tail, and the gamma function of
  negative order for Frechet shapes below 1), these functions stay accurate.
  \code{pLBA} and \code{qLBA} are exact rather
  than computed to \code{integrate}'s and \code{optimize}'s default
  tolerances. A single accumulator is allowed.

  \strong{Masking.} rtdists exports functions of the same four names:
  whichever package was attached last wins. Call
  \code{Tevrane::dLBA} or \code{rtdists::dLBA} to be explicit.
}
\value{
  \code{dLBA}, \code{pLBA} and \code{qLBA}: a numeric vector with one
  element per trial. \code{rLBA}: a data frame of \code{n} rows with columns
  \code{rt} (seconds) and \code{response} (integer, the winning
  accumulator from 1).
}
\references{
  Brown, S. D. and Heathcote, A. (2008). The simplest complete model of
  choice response time: Linear ballistic accumulation. \emph{Cognitive
  Psychology}, 57(3), 153--178.

  Terry, A., Marley, A. A. J., Barnwal, A., Wagenmakers, E.-J., Heathcote,
  A. and Brown, S. D. (2015). Generalising the drift rate distribution for
  linear ballistic accumulators. \emph{Journal of Mathematical Psychology},
  68--69, 49--58.
}
\seealso{
  \code{\link{log_likelihood}} for designs; \code{\link{dlba}},
  \code{\link{rlba_r}} for the routines on a parameter matrix.
}
\examples{
rt <- c(0.4, 0.6, 0.9)
dLBA(rt, 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = 0.1)
# The probability of each response, and where half of response 1 is done.
pLBA(c(0.5, Inf), 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1)
qLBA(c(0.1, 0.5), 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1,
     scale_p = TRUE)
# Without spread in the drifts (sd_v = 0), and close to it.
dLBA(rt, 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 0)
dLBA(rt, 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1e-4)
# Parameters per accumulator as lists; gamma drifts.
dLBA(rt, 2, A = list(0.4, 0.6), b = list(1, 1.2), t0 = 0.2,
     shape_v = c(2, 1.5), rate_v = c(2, 1.5), distribution = "gamma")
set.seed(1)
trials <- rLBA(1000, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1,
               st0 = 0.1)
head(trials)
table(trials$response) / 1000
}
