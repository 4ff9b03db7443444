// rlba_r: simulated trials for one parameter matrix.
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>

#include "bridge/engine_setup.h"
#include "bridge/r_conversions.h"
#include "engine/lba_class.h"
#include "engine/resource_limits.h"

using namespace Rcpp;

// [[Rcpp::export(.rlba_r)]]
DataFrame rlba_r(NumericMatrix parameter_r, LogicalVector is_positive_drift, NumericVector time_parameter_r,
                 unsigned int n, bool use_inverse_method, bool debug) {
  // The racing sampler keeps one start point per accumulator and trial.
  if (static_cast<uint64_t>(n) * static_cast<uint64_t>(parameter_r.ncol()) > UINT32_MAX)
    stop("n times the number of accumulators must not exceed 4294967295");
  // The two columns of the result beside the racing sampler's start points
  // (one per accumulator and trial), refused before anything is drawn.
  const std::size_t n_accumulators = parameter_r.ncol();
  const List columns = engine::new_numeric_columns(
      2, n, "n = " + engine::counted(n, "trial") + " of " + engine::counted(n_accumulators, "accumulator"),
      n_accumulators);
  NumericVector rt = columns[0];
  NumericVector response = columns[1];
  engine::lba_class engine = bridge::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);

  const bool valid = engine.validate_parameters(debug);
  if (!valid || debug) engine.print_parameters("");

  // The samplers write the trials straight into the result's columns; with
  // invalid parameters every trial is (0, 0).
  if (!valid) {
    std::fill(rt.begin(), rt.end(), 0.0);
    std::fill(response.begin(), response.end(), 0.0);
  } else if (use_inverse_method) {
    engine.r_inverse(n, rt.begin(), response.begin());
  } else {
    engine.r(n, rt.begin(), response.begin());
  }
  return DataFrame::create(Named("RT") = rt, Named("R") = response);
}
