\name{validate_lba_parameters}
\alias{validate_lba_parameters}
\title{Check a free-parameter vector against a model}
\description{
  Fills the parameter matrix of every cell of the model from the
  free-parameter vector and asks the engine whether it is a valid set of LBA
  parameters.
}
\usage{
validate_lba_parameters(model, parameters, debug = FALSE)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}}.}
  \item{parameters}{numeric free-parameter vector, in the order of
    \code{\link{free_parameters}(model)}; another length is an error. A vector
    named by the free parameters is put in their order first (unknown,
    missing or repeated names are refused); the model's derived entries are
    computed from it. The compiled routine receives the completed vector
    by position.}
  \item{debug}{\code{TRUE} turns a negative parameter into an error naming
    it and prints a line when \code{A} is above \code{b}.}
}
\details{
  Valid means, for every accumulator of every cell, \code{A}, \code{b},
  \code{sd_v}, \code{st0} and \code{t0} not below 0 and \code{A} not above
  \code{b}. The first cell that fails is printed with its parameter table
  and later cells are not checked. Each cell loaded draws one uniform per
  accumulator (its non-decision time), after two for the engine.
}
\section{Units and st0}{
  Parameters are in the package's units: \code{t0} and \code{st0} in
  seconds, drift rates in units of evidence (those of \code{A} and
  \code{b}) per second. \code{st0} is only checked not to be negative
  here; what it means depends on the routine that uses the parameters:
  \code{\link{simulate_lba_trials}} draws one non-decision time per
  accumulator and condition, \code{\link{log_likelihood}},
  \code{\link{fit_lba}} and \code{\link{simulate.rt_model}} one per
  trial (see \code{\link{Tevrane}}).
}
\section{Invalid input}{
  A parameter vector of the wrong length is the error \code{"Invalid
  parameter vector: Expected length 5, but got 4"}, and a named vector with
  unknown or missing names is refused with the names. Invalid values are
  the answer \code{FALSE}, with the failing cell's parameter table printed,
  not an error (with \code{debug = TRUE} a negative value is an error
  naming it). A missing (\code{NA}) value is not caught by the check: the
  comparisons it makes are not true for it, so the answer is \code{TRUE}.
  Check \code{anyNA(parameters)} first where that matters.
}
\value{\code{TRUE} or \code{FALSE}.}
\seealso{\code{\link{build_model}}, \code{\link{simulate_lba_trials}}}
\examples{
model <- build_model(list(S = "s1"), c("r1", "r2"),
                     list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                     constants = c(sd_v = 1, st0 = 0))
free_parameters(model)
validate_lba_parameters(model, c(0.5, 1, 3, 1.5, 0.2))
validate_lba_parameters(model, c(0.5, -0.2, 3, 1.5, 0.2))  # b = A + B = 0.3, below A
}
