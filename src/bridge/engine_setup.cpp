/*
 * Builds a loaded engine from R arguments: the matrix and flags are converted first, then set on a
 * fresh default engine. The grid variant adds tmin, tmax and dt to that engine.
 */
#include "bridge/engine_setup.h"

#include "bridge/r_conversions.h"
#include "engine/random_number_contract.h"

namespace bridge {

engine::lba_class load_engine(const Rcpp::NumericMatrix& parameter_r, const Rcpp::LogicalVector& is_positive_drift) {
  // Everything is checked before the first draw.
  const std::vector<std::vector<double>> rows = parameter_rows(parameter_r);
  // rows[0] exists because parameter_rows refuses a matrix without columns.
  const std::vector<bool> flags = drift_flags(is_positive_drift, rows[0].size());
  engine::lba_class engine = engine::new_default_engine();
  engine.set_parameters(rows, flags);
  return engine;
}

engine::lba_class load_grid_engine(const Rcpp::NumericMatrix& parameter_r,
                                const Rcpp::LogicalVector& is_positive_drift,
                                const Rcpp::NumericVector& time_parameter_r) {
  // Runs first, so a bad grid stops before load_engine creates an engine.
  check_time_parameter(time_parameter_r);
  engine::lba_class engine = load_engine(parameter_r, is_positive_drift);
  engine.tmin = time_parameter_r[0];
  engine.tmax = time_parameter_r[1];
  engine.dt = time_parameter_r[2];
  return engine;
}

}  // namespace bridge
