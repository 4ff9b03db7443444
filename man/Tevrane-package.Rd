\name{Tevrane-package}
\alias{Tevrane-package}
\alias{Tevrane}
\docType{package}
\title{The Linear Ballistic Accumulator model of choice and response time}
\description{
  Densities, distributions and random generation for the Linear Ballistic
  Accumulator (LBA) model, computed in compiled code and reproducible from
  \code{set.seed}.
}
\details{
  In the LBA model a choice is a race between independent accumulators.
  Accumulator \eqn{i} starts at a point drawn uniformly from
  \eqn{[0, A_i]}, rises linearly at a drift rate drawn from a normal
  distribution with mean \code{mean_v} and standard deviation \code{sd_v}
  (optionally truncated to positive values), and finishes when it reaches
  its threshold \eqn{b_i}. The first accumulator to finish gives the
  response; its finishing time plus a non-decision time, uniform on
  \code{[t0, t0 + st0]}, gives the response time.

  A model for one condition is a parameter matrix with one column per
  accumulator and six rows, in this order: \code{A}, \code{b},
  \code{mean_v}, \code{sd_v}, \code{st0}, \code{t0}. With it:
  \itemize{
    \item \code{\link{fptpdf}}, \code{\link{fptcdf}}: density and
      distribution of one accumulator's finishing time;
    \item \code{\link{dlba}}, \code{\link{n1PDF}}: density of each
      accumulator, or of the first, winning the race at given times;
    \item \code{\link{theoretical_dlba}}, \code{\link{theoretical_plba}},
      \code{\link{plba}}, \code{\link{dlba_inverse_external}}: densities and
      distributions of winning on a time grid;
    \item \code{\link{rlba_r}}: random trials.
  }

  Every routine draws the non-decision time of each accumulator once per
  call from R's generator: \code{st0} is not integrated out, and a seed set
  with \code{set.seed} reproduces every result.
}
\keyword{package}
