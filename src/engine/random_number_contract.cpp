/*
 * Builds engines from fixed parameter tables and draws their non-decision times; the two kept
 * engines are function-local statics handed out by reference, so whatever a caller loads into one
 * is still there at the next call.
 */
#include "engine/random_number_contract.h"

#include <Rcpp.h>

namespace engine {

lba_class new_default_engine() {
  // Row order must match load_rows: A, b, mean_v, sd_v, st0, t0.
  static const std::vector<std::vector<double>> parameters = {
      {1.2, 1.2}, {1.5, 1.5}, {2.4, 2.0}, {1.0, 1.0}, {0.0, 0.0}, {0.05, 0.05}};
  static const std::vector<bool> flags = {true, true};
  static const std::vector<double> time_parameter = {0.0, 10.0, 0.01};
  return lba_class(parameters, flags, time_parameter);
}

void draw_non_decision_times(const std::vector<double>& t0, const std::vector<double>& st0,
                             std::vector<double>& t0_sampled) {
  for (std::size_t i = 0; i < t0_sampled.size(); ++i) t0_sampled[i] = t0[i] + st0[i] * Rf_runif(0.0, 1.0);
}

lba_class& n1PDF_engine() {
  static lba_class engine = new_default_engine();
  return engine;
}

lba_class& simulate_lba_trials_engine() {
  static lba_class engine = new_default_engine();
  return engine;
}

}  // namespace engine
