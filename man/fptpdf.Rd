\name{fptpdf}
\alias{fptpdf}
\alias{fptcdf}
\title{First-passage density and distribution of one accumulator}
\description{
  Density and distribution of the time at which the first accumulator of a
  Linear Ballistic Accumulator model reaches its threshold, ignoring the race
  with the other accumulators.
}
\usage{
fptpdf(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
       debug = FALSE)
fptcdf(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
       debug = FALSE)
}
\arguments{
  \item{x}{numeric vector of observed times in seconds (decision time plus
    non-decision time).}
  \item{parameter_r}{numeric matrix with one column per accumulator and the
    parameters in its rows, in this order: \code{A} (upper end of the
    start-point range, in units of evidence), \code{b} (threshold, in the
    same units), \code{mean_v} (mean drift rate, evidence per second),
    \code{sd_v} (standard deviation of the drift rate across trials),
    \code{st0} (width of the non-decision time range, seconds) and
    \code{t0} (lower end of the non-decision time, seconds). Row names,
    when given in another order, are read: the six names in any order;
    other row names are refused. Without row names, or with the first rows
    named in this order, the rows are read by position and rows after the
    sixth are ignored. Only the first column is evaluated here.}
  \item{is_positive_drift}{logical vector with one entry per accumulator:
    \code{TRUE} truncates that accumulator's drift-rate distribution to
    positive values. By default every accumulator is truncated.}
  \item{debug}{if \code{TRUE}, print the parameter table to the console.}
}
\details{
  For the first accumulator, with decision time \eqn{t = x - t_0'}{t = x - t0'}
  (\eqn{t_0'}{t0'} the non-decision time drawn for this call, see below),
  \eqn{z_1 = (b - A - tv)/(ts)}{z1 = (b - A - t v)/(t s)} and
  \eqn{z_2 = (b - tv)/(ts)}{z2 = (b - t v)/(t s)}, the density is
  \deqn{f(t) = \frac{s\,(\phi(z_1) - \phi(z_2)) + v\,(\Phi(z_2) - \Phi(z_1))}{A\,D}}{f(t) = (s (phi(z1) - phi(z2)) + v (Phi(z2) - Phi(z1))) / (A D)}
  and the distribution
  \deqn{F(t) = \frac{1}{D}\left(1 + \frac{ts\,(\phi(z_1) - \phi(z_2)) + (b - tv - A)\,\Phi(z_1) - (b - tv)\,\Phi(z_2)}{A}\right),}{F(t) = (1 + (t s (phi(z1) - phi(z2)) + (b - t v - A) Phi(z1) - (b - t v) Phi(z2)) / A) / D,}
  where \eqn{v} = \code{mean_v}, \eqn{s} = \code{sd_v}, and \eqn{D} is
  \eqn{\Phi(v/s)}{Phi(v/s)}, the probability of a positive drift, when the
  drift is truncated (never below 1e-10) and 1 otherwise. When \code{A} is
  below 1e-10 the limits for a fixed start point are used:
  \eqn{f(t) = b/t^2\,\phi((b/t - v)/s)/(s D)}{f(t) = b/t^2 phi((b/t - v)/s)/(s D)}
  and \eqn{F(t) = P(\mathrm{drift} > b/t)/D}{F(t) = P(drift > b/t)/D}.

  The density is never below 1e-10, also before the non-decision time, and
  a density that is not a number is returned as 1e-10. The distribution is
  0 before the non-decision time and is clamped to [0, 1]; a \code{NaN}
  stays \code{NaN}.

  The other columns of \code{parameter_r} take part only in the random
  draws described below.
}
\section{Invalid input}{
  The form of the arguments is checked before any random draw, and a wrong
  form is an error: a \code{parameter_r} that is not a numeric matrix with
  six rows (\code{"parameter_r must have six rows (A, b, mean_v, sd_v,
  st0, t0); it has 5"}) or with other row names than the six parameter
  names, an \code{is_positive_drift} without one entry per
  accumulator, or an \code{x} that cannot be read as numbers. The parameter
  values are not validated: a negative \code{A} or an \code{A} above
  \code{b} gives whatever the formulas give, and a missing time gives the
  floor 1e-10 (\code{fptpdf}) or \code{NA} (\code{fptcdf}). Use
  \code{\link{n1PDF}} or \code{\link{validate_lba_parameters}} to check
  parameters first.
}
\section{Random numbers}{
  Every call starts from a built-in two-accumulator parameter set and then
  loads \code{parameter_r}; each of the two loads draws one uniform per
  accumulator from R's generator to fix the non-decision time
  \eqn{t_0' = t_0 + s_{t0} U}{t0' = t0 + st0 * U} of each accumulator. A call
  with \eqn{n} accumulators thus takes \eqn{2 + n} uniforms, whatever
  \code{st0}; \code{set.seed} before the call reproduces its result, and R's
  next random number after the call is the one that follows these draws.
  The variability \code{st0} is not integrated out: one non-decision time
  is drawn per call and used for every element of \code{x}, so with
  \code{st0 > 0} two calls give different values unless the seed is reset.
}
\value{
  A numeric vector of the length of \code{x}: the density (\code{fptpdf})
  or the probability of having reached the threshold by \code{x}
  (\code{fptcdf}) of the first accumulator.
}
\seealso{
  \code{\link{dlba}} for the densities of winning the race,
  \code{\link{rlba_r}} for random trials.
}
\examples{
# Two accumulators; only the first is evaluated.
p <- matrix(c(0.5, 1, 2.4, 1, 0, 0.2,
              0.5, 1, 1.6, 1, 0, 0.2), nrow = 6,
            dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), NULL))
x <- c(0.1, 0.3, 0.5, 1, 2)
fptpdf(x, p)
fptcdf(x, p)

# Without truncation the accumulator never finishes when its drift is
# negative: the distribution tends to pnorm(mean_v / sd_v).
fptcdf(100, p, is_positive_drift = c(FALSE, FALSE))
pnorm(2.4)
}
\keyword{distribution}
