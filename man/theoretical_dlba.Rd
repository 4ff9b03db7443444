\name{theoretical_dlba}
\alias{theoretical_dlba}
\alias{theoretical_plba}
\alias{plba}
\alias{dlba_inverse_external}
\title{Race densities and distributions on a time grid}
\description{
  Routines that evaluate the Linear Ballistic Accumulator race on a grid of
  times: the density of each accumulator winning at every grid point
  (\code{theoretical_dlba}), its cumulative distribution over the grid
  (\code{theoretical_plba}), that distribution read off at given times
  (\code{plba}), and the density of observed trials read off the grid
  (\code{dlba_inverse_external}), as used by the inverse-transform sampler of
  \code{\link{rlba_r}}.
}
\usage{
theoretical_dlba(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                 time_parameter_r = c(0, 10, 0.01), debug = FALSE)
theoretical_plba(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                 time_parameter_r = c(0, 10, 0.01), debug = FALSE)
plba(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
     time_parameter_r = c(0, 10, 0.01), debug = FALSE)
dlba_inverse_external(x, response, parameter_r,
                      is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                      time_parameter_r = c(0, 10, 0.01))
}
\arguments{
  \item{x}{numeric vector of times in seconds: for \code{plba} the times at
    which the distribution is wanted, for \code{dlba_inverse_external} the
    observed response times of the trials.}
  \item{response}{integer vector with the responding accumulator of each
    trial, counted from 0 in column order (the coding of the \code{R}
    column of \code{\link{rlba_r}}); at least one entry per element of
    \code{x}.}
  \item{parameter_r}{numeric matrix with one column per accumulator and the
    parameters in its rows, in this order: \code{A} (upper end of the
    start-point range), \code{b} (threshold; \code{A} and \code{b} in
    units of evidence), \code{mean_v} and \code{sd_v} (mean and standard
    deviation of the drift rate across trials, evidence per second),
    \code{st0} (width of the non-decision time range, seconds) and
    \code{t0} (shortest non-decision time, seconds). Row names, when given in another
    order, are read: the six names in any order (rtdists' order \code{A},
    \code{b}, \code{t0}, \code{mean_v}, \code{sd_v}, \code{st0} too);
    other row names are refused. Without row names, or with the first rows
    named in this order, the rows are read by position and rows after the
    sixth are ignored.}
  \item{is_positive_drift}{logical vector with one entry per accumulator:
    \code{TRUE} truncates that accumulator's drift-rate distribution to
    positive values. By default every accumulator is truncated.}
  \item{time_parameter_r}{the grid as \code{c(tmin, tmax, dt)}: first
    decision time, last decision time and step, in seconds.}
  \item{debug}{if \code{TRUE}, print the parameter table to the console;
    \code{plba} also prints the total probability of its grid and the scale
    factor when it rescales.}
}
\details{
  The grid has \code{trunc((tmax - tmin) / dt) + 1} points with decision
  times \code{tmin}, \code{tmin + dt}, \ldots, the last point being
  \code{tmax} itself (so the last gap is longer than \code{dt} when the
  range is not a whole number of steps). Each accumulator's grid of
  observed times is that grid shifted by its drawn non-decision time. The
  time parameter must have exactly three elements, with \code{dt > 0} and
  \code{tmin <= tmax}; otherwise the call fails with
  \code{time_parameter_r must be length 3: c(tmin, tmax, dt)},
  \code{dt must be > 0} or \code{tmax must be >= tmin}.

  \code{theoretical_dlba} gives the density of each accumulator winning
  (see \code{\link{dlba}}) at the points of its grid.

  \code{theoretical_plba} accumulates those densities by the rectangle rule
  with step \code{dt}: \eqn{F_0 = D_0\,dt}{F[0] = D[0] dt} and
  \eqn{F_k = \min(1, F_{k-1} + D_k\,dt)}{F[k] = min(1, F[k-1] + D[k] dt)},
  skipping values that are not finite.

  \code{plba} takes those cumulative vectors, divides them all by their
  total when the last values of all accumulators sum to more than 1.0001,
  and reads them at the times \code{x} by linear interpolation: 0 at or
  before the start of the grid, and the last value at or after its end or
  for a missing time.

  \code{dlba_inverse_external} gives, for each trial, the density of the
  responding accumulator winning at the trial's time, interpolated linearly
  between the points of that accumulator's grid. The density is 0 when the
  response is not one of the accumulators (below 0 or beyond the last
  column) or the time lies outside \code{[tmin, tmax]}. It has no
  \code{debug} argument and prints nothing.

  The work grows with the number of grid points times the number of
  accumulators: choose \code{dt} accordingly.
}
\section{Invalid input}{
  The form of the arguments is checked before any random draw, and a wrong
  form is an error: a \code{parameter_r} that is not a numeric matrix with
  six rows or with other row names than the six parameter names, an
  \code{is_positive_drift} without one entry per accumulator,
  a \code{response} shorter than \code{x}, an \code{x} or
  \code{response} that cannot be read as numbers, and a time grid as
  described above (a missing \code{tmax} fails as \code{tmax must be >=
  tmin}; a grid of more than 4294967295 points is refused). The parameter
  values are not validated: negative values or an \code{A} above
  \code{b} give whatever the formulas give, without a message. A
  \code{response} that names no accumulator (or is missing) gives density
  0, and a non-integer response is truncated towards 0.
}
\section{Random numbers}{
  Every call starts from a built-in two-accumulator parameter set and then
  loads \code{parameter_r}, drawing one uniform per accumulator for each of
  the two loads (\eqn{2 + n} uniforms for \eqn{n} accumulators) to fix the
  non-decision times \eqn{t_0 + s_{t0} U}{t0 + st0 * U}. \code{set.seed}
  before the call reproduces it. \code{st0} is not integrated out: the grid
  is shifted by one drawn non-decision time per accumulator, so with
  \code{st0 > 0} two calls give different values unless the seed is reset.
  For the distribution of the model with a new non-decision time on every
  trial, use \code{\link{pLBA}}.
}
\value{
  \code{theoretical_dlba}, \code{theoretical_plba}: an unnamed list with one
  numeric vector per accumulator, in column order, each with one value per
  grid point.
  \code{plba}: an unnamed list with one numeric vector per accumulator, each
  with one value per element of \code{x}.
  \code{dlba_inverse_external}: a numeric vector with one density per
  element of \code{x}.
}
\seealso{
  \code{\link{dlba}} for the densities at arbitrary times,
  \code{\link{rlba_r}} with \code{use_inverse_method = TRUE} for trials drawn
  from the grid.
}
\examples{
p <- matrix(c(0.5, 1, 2.4, 1, 0, 0.2,
              0.5, 1, 1.6, 1, 0, 0.2), nrow = 6,
            dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), NULL))
grid <- c(0, 3, 0.01)

d <- theoretical_dlba(p, time_parameter_r = grid)
lengths(d)
cdf <- theoretical_plba(p, time_parameter_r = grid)
sapply(cdf, function(F) F[length(F)])   # probability of each response

plba(c(0.4, 0.6, 1, 5), p, time_parameter_r = grid)

dlba_inverse_external(c(0.45, 0.6), response = c(0L, 1L), p,
                      time_parameter_r = grid)
}
\keyword{distribution}
