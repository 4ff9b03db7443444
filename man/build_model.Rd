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
            truncate = NULL, formula = NULL, covariates = character(),
            links = NULL)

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
  \item{formula}{instead of \code{parameter_map}: a list of two-sided
    formulas, one per parameter, e.g. \code{list(mean_v ~ M * strength,
    B ~ E, A ~ 1, t0 ~ 1)}; see \emph{Formula models} below. Give
    \code{parameter_map} or \code{formula}, not both.}
  \item{covariates}{names of the numeric columns of the data that the
    formulas use (each trial its own value).}
  \item{links}{named by parameter, the link of its linear predictor where
    it is not the default, e.g. \code{c(B = "identity")}; see below.}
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
\section{Formula models}{
  With \code{formula}, each of \code{A}, \code{B}, \code{mean_v},
  \code{sd_v}, \code{st0}, \code{t0} (and \code{pc}, the contaminant's
  share, with \code{contaminant_range}) is the inverse link of a linear
  predictor: for every trial and accumulator, the row of
  \code{model.matrix} of the parameter's formula for that trial's factor
  levels, covariate values and accumulator, times the parameter's
  coefficients. The formulas read as in \code{lm}: factors of
  \code{factors}, \code{M} (levels \code{true}, \code{false}:
  \code{true}, the matching accumulator, is the reference level),
  \code{R} (levels: the responses), numeric \code{covariates},
  interactions (\code{M * strength}) and \code{0 +} for a model without
  intercept; contrasts are R's defaults (treatment). A formula of
  \code{pc} may not use \code{M} or \code{R}.

  Coefficients are named as \code{model.matrix} names its columns,
  prefixed by the parameter and a dot: \code{mean_v.(Intercept)},
  \code{mean_v.Mfalse}, \code{mean_v.strength},
  \code{mean_v.Mfalse:strength}, \code{B.Eaccuracy};
  \code{free_parameters(model)} lists the free ones in the order of a
  coefficient vector (the parameters in the order A, B, mean_v, sd_v, st0,
  t0, pc).

  Links: \code{A}, \code{B}, \code{sd_v}, \code{st0} and \code{t0} are
  on the log scale by default (\code{"identity"} may be chosen; values
  below 0 then make the likelihood \code{-Inf}), \code{mean_v} on the
  identity scale (or \code{"log"}), \code{pc} on the logit scale (or
  \code{"identity"}). Any other link is refused, since it would map outside
  the parameter's domain.

  Constants: a parameter named in \code{constants} and not in
  \code{formula} is that constant in every trial (it stands as \code{~ 1} on
  the identity scale with its coefficient \code{p.(Intercept)} fixed, e.g.
  \code{constants = c(sd_v = 1, st0 = 0)}). A constant named after a
  coefficient fixes that coefficient on its link scale, e.g.
  \code{formula = list(sd_v ~ M, ...), constants = c("sd_v.(Intercept)" =
  0)} for \code{sd_v = 1} on the matching accumulator and free on the
  other.

  The design matrices are built from the data by \code{prepare_trials}
  (also when \code{log_likelihood} or \code{fit_lba} is given a data
  frame), where trials with the same condition and covariate values share
  their parameters. A covariate missing from the data or not finite, a
  formula naming a parameter or variable the model does not know, and a
  free coefficient whose design-matrix column is all zero or collinear with
  the others are errors that name them. Terms whose values depend on all
  the trials at once (\code{poly}, \code{ns}, \code{scale}) and
  \code{offset()} are refused: compute such a term as a column of the data
  and declare it a covariate, or write a polynomial as \code{x + I(x^2)}.
  A formula without terms (\code{A ~ 0}) is refused (give a constant), as
  is a declared covariate that no formula uses, and a link given for a
  constant parameter. \code{log_likelihood} (value and
  gradient with respect to the free coefficients) and \code{fit_lba}
  take formula models; \code{by}, \code{predict}, \code{simulate},
  \code{condition_parameters}, the plots and \code{sample_lba} do not yet.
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
# A drift that follows a trial's stimulus strength, by match.
strength_model <- build_model(factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"), formula = list(mean_v ~ M * x, B ~ 1, A ~ 1, t0 ~ 1),
  covariates = "x", match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
strength_model
trials <- data.frame(S = c("s1", "s2", "s1"), R = c("r1", "r2", "r2"),
                     RT = c(0.55, 0.62, 0.71), x = c(0.2, 0.5, -0.4))
log_likelihood(strength_model, c(log(0.5), log(0.4), 2.5, -1.5, 0.8, -0.4, log(0.2)),
               trials, gradient = TRUE)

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
