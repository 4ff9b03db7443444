// rlba_r: simulated trials for one parameter matrix.
#include <Rcpp.h>

#include <cstdint>

#include "engine/lba_class.h"
#include "engine/resource_limits.h"
#include "routines/engine_setup.h"
#include "routines/r_conversions.h"

using namespace Rcpp;

// [[Rcpp::export(.rlba_r)]]
DataFrame rlba_r(NumericMatrix parameter_r, LogicalVector is_positive_drift, NumericVector time_parameter_r,
                 unsigned int n, bool use_inverse_method, bool debug) {
  // The racing sampler keeps one start point per accumulator and trial.
  if (static_cast<uint64_t>(n) * static_cast<uint64_t>(parameter_r.ncol()) > UINT32_MAX)
    stop("n times the number of accumulators must not exceed 4294967295");
  // Trials, their start points and the two columns of the result, all at once.
  lba::check_memory(static_cast<double>(n) * (32.0 + 8.0 * parameter_r.ncol()),
                    "n = " + lba::counted(n, "trial") + " of " + lba::counted(parameter_r.ncol(), "accumulator"));
  lba::lba_class engine = routines::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);

  const bool valid = engine.validate_parameters(debug);
  if (!valid || debug) engine.print_parameters("");

  std::vector<lba::trial> trials(n, lba::trial(0, 0.0));
  if (valid) {
    if (use_inverse_method) engine.r_inverse(trials);
    else engine.r(trials);
  }

  NumericVector rt(n), response(n);
  for (unsigned int i = 0; i < n; ++i) {
    response[i] = trials[i].first;
    rt[i] = trials[i].second;
  }
  std::vector<lba::trial>().swap(trials);
  return DataFrame::create(Named("RT") = rt, Named("R") = response);
}
