\name{simulate.rt_model}
\alias{simulate.rt_model}
\alias{simulate.lba_fit}
\title{Simulate data sets from the standard LBA over a design}
\description{
  \code{simulate(model, nsim, parameters = )} draws \code{nsim} trials in
  every condition of a model from the standard LBA (as
  \code{\link{rLBA}}: per trial, each accumulator's start point, drift rate
  and one non-decision time \code{t0 + st0 U}), and returns them as the data
  frame that \code{\link{fit_lba}} reads. \code{simulate(fit)} draws data
  sets like the fitted one from the estimates.
}
\usage{
\method{simulate}{rt_model}(object, nsim = 1, seed = NULL, parameters, data = NULL, ...)
\method{simulate}{lba_fit}(object, nsim = 1, seed = NULL, ...)
}
\arguments{
  \item{object}{a model object from \code{\link{build_model}}, or an
    \code{"lba_fit"} from \code{\link{fit_lba}}.}
  \item{nsim}{for a model, the number of trials per condition; for a fit,
    the number of data sets (at most 1e5 per call).}
  \item{seed}{\code{NULL}, or a seed for \code{\link{set.seed}}: the draws
    are then reproducible, and R's generator is put back as it was
    afterwards (as \code{\link[stats]{simulate}} methods do).}
  \item{parameters}{the free parameters, named by
    \code{\link{free_parameters}(object)} in any order, or unnamed in that
    order. Derived entries of the model are computed from them.}
  \item{data}{for a formula model (\code{build_model(formula = )}) only: the
    trials to simulate, a data frame with the model's factors and
    covariates; each row gets one simulated trial from its own parameters,
    and \code{nsim} is then the number of data sets (see
    \code{\link{lba_formula_fit}}).}
  \item{...}{ignored.}
}
\details{
  Every condition's parameter matrix is filled by the design's fill rule,
  with the accumulators in the model's order, and handed to
  \code{\link{rLBA}}: \code{A}, \code{b} and \code{t0} per accumulator, the
  drift's mean and standard deviation per accumulator, one \code{st0}. The
  standard model draws one non-decision time per trial, so \code{st0} must
  be the same for every accumulator, and the drifts of all accumulators are
  truncated at zero or none are (\code{is_positive_drift} of the model).

  \strong{How this differs from \code{\link{simulate_lba_trials}}.}
  \code{simulate_lba_trials} keeps the package's original contract: it
  shares \code{n} out over the conditions, draws one non-decision time per
  accumulator per condition (so with \code{st0 > 0} all trials of a
  condition share it), returns \code{Condition} labels and 0-based response
  positions, and draws through one engine kept between calls. \code{simulate}
  draws from the model that \code{\link{fit_lba}} fits: with \code{st0 > 0}
  its data are recovered by \code{fit_lba}, those of
  \code{simulate_lba_trials} are not.
}
\section{Invalid input}{
  Every bad argument is an error, raised before any random draw, that names
  it: a missing \code{parameters} (\code{"simulate(model) needs
  parameters, named by free_parameters(model)"}), one of the wrong length
  or with unknown names (\code{"Invalid parameter vector: Expected length
  7, but got 6"}), an \code{nsim} that is not a whole number \eqn{\ge 0}
  (for a model) or from 1 to 1e5 (for a fit), and parameter values that
  the standard model refuses, with the parameter and its value (\code{"A
  must be a finite number >= 0; A[[1]] is -1"}, \code{"b must be at least
  A; \dots"}).
}
\value{
  For a model: a data frame with one factor column per factor of the model
  (its levels in the model's order), \code{R} (a factor of the response
  labels) and \code{RT} (seconds), \code{nsim} rows per condition, the
  conditions in the order of the model's cells; attribute \code{"seed"} as
  for \code{\link[stats]{simulate}}.

  For a fit: a data frame with the same number of trials per condition as
  the fitted data and the same columns (factor columns or \code{Condition};
  \code{R} as labels, or as 0-based positions when the fitted data held
  them) when \code{nsim = 1}, a list of \code{nsim} such data frames
  otherwise. The data sets are drawn together, one \code{rLBA} call per
  condition, data set 1 taking the first trials of every condition.

  A model with a truncation window (see \code{\link{contaminants}}) keeps
  only the trials inside it, as the experiment did, and goes on drawing
  until every condition has its number of trials (\code{nsim} for a
  model, the data's for a fit): further \code{rLBA} calls for the
  conditions still short, after every condition's first call. A window that
  the parameters almost never reach (fewer than 1 in 10,000 trials) is an
  error that names the condition.
}
\seealso{\code{\link{rLBA}}, \code{\link{fit_lba}},
  \code{\link{predict.lba_fit}}, \code{\link{simulate_lba_trials}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
           st0 = 0.3, t0 = 0.2)
data <- simulate(model, 500, seed = 1, parameters = truth)
head(data)
table(data$S, data$R)

fit <- fit_lba(model, data)
replicate_sets <- simulate(fit, nsim = 2, seed = 2)
sapply(replicate_sets, function(d) mean(d$RT))
}
