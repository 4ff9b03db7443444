\name{lba_objective}
\alias{lba_objective}
\title{The log-likelihood of one data set as a lean function of the parameters}
\description{
  Prepares the trials and reads the model once, and returns a function of a
  free-parameter vector (or a matrix of them, one per column) that calls
  the compiled likelihood directly: for optimisers and samplers, which call
  it many thousands of times.
}
\usage{
lba_objective(model, data, min_density = 1e-10, gradient = FALSE)
}
\arguments{
  \item{model}{a model object from \code{\link{build_model}} (type \code{"lba"}).}
  \item{data}{trials as \code{\link{log_likelihood}} takes them: a data frame or
    trials prepared by \code{\link{prepare_trials}}.}
  \item{min_density}{floor of every trial's density, as in \code{\link{log_likelihood}}.}
  \item{gradient}{\code{TRUE}: the function also returns the gradient with
    respect to the free parameters as the attribute \code{"gradient"}, named
    by them (a matrix with one column per column of a matrix of parameters),
    as \code{\link{log_likelihood}} gives it and for the same models.}
}
\details{
  The returned function takes the free parameters unnamed, in the order of
  \code{\link{free_parameters}(model)}, as numbers (doubles); names are not
  read. For a plain model nothing is checked in R: the compiled routine
  checks the length and gives \code{-Inf} for invalid parameters, as
  \code{\link{log_likelihood}} does, and returns the same numbers. Models
  with derived entries or with contaminant, censoring or truncation terms
  work these out in R on each call, and check there that the vector (or each
  column) has one value per free parameter. The function keeps
  the model it was made for: edit the model and make a new function.
}
\value{
  A function of \code{parameters} returning the log-likelihood (one number
  per column of a matrix). Parameters that are not numbers are refused,
  with their type named.
}
\seealso{\code{\link{log_likelihood}}, \code{\link{prepare_trials}}, \code{\link{fit_lba}}}
\examples{
model <- build_model(
  factors = list(S = c("s1", "s2")),
  responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(1)
trials <- simulate_lba_trials(model, truth, 2000)
loglik <- lba_objective(model, trials, gradient = TRUE)
loglik(unname(truth))

# An optimiser with the exact gradient.
negative <- function(p) -loglik(p)
negative_gradient <- function(p) -attr(loglik(p), "gradient")
fit <- optim(c(0.3, 1, 1, 1.5, 0.5, 0.1), function(p) {
  value <- negative(p)
  if (is.finite(value)) value else 1e10
}, negative_gradient, method = "L-BFGS-B", lower = c(0, 0, 0, -Inf, -Inf, 0),
  upper = c(Inf, Inf, Inf, Inf, Inf, min(trials$RT)))
setNames(fit$par, free_parameters(model))
}
