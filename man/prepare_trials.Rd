\name{prepare_trials}
\alias{prepare_trials}
\alias{print.lba_trials}
\title{Observed trials prepared once for many log-likelihood evaluations}
\description{
  Matches a data frame of trials to the cells of a model once, so that
  \code{\link{log_likelihood}} and \code{\link{fit_lba}} can evaluate it
  under many parameter vectors without reading the data frame again.
}
\usage{
prepare_trials(model, data)

\method{print}{lba_trials}(x, ...)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}}.}
  \item{data}{a data frame of trials with the columns \code{RT}, \code{R} and
    \code{Condition} (or one column per factor), as
    \code{\link{log_likelihood}} describes it.}
  \item{x}{prepared trials.}
  \item{...}{ignored.}
}
\details{
  Every trial gets its cell (condition and response) and response time,
  with the checks and messages of \code{log_likelihood}. Trials of the same
  cell with the same response time have the same density, so each distinct
  (cell, response time) pair is evaluated once and counted as many times as
  it occurs: an exact saving (unlike rounding response times into bins)
  that is large for data recorded to the millisecond.

  \code{log_likelihood(model, parameters, prepare_trials(model, data))} is
  identical to \code{log_likelihood(model, parameters, data)}, which
  prepares the data itself on every call. \code{fit_lba} prepares its data
  once per fit. Prepared trials belong to the model they were prepared for:
  a model with other cells refuses them, and so does one whose contaminant
  guesses, censoring or truncation differ (the trials carry those terms).

  The model is also read once, into the compiled form the likelihood
  works with, and kept with the trials beside a copy of the model: calls
  with a model identical to it (an optimiser's, a sampler's) skip reading
  it again, which matters on small data sets. Any other model, even one
  with the same cells, and a model changed since, are read afresh on every
  call, and so are trials saved and read back (the compiled form does not
  survive saving). Two preparations of the same data are therefore not
  \code{identical()}.
}
\section{Invalid input}{
  Data that are not such a data frame, repeated column names, response
  times that are not numbers > 0 (in seconds), ambiguous numeric response
  codes, responses or conditions that the model does not have, and missing
  values are refused with the messages of
  \code{\link{log_likelihood}}, which name the column, the values and the
  first offending rows, e.g. \code{data$R holds responses that the model
  does not have ("r3") in row 2; its responses are r1, r2}. A median time
  above 10 draws a warning (the times may be in milliseconds).
}
\value{
  An object of class \code{"lba_trials"}: a list with, per trial, \code{cell}
  (position in the model's \code{cell_names}), \code{rt}, \code{condition}
  and \code{response} (positions among the model's conditions and
  responses), the model's \code{conditions}, \code{responses} and
  \code{cell_names}, and \code{distinct}: the distinct (cell, RT) pairs
  grouped by cell (\code{cell_start}, from 0, one more element than cells;
  \code{rt}; \code{weight}, the number of trials of each pair), and
  \code{compiled_model}, the model's compiled form (an external pointer;
  \code{NULL} for a model the likelihood refuses).
}
\seealso{\code{\link{log_likelihood}}, \code{\link{fit_lba}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
           st0 = 0, t0 = 0.2)
set.seed(1)
data <- simulate_lba_trials(model, truth, 5000)
data$RT <- round(data$RT, 3)     # recorded to the millisecond
trials <- prepare_trials(model, data)
trials
identical(log_likelihood(model, truth, trials), log_likelihood(model, truth, data))
}
