# Front ends of the routines for one parameter matrix. They supply the
# defaults an R user expects and read the matrix by its row names; the
# compiled routines check everything else.

# The rows of a parameter matrix, in the order the compiled routines read
# them, are parameter_rows (R/parameter_table.R).

# A parameter matrix with row names in another order is put in the
# documented order; row names other than the six, or a name given twice, are
# refused. A matrix without row names, or whose first rows are named in the
# documented order, is taken as it stands (rows after the sixth ignored, a
# short matrix refused by the routine).
as_parameter_rows <- function(parameter_r) {
  given <- rownames(parameter_r)
  if (!is.matrix(parameter_r) || is.null(given)) return(parameter_r)
  first <- seq_len(min(length(given), length(parameter_rows)))
  if (identical(given[first], parameter_rows[first])) return(parameter_r)
  unknown <- setdiff(given, parameter_rows)
  if (length(unknown))
    stop("parameter_r has row names that are not LBA parameters: ", paste0("\"", unknown, "\"", collapse = ", "),
         "; its rows must be named ", paste(parameter_rows, collapse = ", "), " (in any order) or not named",
         call. = FALSE)
  if (anyDuplicated(given) || length(given) != length(parameter_rows))
    stop("parameter_r must name each of its rows ", paste(parameter_rows, collapse = ", "),
         " once; it names ", paste(given, collapse = ", "), call. = FALSE)
  parameter_r[parameter_rows, , drop = FALSE]
}

fptpdf <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .fptpdf(x, as_parameter_rows(parameter_r), is_positive_drift, debug)

fptcdf <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .fptcdf(x, as_parameter_rows(parameter_r), is_positive_drift, debug)

dlba <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .dlba(x, as_parameter_rows(parameter_r), is_positive_drift, debug)

n1PDF <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), debug = FALSE)
  .n1PDF(x, as_parameter_rows(parameter_r), is_positive_drift, debug)

theoretical_dlba <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                             time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .theoretical_dlba(as_parameter_rows(parameter_r), is_positive_drift, time_parameter_r, debug)

theoretical_plba <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                             time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .theoretical_plba(as_parameter_rows(parameter_r), is_positive_drift, time_parameter_r, debug)

plba <- function(x, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                 time_parameter_r = c(0, 10, 0.01), debug = FALSE)
  .plba(x, as_parameter_rows(parameter_r), is_positive_drift, time_parameter_r, debug)

dlba_inverse_external <- function(x, response, parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)),
                                  time_parameter_r = c(0, 10, 0.01))
  .dlba_inverse_external(x, response, as_parameter_rows(parameter_r), is_positive_drift, time_parameter_r)

rlba_r <- function(parameter_r, is_positive_drift = rep(TRUE, NCOL(parameter_r)), time_parameter_r = c(0, 10, 0.01),
                   n, use_inverse_method = FALSE, debug = FALSE)
  .rlba_r(as_parameter_rows(parameter_r), is_positive_drift, time_parameter_r, n, use_inverse_method, debug)
