// simulate_lba_trials: trials for every condition of a model's design.
#include <Rcpp.h>

#include <cstdint>

#include "design/design_checks.h"
#include "design/model_readers.h"
#include "engine/lba_class.h"
#include "engine/random_number_contract.h"
#include "engine/resource_limits.h"
#include "simulation/data_frame.h"
#include "simulation/simulate_each_condition.h"
#include "simulation/simulation_results.h"

using namespace Rcpp;

// [[Rcpp::export(.simulate_lba_trials)]]
DataFrame simulate_lba_trials(const S4& rt_model, const NumericVector& parameters, unsigned int n,
                              bool use_inverse_method, bool debug) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  const std::vector<bool> is_positive_drift = design::read_is_positive_drift(rt_model, *design);
  design::check_engine_design(*design, "simulate_lba_trials");
  design::check_conditions(*design, "simulate_lba_trials");
  design::check_parameter_length(*design, parameters.size());

  // One cell per condition and response; n is shared out over the conditions.
  const uint64_t n_conditions = design->n_cells / design->n_accumulators;
  const unsigned trials_per_condition = static_cast<unsigned>(n / n_conditions);

  // Held per trial: the collector's three entries, one condition's trials,
  // the racing sampler's start points and the data frame's three columns.
  const std::size_t bytes_per_trial = sizeof(double) + sizeof(uint32_t) + sizeof(std::optional<std::string>) +
                                      sizeof(engine::trial) + design->n_accumulators * sizeof(double) +
                                      2 * sizeof(double) + sizeof(SEXP);
  engine::check_memory(n, bytes_per_trial,
                       "n = " + engine::counted(n, "trial") + " of " +
                           engine::counted(design->n_accumulators, "accumulator"));
  simulation::SimulationResults results(n);
  engine::lba_class& engine = engine::simulate_lba_trials_engine();
  const std::vector<double> values = as<std::vector<double>>(parameters);
  simulation::simulate_each_condition(design, engine, values, is_positive_drift, trials_per_condition,
                                      use_inverse_method, results, debug);
  return simulation::new_DataFrame(results);
}
