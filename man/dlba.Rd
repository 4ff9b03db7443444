\name{dlba}
\alias{dlba}
\alias{n1PDF}
\title{Densities of winning the race}
\description{
  Defective densities of the Linear Ballistic Accumulator race: the density
  of each accumulator reaching its threshold first at the given times
  (\code{dlba}), or of the first accumulator only, after checking the
  parameters (\code{n1PDF}).
}
\usage{
dlba(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
     debug = FALSE)
n1PDF(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
      debug = FALSE)
}
\arguments{
  \item{x}{numeric vector of observed response times in seconds.}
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
  \item{debug}{if \code{TRUE}, print the parameter table to the console.
    For \code{n1PDF} a negative parameter then becomes an error, and an
    \code{A} above \code{b} is reported on the console.}
}
\details{
  The density of accumulator \eqn{k} winning at time \eqn{x} is
  \deqn{g_k(x) = f_k(x) \prod_{l \ne k} (1 - F_l(x)),}{g_k(x) = f_k(x) prod_{l != k} (1 - F_l(x)),}
  with the first-passage density \eqn{f} and distribution \eqn{F} of
  \code{\link{fptpdf}} and \code{\link{fptcdf}}, each accumulator with its own
  non-decision time. Over all accumulators and times these densities
  integrate to 1 when every drift is truncated, and to the probability that
  some accumulator finishes otherwise.

  \code{dlba} does not check the parameter values (see \sQuote{Invalid
  input}). Its densities are at least
  1e-10 before the survivor product; an accumulator that has not started
  (time below its non-decision time) contributes a survivor of
  \eqn{1 - 10^{-10}}{1 - 1e-10}.

  \code{n1PDF} first checks the parameters: \code{A}, \code{b},
  \code{sd_v}, \code{st0} and \code{t0} must not be negative and \code{A}
  must not exceed \code{b}. When a check fails it prints the parameter table
  and returns zeros; with \code{debug = TRUE} a negative parameter is an
  error such as \code{invalid parameter sd_v = -0.500000}. It also keeps the
  survivor factors away from the floors: each distribution is raised to at
  least 1e-10 and a product that is not a number becomes 1e-10, so it equals
  the first element of \code{dlba} except where those floors apply.
}
\section{Invalid input}{
  Both routines check the form of their arguments before any random draw,
  and a wrong form is an error: a \code{parameter_r} that is not a numeric
  matrix with six rows (\code{"parameter_r must have six rows (A, b,
  mean_v, sd_v, st0, t0); it has 5"}) or with other row names than the
  six parameter names, an \code{is_positive_drift} without
  one entry per accumulator (\code{"is_positive_drift must have one entry
  per accumulator (2); it has 1"}), or an \code{x} that cannot be read as
  numbers. Parameter values are treated as described above: \code{dlba}
  computes with whatever it is given (a negative \code{A} or an \code{A}
  above \code{b} gives meaningless densities, without a message), while
  \code{n1PDF} prints the parameter table and returns zeros. A missing time
  gives \code{NA} in \code{dlba} and the floor 1e-10 in \code{n1PDF}.
  For densities whose every invalid argument is an error naming it, use
  the standard family (\code{\link{dLBA}}).
}
\section{Random numbers}{
  Each call loads \code{parameter_r} and so draws one uniform per
  accumulator from R's generator for the non-decision times
  \eqn{t_0 + s_{t0} U}{t0 + st0 * U}; \code{st0} is not integrated out, and
  the drawn times serve every element of \code{x}. \code{dlba} builds its
  model anew on every call, from a built-in two-accumulator set, and draws
  \eqn{2 + n} uniforms for \eqn{n} accumulators, so \code{set.seed} before a
  call reproduces it. \code{n1PDF} keeps one model for the whole session: it
  draws the two extra uniforms of the built-in set on its first call only,
  so with \code{st0 > 0} a reset seed reproduces its values from the second
  call on.

  So with \code{st0 > 0} these are the densities given one drawn
  non-decision time per accumulator, not the densities of the model with a
  new non-decision time on every trial: for those, which integrate
  \code{st0} out, use \code{dLBA} or, for a design,
  \code{\link{log_likelihood}}.
}
\value{
  \code{dlba}: an unnamed list with one numeric vector per accumulator, in
  column order, each of the length of \code{x}.
  \code{n1PDF}: a numeric vector of the length of \code{x}, all zeros when
  the parameters are invalid.
}
\seealso{
  \code{\link{fptpdf}}, \code{\link{plba}} for the distribution of winning,
  \code{\link{rlba_r}} for random trials.
}
\examples{
p <- matrix(c(0.5, 1, 2.4, 1, 0, 0.2,
              0.5, 1, 1.6, 1, 0, 0.2), nrow = 6,
            dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), NULL))
x <- c(0.3, 0.5, 0.8, 1.2)
dlba(x, p)
n1PDF(x, p)

# The probability that accumulator 1 wins.
integrate(function(t) n1PDF(t, p), 0, 10)$value

# With st0 > 0 every call draws its own non-decision times.
wide <- p
wide["st0", ] <- 0.2
dlba(0.4, wide)[[1]]
dlba(0.4, wide)[[1]]

# Invalid parameters: the table is printed and the density is 0.
bad <- p
bad["A", 1] <- 2
n1PDF(x, bad)
}
\keyword{distribution}
