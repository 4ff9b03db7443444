\name{log_likelihood}
\alias{log_likelihood}
\title{Log-likelihood of observed trials under a model}
\description{
  The sum over trials of the log of the density of the trial's responding
  accumulator winning the race at the trial's response time, under the
  parameter matrix of the trial's cell (its condition and response) filled
  from a free-parameter vector; or one such sum for each column of a matrix
  of parameter vectors.
}
\usage{
log_likelihood(model, parameters, data, min_density = 1e-10, by_trial = FALSE,
               gradient = FALSE)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}} (type
    \code{"lba"}).}
  \item{parameters}{numeric free-parameter vector, in the order of
    \code{\link{free_parameters}(model)}; when it is named by the free
    parameters it may come in any order. Or a numeric matrix with one such
    vector in each column (rows named by the free parameters in any order,
    or unnamed in the model's order), as a sampler's population of
    proposals: one log-likelihood per column, in one call. Derived entries of the model are computed
    from it.}
  \item{data}{a data frame of trials with the columns \code{RT} (response
    time in seconds, > 0: zero, negative and \code{NaN} times are refused,
    naming the rows; a median above 10 draws a warning that the times may
    be milliseconds, which \code{\link{fit_lba}} refuses),
    \code{R} (the response: response names as character or factor, or, only
    in data shaped as \code{\link{simulate_lba_trials}} returns it, a
    0-based accumulator position: the columns \code{RT}, \code{R} and
    \code{Condition} and no others, with 0 among the codes; other numbers,
    such as codes 1 and 2 in a model with three responses, are refused as
    ambiguous, asking for labels) and the condition: either
    \code{Condition} (labels as \code{simulate_lba_trials} writes them: the
    factor levels joined with \code{"."}) or one column per factor of the
    model, named after the factor. Further columns are ignored; a column
    name given twice is refused. Or the same trials
    prepared once by \code{\link{prepare_trials}}: the way to evaluate
    them under many parameter vectors.}
  \item{min_density}{floor of every trial's density, a finite number \eqn{\ge 0}.}
  \item{by_trial}{\code{TRUE}: for one parameter vector, each trial's
    log-likelihood in the data's row order, with the attribute
    \code{"floored"} marking the trials whose density lies below
    \code{min_density}. Censored trials without a response are \code{NA}
    (their probabilities are summed per condition). For a formula model
    too.}
  \item{gradient}{\code{TRUE}: also the derivatives of the log-likelihood
    with respect to the free parameters, as the attribute \code{"gradient"}
    (see Gradient).}
}
\details{
  Each cell's matrix is filled from \code{parameters} by the same rule that
  \code{\link{validate_lba_parameters}} and \code{\link{simulate_lba_trials}}
  use, with the responding accumulator in the first column (node 1) and the
  others in the model's order after it; the drift-truncation flags of
  \code{is_positive_drift} move with the columns. Every cell is filled once
  per call and parameter vector, and its trials are evaluated in C++:
  identical (cell, RT) pairs once, counted by their number (see
  \code{\link{prepare_trials}}), on the threads of
  \code{\link{lba_threads}} (the result does not depend on their number).

  \strong{The floor.} Each trial contributes
  \code{log(max(density, min_density))}, the density being the model's own,
  without any other floor, with \code{st0 = 0} and \code{st0 > 0} alike:
  \code{min_density} is the likelihood's only floor, so the log-likelihood
  is continuous as \code{st0} tends to 0. As in DMC, the floor protects a fit
  against contaminant trials (fast guesses, lapses) that the model gives
  (nearly) zero density, for example response times below \code{t0}, which
  would otherwise send the log-likelihood to \code{-Inf}. \code{min_density
  = 0} removes it: a trial before \code{t0} then gives \code{-Inf}.

  \strong{The floor and t0.} A floored trial no longer constrains the
  model: a fit may then place \code{t0} at (or above) a fast guess, which
  drops that trial and moves every other estimate to suit the rest.
  \code{\link{fit_lba}} warns when \code{t0} sits at the fastest trial and
  its printout counts the trials at the floor. For fast guesses and lapses
  the contaminant parameter \code{pc} (see \link{contaminants}) is the
  better remedy: it gives such trials the density of a guess instead of an
  arbitrary floor.

  \strong{st0 > 0.} A trial's density is the st0 = 0 density averaged over
  the non-decision time, computed as \code{\link{dLBA}} computes it: the
  log-likelihood equals the sum of \code{log(max(dLBA(...), min_density))}
  over the trials to about 1e-10 relative, at any spacing of the trials
  (ties, times at \code{t0} and \code{t0 + st0}, far tails). Where one
  \code{st0} of at least 1e-4 is shared by a cell's accumulators, the race
  density without \code{st0} is expanded once per cell in Chebyshev
  panels, and each trial's integral over [\code{RT - st0}, \code{RT}] is
  read from the panels' antiderivatives (in the steep rise just after
  \code{t0}, where no polynomial follows the density closely, summed from
  adaptive integrals between the trials' window ends).

  \strong{st0 = 0.} When \code{st0} is 0 for every accumulator of a cell,
  the density of its trials is the node-1 density of \code{\link{n1PDF}}
  without n1PDF's floors of 1e-10 inside the product (0 before \code{t0});
  with \code{min_density} at 1e-10 or above the log-likelihood is the sum
  over cells of \code{sum(log(pmax(n1PDF(RT, matrix, flags),
  min_density)))} up to relative differences near 1e-10.

  \strong{Normal functions.} The densities take the normal density and
  distribution function from W. J. Cody's rational approximation (the one
  R's \code{pnorm} uses) with one \code{exp} shared by both, rather than
  from R's \code{dnorm} and \code{pnorm}: within 1e-13 relative of R's
  values, and each trial's density within 1e-12 relative of the same formula
  on R's functions. The routines \code{dlba}, \code{n1PDF} and the others
  keep R's functions.

  \strong{st0 > 0.} The non-decision time is integrated out: one uniform
  \eqn{U} on [0, 1] per trial, shared by the accumulators, accumulator
  \eqn{k}'s non-decision time being \code{t0}[k] + \code{st0}[k] \eqn{U}.
  With the same \code{st0} for every accumulator this is the usual model of
  one non-decision time per trial, uniform on [\code{t0}, \code{t0 + st0}],
  as in \code{rtdists::n1PDF}. The integral over \eqn{U} is computed
  deterministically: it is cut where an accumulator's decision time
  \code{RT - t0[k] - st0[k] U} crosses zero, so that each piece is smooth,
  and each piece is integrated by adaptive Gauss-Kronrod (10/21-point)
  quadrature to a relative accuracy of about 1e-8 (it agrees with
  \code{rtdists::n1PDF} to better than 1e-6 wherever the density exceeds
  1e-6). The integrand is the race density without the 1e-10 floors of the
  density routines (zero where the responding accumulator cannot have
  finished); only the result is floored, at \code{min_density}.

  \strong{Difference from the simulation routines.} \code{\link{dlba}},
  \code{\link{n1PDF}}, \code{\link{rlba_r}} and
  \code{\link{simulate_lba_trials}} do not integrate \code{st0} out: on
  every call (for every cell, in simulation) they draw one non-decision time
  per accumulator, \code{t0 + st0 * runif(1)}, and use it for all their
  times or trials. With \code{st0 > 0} their densities therefore vary from
  call to call, and trials simulated with \code{st0 > 0} share one drawn
  non-decision time per accumulator and condition rather than drawing one
  per trial; \code{log_likelihood} instead gives the density of the model
  with a new non-decision time on every trial.

  \code{log_likelihood} draws no random numbers and leaves R's generator
  (and \code{.Random.seed}) untouched.

  \strong{Gradient.} With \code{gradient = TRUE} the compiled code computes
  each trial's density and the derivatives of its log in one pass, from the
  closed form of the first-passage density and distribution (Brown &
  Heathcote, 2008) differentiated with respect to \code{A}, the threshold,
  \code{mean_v}, \code{sd_v} (the truncation denominator
  \code{pnorm(mean_v / sd_v)} of a positive drift included) and \code{t0};
  the value is the same number as without the gradient. The derivatives
  reach the free parameters through the model: an entry shared by several
  cells or accumulators sums theirs, \code{B} passes its own on to \code{A}
  (\code{b = A + B}), constants take none, and a derived entry passes its
  own on to the entries in its formula by the chain rule (partial
  derivatives of the formula from \code{\link[stats]{deriv}}, or central
  differences of the formula where \code{deriv} does not know its
  functions). The attribute is named by the free parameters; for a matrix
  of parameter vectors it is a matrix with one column per vector. Invalid
  parameters give \code{NaN} derivatives.

  It covers normal drifts with any \code{st0}: where a cell has
  \code{st0 = 0} or one \code{st0} of at least 1e-4 shared by all
  accumulators as below, elsewhere (\code{st0} differing between
  accumulators, or one \code{st0} between 0 and 1e-4) trial by trial, the
  mean over \code{U} of the race density's derivatives, \code{U dg/dt0_k}
  for accumulator \eqn{k}'s \code{st0}, by adaptive Gauss-Kronrod
  quadrature cut as the density's own integral (about twice the cost of
  the value there). With censored or truncated trials a cell's
  accumulators must share their \code{st0}; a cell where they do not is
  refused with a message naming it. It covers the contaminant,
  censoring and truncation terms too (see \code{\link{contaminants}}):
  free \code{pc} entries get the derivative of each mixed density and
  censored probability, and the probabilities of censored trials and
  truncation windows get theirs from the derivatives of the probability
  \eqn{P(x)} of a response by the bound \eqn{x}: the integrals from
  \code{t0} to \eqn{x} of the race density's derivatives, taken together
  by adaptive Gauss-Kronrod quadrature (tolerance 1e-11 relative), with
  \code{st0 > 0} the window [\eqn{x} - \code{st0}, \eqn{x}] weighted as
  \eqn{P(x)} weights it. A probability clamped at 0 (a window or
  censoring bound that nothing reaches) contributes no derivative. With \code{st0 > 0} the density is the
  mean over the window [\code{RT - st0}, \code{RT}] of the race density
  without \code{st0}, and its derivatives are the window's integrals of the
  race density's derivatives, expanded on the same Chebyshev panels as the
  value (in the steep rise just after \code{t0}, over the same pieces, each
  halved until the 4- and 3-point Gauss-Legendre rules agree); the derivative in accumulator \eqn{k}'s \code{st0} weights the
  derivative in its \code{t0} by \code{(RT - tau) / st0}. The derivative with
  respect to \code{st0} at 0 is the one from above: half the derivative in
  \code{t0}, the mean of the shifts \code{st0 U}. Where the likelihood is not differentiable the gradient is
  the one-sided derivative from above: a trial exactly at \code{t0} has
  density 0 (floored); a trial whose density is at or below
  \code{min_density} contributes 0, the floor's derivative, and so does an
  accumulator whose distribution rounds outside [0, 1]. With
  \code{sd_v = 0} the derivative with respect to \code{sd_v} is
  \code{NaN}.
}
\value{
  One number: the log-likelihood; for a matrix of parameter vectors one
  number per column (named by the column names). It is \code{-Inf} when the parameters
  give, in any cell, values that the engine's check refuses (negative
  \code{A}, \code{b}, \code{sd_v}, \code{st0} or \code{t0}, or \code{A}
  above \code{b}; see \code{\link{validate_lba_parameters}}) or a value that
  is not a finite number, and when a \code{pc} is missing or outside
  [0, 1]. A data set without trials gives 0.
}
\section{Errors}{
  Rows whose condition or response the model does not know, and missing
  values in \code{RT}, \code{R} or the condition, are refused with a message
  that names the first offending rows. A parameter vector of the wrong
  length is refused with the message of \code{validate_lba_parameters}:
  \code{"Invalid parameter vector: Expected length 7, but got 6"}.
}
\seealso{\code{\link{prepare_trials}}, \code{\link{lba_threads}}, \code{\link{fit_lba}}, \code{\link{build_model}},
  \code{\link{simulate_lba_trials}}, \code{\link{n1PDF}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
           st0 = 0, t0 = 0.2)
set.seed(1)
trials <- simulate_lba_trials(model, truth, 2000)
log_likelihood(model, truth, trials)

# Responses as names, conditions as a factor column: the same number.
named <- data.frame(RT = trials$RT, R = c("r1", "r2")[trials$R + 1], S = trials$Condition)
log_likelihood(model, truth, named)

# With st0 > 0 the non-decision time is integrated out.
log_likelihood(model, replace(truth, "st0", 0.1), trials)

# Invalid parameters (A above b) give -Inf.
log_likelihood(model, replace(truth, "B.r1", -0.2), trials)

# Trials prepared once, and a population of parameter vectors in one call.
prepared <- prepare_trials(model, trials)
population <- cbind(truth = truth, faster = replace(truth, "mean_v.true", 3),
                    invalid = replace(truth, "A", -1))
log_likelihood(model, population, prepared)

# The gradient with respect to the free parameters (st0 = 0 here).
log_likelihood(model, truth, prepared, gradient = TRUE)
}
