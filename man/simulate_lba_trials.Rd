\name{simulate_lba_trials}
\alias{simulate_lba_trials}
\title{Simulate trials for every condition of a model}
\description{
  Fills, for every condition of the model, the parameter matrix of the cell
  whose response is the first accumulator from the free-parameter vector,
  and races the accumulators (or samples by inverse transform) to give that
  condition's trials. It draws one non-decision time per accumulator per
  condition; for data from the standard LBA (one non-decision time per
  trial, as \code{\link{fit_lba}} fits it) use
  \code{\link{simulate.rt_model}}.
}
\usage{
simulate_lba_trials(model, parameters, n, use_inverse_method = FALSE, debug = FALSE)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}}.}
  \item{parameters}{numeric free-parameter vector, in the order of
    \code{\link{free_parameters}(model)}. A vector
    named by the free parameters is put in their order first (unknown,
    missing or repeated names are refused); the model's derived entries are
    computed from it. The compiled routine receives the completed vector
    by position.}
  \item{n}{total number of trials, shared out equally over the conditions
    (\code{n \%/\% conditions} each, the remainder dropped).}
  \item{use_inverse_method}{\code{FALSE}: race the accumulators;
    \code{TRUE}: inverse transform over the grid densities on the time range
    0 to 10 in steps of 0.01.}
  \item{debug}{print the first accumulator, each simulated cell's parameter
    table and why other cells are skipped.}
}
\details{
  A cell's matrix has the rows \code{A}, \code{b} (\code{A + B} when the
  model gives \code{B}), \code{mean_v}, \code{sd_v}, \code{st0}, \code{t0}
  and one column per accumulator. Draws come from R's generator, so
  \code{set.seed} reproduces the result; the first call in an R session also
  draws two uniforms to set up its engine. Parameters that fail the engine's
  check print their table and end in the error \code{"Invalid paraemters"}.
}
\section{Non-decision time (st0)}{
  Each condition's matrix is loaded once per call, and loading draws one
  non-decision time per accumulator, \code{t0 + st0 * runif(1)}, which all
  trials of that condition share. With \code{st0 > 0} the trials are
  therefore not trials of the standard LBA, in which every trial draws its
  own non-decision time and which \code{\link{log_likelihood}} and
  \code{\link{fit_lba}} fit; \code{\link{simulate.rt_model}} draws those.
  With \code{st0 = 0} both simulate the same model.
}
\section{Invalid input}{
  A parameter vector of the wrong length is the error \code{"Invalid
  parameter vector: Expected length 5, but got 4"}; a named vector with
  unknown or missing names is refused with the names; an \code{n} that is
  missing, negative or above 4294967295 is the error \code{"n must be a
  number from 0 to 4294967295 (a count of trials)"} (a fractional \code{n}
  is truncated). Parameter values that the engine's check refuses (see
  \code{\link{validate_lba_parameters}}) print the cell's parameter table
  and end in the error \code{"Invalid paraemters"}; a missing value passes
  that check and ends in \code{"LBA's r function generates non-finite
  response time."} These messages are part of the routine's fixed
  contract; \code{\link{simulate.rt_model}} names the parameter and value
  instead.
}
\value{
  A data frame with columns \code{RT} (response time in seconds,
  non-decision time included), \code{R} (the winning accumulator, counted from 0) and
  \code{Condition} (the condition's label, character), trials grouped by
  condition in the order of the model's cells.
}
\seealso{\code{\link{build_model}}, \code{\link{validate_lba_parameters}}, \code{\link{rlba_r}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
p <- c(A = 0.5, B = 0.6, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(1)
trials <- simulate_lba_trials(model, p, 1000)
head(trials)
table(trials$Condition, trials$R)
}
