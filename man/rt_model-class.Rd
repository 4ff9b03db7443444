\name{rt_model-class}
\docType{class}
\alias{rt_model-class}
\alias{rt_model_spec-class}
\alias{show,rt_model-method}
\alias{show,rt_formula_model-method}
\title{Model objects for designs}
\description{
  An \code{rt_model} is what \code{\link{build_model}} returns and what
  \code{\link{simulate_lba_trials}} and \code{\link{validate_lba_parameters}}
  read: a model description and one drift flag per accumulator.
}
\section{Slots of \code{rt_model}}{
  \describe{
    \item{\code{model}:}{the model description, an \code{rt_model_spec}.}
    \item{\code{is_positive_drift}:}{logical, one flag per accumulator: its
      drift rate is truncated to positive values.}
  }
}
\section{Slots of \code{rt_model_spec}}{
  \describe{
    \item{\code{parameter_map}:}{named list, one element per model parameter
      (the factors it varies with, or \code{"1"}).}
    \item{\code{accumulators}:}{the response names, one accumulator each.}
    \item{\code{factors}:}{named list of the factors' levels.}
    \item{\code{match_map}:}{named list; \code{M} maps levels to the matching
      response.}
    \item{\code{constants}:}{named numbers fixing parameter entries.}
    \item{\code{type}:}{\code{"lba"}, \code{"fastdm"} or \code{"hyper"}.}
    \item{\code{model_boolean}:}{logical array [cell, entry, accumulator]:
      TRUE when the accumulator takes that parameter entry in that cell.}
    \item{\code{cell_names}:}{condition label, \code{"."}, response name.}
    \item{\code{parameter_x_condition_names}:}{the parameter entries.}
  }
  The validity methods check that \code{model_boolean} has dimensions
  (cells, entries, accumulators), that every cell and accumulator takes
  exactly one entry per parameter, in the byte order of the parameters'
  names, each entry named after its parameter (\code{mean_v.true} belongs to
  \code{mean_v}), and that there is one drift flag per accumulator.
}
\section{Invalid input}{
  \code{\link{build_model}} makes valid objects and refuses a bad
  description with an error that names its culprit. An object edited by
  hand is checked by \code{validObject}, which fails with the problems
  found, e.g. \code{invalid class "rt_model" object: is_positive_drift must
  have one flag per accumulator (2), not 1}; the routines that read a model
  check it again before any random draw and refuse it with a message of
  their own.
}
\section{Units}{
  Constants of \code{t0} and \code{st0} are times in seconds, constants of
  \code{mean_v} and \code{sd_v} drift rates in units of evidence per
  second (the units of \code{A} and \code{b} per second).
}
\section{Methods}{
  \describe{
    \item{show}{\code{signature(object = "rt_model")}: prints the factors,
      responses, cells, free parameters and constants.}
    \item{show}{\code{signature(object = "rt_formula_model")}: for a model
      built with \code{formula} (an \code{rt_model} whose description holds
      its factors, with the formulas beside it), prints the factors,
      responses, covariates, each parameter's formula and link, the free
      coefficients and the constants.}
  }
}
\seealso{\code{\link{build_model}}}
\examples{
model <- build_model(list(S = "s1"), c("r1", "r2"),
                     list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                     constants = c(sd_v = 1, st0 = 0))
show(model)
slotNames(model@model)
validObject(model)
}
