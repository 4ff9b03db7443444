# Front ends of the routines for one parameter matrix. They only supply the
# defaults an R user expects; the compiled routines check their arguments.

fptpdf <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .fptpdf(x, parameter_r, is_positive_drift, debug)

fptcdf <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .fptcdf(x, parameter_r, is_positive_drift, debug)

dlba <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .dlba(x, parameter_r, is_positive_drift, debug)

n1PDF <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .n1PDF(x, parameter_r, is_positive_drift, debug)

theoretical_dlba <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                             time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .theoretical_dlba(parameter_r, is_positive_drift, time_parameter_r, debug)

theoretical_plba <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                             time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .theoretical_plba(parameter_r, is_positive_drift, time_parameter_r, debug)

plba <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                 time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .plba(x, parameter_r, is_positive_drift, time_parameter_r, debug)

dlba_inverse_external <- function(x, response, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                                  time_parameter_r = c(0, 10, 0.01))
  .dlba_inverse_external(x, response, parameter_r, is_positive_drift, time_parameter_r)

rlba_r <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), time_parameter_r = c(0, 10, 0.01),
                   n, use_inverse_method = FALSE, debug = FALSE)
  .rlba_r(parameter_r, is_positive_drift, time_parameter_r, n, use_inverse_method, debug)
