\name{rlba_r}
\alias{rlba_r}
\title{Random trials from the Linear Ballistic Accumulator model}
\description{
  Simulates trials (response and response time) for one parameter matrix,
  either by racing the accumulators or by inverse transform over the time
  grid.
}
\usage{
rlba_r(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
       time_parameter_r = c(0, 10, 0.01), n, use_inverse_method = FALSE,
       debug = FALSE)
}
\arguments{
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
    \code{TRUE} draws that accumulator's drift rate from the normal
    distribution truncated to positive values; \code{FALSE} from the whole
    normal distribution, negative drifts included (see
    \sQuote{Negative drift rates}). By default every accumulator is
    truncated.}
  \item{time_parameter_r}{the grid \code{c(tmin, tmax, dt)} of decision
    times in seconds used by the inverse-transform method; see
    \code{\link{theoretical_dlba}}.}
  \item{n}{number of trials, a whole number from 0 to 4294967295. It comes
    after arguments with defaults, so give it by name.}
  \item{use_inverse_method}{\code{FALSE} (default) races the accumulators:
    in every trial each accumulator draws a start point uniformly from
    \code{[0, A]} and a drift rate from its normal distribution, and the
    first to reach \code{b} responds. \code{TRUE} draws one uniform per
    trial and inverts the cumulative race distributions computed on the
    grid of \code{time_parameter_r}; response times are then limited to the
    grid.}
  \item{debug}{if \code{TRUE}, print the parameter table to the console; a
    negative parameter then becomes an error and an \code{A} above \code{b}
    is reported on the console.}
}
\details{
  The parameters are checked first: \code{A}, \code{b}, \code{sd_v},
  \code{st0} and \code{t0} must not be negative and \code{A} must not
  exceed \code{b}. When a check fails, the parameter table is printed and
  every trial is returned as \code{RT = 0}, \code{R = 0} (with
  \code{debug = TRUE} a negative parameter is an error such as
  \code{invalid parameter sd_v = -0.500000}).

  Racing needs a drift distribution it can sample: an \code{sd_v} of 0 or a
  missing \code{mean_v} passes the checks above but ends the call with an
  error from the drift sampler, and so does a response time that is not
  finite.
}
\section{Negative drift rates}{
  With \code{is_positive_drift = FALSE} an accumulator may draw a negative
  drift rate. It then never rises to its threshold, but the race here
  computes its finishing time by the same formula,
  \eqn{(b - \mathrm{start})/\mathrm{drift}}{(b - start) / drift}, which is
  negative: the accumulator gets a time below its non-decision time (the
  response time can be negative) and takes part in the race like any other,
  so it wins unless another accumulator's time is smaller still. Such
  trials are recognisable by a response time below \code{t0}.

  In the standard LBA model an accumulator with a negative drift never
  finishes: use \code{\link{rLBA}} with \code{args.dist = list(posdrift =
  FALSE)}, where such an accumulator drops out of the race, no response
  time lies below \code{t0}, and a trial in which no accumulator finishes
  gets \code{rt = Inf} and \code{response = NA}.
}
\section{Invalid input}{
  The form of the arguments is checked before any random draw, and a wrong
  form is an error: a \code{parameter_r} that is not a numeric matrix with
  six rows or with other row names than the six parameter names, an
  \code{is_positive_drift} without one entry per
  accumulator, an \code{n} that is missing, negative, not finite or above
  4294967295 (\code{"n must be a number from 0 to 4294967295 (a count of
  trials)"}; a fractional \code{n} is truncated), and a time grid as on
  \code{\link{theoretical_dlba}}. Invalid parameter values are answered
  as described under \sQuote{Details}: a printed table and trials of
  \code{RT = 0}, \code{R = 0}, not an error. The standard family's
  \code{rLBA} refuses them with an error that names the parameter.
}
\section{Random numbers}{
  All draws come from R's generator, so \code{set.seed} before the call
  reproduces the trials. In order: one uniform per accumulator for the
  built-in two-accumulator set every call starts from, one uniform per
  accumulator of \code{parameter_r} for the non-decision times
  \eqn{t_0 + s_{t0} U}{t0 + st0 * U}, then, when racing, all \code{n} times
  the number of accumulators start-point uniforms, then the drift rates
  trial by trial (a truncated drift may take several draws); with the
  inverse method, one uniform per trial.

  \code{st0} is not integrated out: one non-decision time per accumulator
  is drawn per call and shared by all \code{n} trials, so with
  \code{st0 > 0} the trials of one call are not trials of the standard
  model, in which every trial draws its own non-decision time. For those,
  use \code{rLBA}.
}
\value{
  A data frame with \code{n} rows and two numeric columns: \code{RT}, the
  response time, and \code{R}, the winning accumulator counted from 0 in
  column order of \code{parameter_r}.
}
\seealso{
  \code{\link{dlba}} for the densities of the same model,
  \code{\link{dlba_inverse_external}} for the density that the inverse
  method samples from.
}
\examples{
p <- matrix(c(0.5, 1, 2.4, 1, 0, 0.2,
              0.5, 1, 1.6, 1, 0, 0.2), nrow = 6,
            dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), NULL))
set.seed(1)
trials <- rlba_r(p, n = 1000)
head(trials)
table(trials$R) / 1000

# The same seed gives the same trials.
set.seed(1)
identical(rlba_r(p, n = 1000), trials)

# Without truncation, an accumulator that draws a negative drift takes part
# in the race with a time below t0 (often negative), and wins.
set.seed(1)
untruncated <- rlba_r(p, is_positive_drift = c(FALSE, FALSE), n = 1000)
mean(untruncated$RT < 0.2)

# Inverse transform over a grid of decision times from 0 to 3 s.
inverse <- rlba_r(p, time_parameter_r = c(0, 3, 0.005), n = 1000,
                  use_inverse_method = TRUE)
summary(inverse$RT)
}
\keyword{distribution}
