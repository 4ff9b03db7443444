\name{build_model}
\alias{build_model}
\alias{free_parameters}
\title{Describe an experiment as a model of racing accumulators}
\description{
  \code{build_model} turns the factors of an experiment, its responses and the
  way each model parameter varies with them into a model object that
  \code{\link{simulate_lba_trials}} and \code{\link{validate_lba_parameters}}
  read. \code{free_parameters} lists the names of the free-parameter vector
  that those routines take with the model.
}
\usage{
build_model(factors, responses, parameter_map, match_map = list(),
            constants = numeric(), type = "lba", is_positive_drift = TRUE,
            derived = list(), contaminant_range = NULL, censor = NULL,
            truncate = NULL)

free_parameters(model)
}
\arguments{
  \item{factors}{named list of level vectors, one per factor of the
    experiment, e.g. \code{list(S = c("s1", "s2"))}. At least one factor; a
    single condition is a factor with one level. A factor may not be named
    \code{"1"}, \code{"M"} or \code{"R"} (names of the parameter map), nor
    \code{"RT"} or \code{"Condition"} (columns of the data).}
  \item{responses}{character vector of response names; each response is an
    accumulator, in this order.}
  \item{parameter_map}{named list with one element per model parameter: the
    names of the factors it varies with, or \code{"1"} when it is the same
    in every condition. Besides the factors of \code{factors}, \code{"M"}
    (levels \code{"true"} and \code{"false"}: does the accumulator match
    the stimulus, per \code{match_map$M}) and \code{"R"} (levels: the
    responses) may be used, last, and not both for one parameter. For type
    \code{"lba"} the parameters are exactly \code{A}, \code{B} (the distance
    from \code{A} to the threshold) or \code{b} (the threshold itself),
    \code{mean_v}, \code{sd_v}, \code{st0} and \code{t0}; a parameter
    fixed by a constant of its own name (e.g. \code{constants = c(sd_v =
    1, st0 = 0)}) needs no element here. A model of type \code{"lba"} may
    also have \code{pc}, the probability that a trial is a contaminant
    guess, varying with factors (not \code{"M"} or \code{"R"}); see
    \link{contaminants}.}
  \item{match_map}{list whose element \code{M} names, for every level of one
    factor, the response that matches it, as a name or an index, e.g.
    \code{list(M = list(s1 = "r1", s2 = "r2"))}. Needed when a parameter
    varies with \code{"M"}.}
  \item{constants}{named numbers fixing parameter entries (names as listed
    by \code{model@model@parameter_x_condition_names}). Each must lie in
    its parameter's domain: finite; \code{A}, \code{B}, \code{b},
    \code{st0} and \code{t0} \eqn{\ge 0}; \code{sd_v > 0}. A constant
    outside it is an error that names it, e.g. \code{constant sd_v = -1 is
    outside the domain of sd_v (a finite number > 0)}.}
  \item{type}{\code{"lba"}, \code{"fastdm"} or \code{"hyper"}. Only the
    first two can be simulated or validated.}
  \item{is_positive_drift}{logical, one value or one per response: is the
    drift rate of that accumulator truncated to positive values?}
  \item{derived}{named list of one-sided formulas: entries computed from
    free parameters, constants and other derived entries, e.g.
    \code{list(mean_v.false = ~ 1 - mean_v.true)} (drift rates that sum to
    one, the scaling common in the LBA literature). The formulas are
    evaluated with base R's functions only.}
  \item{contaminant_range}{two times in seconds: the range over which
    contaminant guesses are uniform. \code{NULL}: the range of the fitted
    data's times. Needs \code{pc}.}
  \item{censor, truncate}{the window of each condition (lower and upper
    bound in seconds; 0 and \code{Inf} are open ends) beyond which trials
    are recorded as censored (\code{RT = -Inf} or \code{Inf}), or outside
    which trials were not kept. Two numbers for every condition, or a matrix
    with two columns whose row names are the levels of one factor or the
    conditions. See \link{contaminants}.}
  \item{model}{a model object made by \code{build_model} (or its
    \code{model} slot).}
}
\details{
  A cell is one condition (one combination of factor levels, the first
  factor varying fastest) with one response; its name is the levels and the
  response joined with \code{"."}, e.g. \code{s1.r1}, \code{s2.r1},
  \code{s1.r2}, \code{s2.r2}; the condition's label is the levels alone.

  A parameter that varies with some factors has one entry per combination of
  their levels, named \code{parameter.level1.level2} with the first factor
  varying fastest (\code{mean_v.true}, \code{mean_v.false};
  \code{B.s1.r1}, \code{B.s2.r1}, \dots). Entries are listed parameter by
  parameter in byte order of the parameters' names. Entries fixed by
  \code{constants} are constant; the others, in that order, make up the
  free-parameter vector.

  A derived entry is neither free nor constant: before every fill, the
  front ends (\code{\link{log_likelihood}}, \code{\link{fit_lba}},
  \code{\link{simulate.rt_model}}, \code{\link{predict.lba_fit}},
  \code{\link{validate_lba_parameters}}, \code{\link{simulate_lba_trials}})
  compute it from the free parameters and hand the compiled routines the
  completed vector. \code{free_parameters} leaves derived entries out. A
  formula that uses an unknown entry, names an entry that is no parameter
  entry or a constant, or a set of formulas that depend on each other in a
  cycle, is refused when the model is built.

  A model of type \code{"lba"} whose parameters are not the six LBA
  parameters fails its validity check (\code{validObject}).

  Factor names, levels, responses and parameter names must be non-empty and
  free of dots; \code{"1"}, \code{"M"} and \code{"R"} cannot name a factor,
  \code{"true"} and \code{"false"} cannot be levels, and a level may belong
  to one factor only. Every refusal names its culprit.
}
\section{Units and st0}{
  Constants are in the package's units: \code{t0} and \code{st0} in
  seconds, \code{A}, \code{B} and \code{b} in units of evidence, and
  \code{mean_v} and \code{sd_v} in those units per second; the data a
  model is fitted to have response times in seconds. The model's
  \code{st0} is the width of a uniform non-decision time: one per trial
  in \code{\link{log_likelihood}}, \code{\link{fit_lba}} and
  \code{\link{simulate.rt_model}}, one per accumulator and condition in
  \code{\link{simulate_lba_trials}} (see \code{\link{Tevrane}}).
}
\value{
  \code{build_model}: an object of class \code{\linkS4class{rt_model}}.
  \code{free_parameters}: the names of the free parameters, in the order
  the free-parameter vector must follow.
}
\references{
  Heathcote, A., Lin, Y.-S., Reynolds, A., Strickland, L., Gretton, M. and
  Matzke, D. (2019). Dynamic models of choice. \emph{Behavior Research
  Methods}, 51, 961--985.
}
\seealso{\code{\link{simulate_lba_trials}}, \code{\link{validate_lba_parameters}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
model
free_parameters(model)

# Drift rates that sum to one: mean_v.false follows mean_v.true.
scaled <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 0.3, st0 = 0),
  derived = list(mean_v.false = ~ 1 - mean_v.true))
free_parameters(scaled)
validate_lba_parameters(scaled, c(A = 0.3, B.r1 = 0.4, B.r2 = 0.4, mean_v.true = 0.7, t0 = 0.2))
}
