// Trials for every condition of a design, from the cell of each condition
// whose response is the first accumulator (node 1).
#ifndef TEVRANE_SIMULATION_SIMULATE_EACH_CONDITION_H
#define TEVRANE_SIMULATION_SIMULATE_EACH_CONDITION_H

#include <memory>
#include <vector>

#include "design/design_class.h"
#include "engine/lba_class.h"
#include "simulation/simulation_results.h"

namespace simulation {

// Walks the cells in order; a node-1 cell whose condition differs from the
// last one simulated is filled, loaded into `engine` (n_accumulators draws),
// checked (failure: the parameter table titled "simulate_lba_trials" and the
// error "Invalid paraemters"), and gives trials_per_condition trials, which
// are appended to `results` with the cell's condition label.
void simulate_each_condition(const std::shared_ptr<design::design_class>& design, engine::lba_class& engine,
                             const std::vector<double>& parameters, const std::vector<bool>& is_positive_drift,
                             unsigned trials_per_condition, bool use_inverse_method, SimulationResults& results,
                             bool debug);

}  // namespace simulation

#endif
