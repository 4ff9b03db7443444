/*
 * Turns R arguments into standard containers, stopping with an R error when a shape or range does
 * not fit, and hands result lists back to R or exposes their storage.
 */
#include "bridge/r_conversions.h"

#include <cmath>

#include "engine/lba_class.h"

namespace bridge {

std::vector<std::vector<double>> parameter_rows(const Rcpp::NumericMatrix& parameter_r) {
  if (parameter_r.nrow() < 6)
    Rcpp::stop("parameter_r must have six rows (A, b, mean_v, sd_v, st0, t0); it has %d", parameter_r.nrow());
  if (parameter_r.ncol() < 1) Rcpp::stop("parameter_r must have one column per accumulator; it has none");
  return r_mat_to_std_mat<Rcpp::NumericMatrix, double>(parameter_r);
}

std::vector<bool> drift_flags(const Rcpp::LogicalVector& is_positive_drift, std::size_t n_accumulators) {
  if (static_cast<std::size_t>(is_positive_drift.size()) < n_accumulators)
    Rcpp::stop("is_positive_drift must have one entry per accumulator (%d); it has %d",
               static_cast<int>(n_accumulators), static_cast<int>(is_positive_drift.size()));
  // Surplus flags are kept, so the result can be longer than the accumulator count.
  return Rcpp::as<std::vector<bool>>(is_positive_drift);
}

void check_time_parameter(const Rcpp::NumericVector& time_parameter_r) {
  if (time_parameter_r.size() != 3) Rcpp::stop("time_parameter_r must be length 3: c(tmin, tmax, dt)");
  const double tmin = time_parameter_r[0], tmax = time_parameter_r[1], dt = time_parameter_r[2];
  // This test and the next are negated so that a NaN in dt, tmin or tmax is refused as well.
  if (!(dt > 0)) Rcpp::stop("dt must be > 0");
  if (!(tmin <= tmax)) Rcpp::stop("tmax must be >= tmin");
  // The quotient is compared as a double, before any narrowing, and the limit leaves room for the
  // extra point: c(0, 1, 0.25) gives 4, hence 5 points. Infinite bounds yield infinity or NaN here
  // and are refused.
  if (!(std::trunc((tmax - tmin) / dt) <= 4294967294.0))
    Rcpp::stop("time_parameter_r gives too many grid points: trunc((tmax - tmin) / dt) + 1 must not exceed 4294967295");
}

Rcpp::List rows_to_list(const std::vector<std::vector<double>>& rows) {
  Rcpp::List out(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) out[k] = Rcpp::NumericVector(rows[k].begin(), rows[k].end());
  return out;
}

std::vector<double*> column_pointers(const Rcpp::List& columns) {
  std::vector<double*> pointers(columns.size());
  // These pointers borrow R's memory, so the list must outlive them and keep the same elements.
  for (R_xlen_t k = 0; k < columns.size(); ++k) pointers[k] = REAL(VECTOR_ELT(columns, k));
  return pointers;
}

}  // namespace bridge
