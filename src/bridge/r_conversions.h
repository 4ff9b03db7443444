// Conversions between R arguments and the engine's containers, with the
// checks that keep the engine inside its limits.
#ifndef TEVRANE_BRIDGE_R_CONVERSIONS_H
#define TEVRANE_BRIDGE_R_CONVERSIONS_H

#include <Rcpp.h>

#include <vector>

namespace bridge {

// Rows of a matrix as row vectors: element i of the result is row i.
template <typename Matrix, typename Element>
std::vector<std::vector<Element>> r_mat_to_std_mat(const Matrix& m) {
  const int n_rows = m.nrow();
  if (n_rows == 0) return {};
  const int n_cols = m.ncol();
  if (n_cols == 0) return {};
  std::vector<std::vector<Element>> rows(n_rows, std::vector<Element>(n_cols));
  for (int i = 0; i < n_rows; ++i)
    for (int j = 0; j < n_cols; ++j) rows[i][j] = m(i, j);
  return rows;
}

// Parameter rows of a checked parameter matrix: at least the six rows
// A, b, mean_v, sd_v, st0, t0 and one column per accumulator.
std::vector<std::vector<double>> parameter_rows(const Rcpp::NumericMatrix& parameter_r);

// One flag per accumulator; refuses fewer flags than accumulators.
std::vector<bool> drift_flags(const Rcpp::LogicalVector& is_positive_drift, std::size_t n_accumulators);

// The three checks of a time parameter c(tmin, tmax, dt), then that its grid
// has a point count that fits 32 bits.
void check_time_parameter(const Rcpp::NumericVector& time_parameter_r);

// A list of numeric vectors, one per row, unnamed.
Rcpp::List rows_to_list(const std::vector<std::vector<double>>& rows);

// Where each numeric vector of a list keeps its values, for the engine to
// write them in place.
std::vector<double*> column_pointers(const Rcpp::List& columns);

}  // namespace bridge

#endif
