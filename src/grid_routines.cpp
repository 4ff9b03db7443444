// Routines on the time grid: densities, cumulative distributions, the
// probability of having won by given times, and densities of observed trials.
#include <Rcpp.h>

#include "bridge/engine_setup.h"
#include "bridge/r_conversions.h"
#include "engine/lba_class.h"
#include "engine/resource_limits.h"
#include "routines/grid_distribution.h"

using namespace Rcpp;

// [[Rcpp::export(.theoretical_dlba)]]
List theoretical_dlba(NumericMatrix parameter_r, LogicalVector is_positive_drift, NumericVector time_parameter_r,
                      bool debug) {
  engine::lba_class engine = bridge::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);
  // Printed after loading, so the table shows the sampled non-decision times that shift each
  // accumulator's grid.
  if (debug) engine.print_parameters("");
  // One vector per accumulator, each on its own grid from t0_sampled + tmin to t0_sampled + tmax.
  // A time parameter of (0, 2, 0.5) gives five points.
  return bridge::rows_to_list(engine.theoretical_dlba());
}

// [[Rcpp::export(.theoretical_plba)]]
List theoretical_plba(NumericMatrix parameter_r, LogicalVector is_positive_drift, NumericVector time_parameter_r,
                      bool debug) {
  engine::lba_class engine = bridge::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);
  if (debug) engine.print_parameters("");
  return bridge::rows_to_list(routines::grid_cumulative_all(engine));
}

// [[Rcpp::export(.plba)]]
List plba(NumericVector x, NumericMatrix parameter_r, LogicalVector is_positive_drift, NumericVector time_parameter_r,
          bool debug) {
  engine::lba_class engine = bridge::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);
  if (debug) engine.print_parameters("");
  // One result vector per accumulator, refused before the grid is worked out.
  const std::size_t n = engine.n_accumulators;
  // The entries start unset, so plba_at has to write every one of them. Three accumulators at 1000
  // times are checked as 24000 bytes.
  List out = engine::new_numeric_columns(
      n, x.size(),
      "distributions at " + engine::counted(x.size(), "time") + " for " + engine::counted(n, "accumulator"));
  // The columns belong to out; the table of pointers to them is needed for this call alone and
  // must not be kept.
  routines::plba_at(engine, x.begin(), x.size(), debug, bridge::column_pointers(out).data());
  return out;
}

// [[Rcpp::export(.dlba_inverse_external)]]
NumericVector dlba_inverse_external(NumericVector x, IntegerVector response, NumericMatrix parameter_r,
                                    LogicalVector is_positive_drift, NumericVector time_parameter_r) {
  // grid_density_at gets a bare pointer to the responses and the length of x, so a shorter
  // response would be read past its end. Five times with three responses stop here; three times
  // with five go on, and the call passes no count for the extra two.
  if (response.size() < x.size())
    stop("response must have one entry per element of x (%d); it has %d", x.size(),
         response.size());
  engine::lba_class engine = bridge::load_grid_engine(parameter_r, is_positive_drift, time_parameter_r);
  NumericVector out(x.size());
  // NumericVector starts at zero, so an entry left unwritten would read as density 0.
  routines::grid_density_at(engine, x.begin(), response.begin(), x.size(), out.begin());
  return out;
}
