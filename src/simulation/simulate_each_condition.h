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
// error "Invalid paraemters"), and gives trials_per_condition trials.
//
// @param design the design; filling its cells writes into it.
// @param engine the engine each cell is loaded into.
// @param parameters one free-parameter vector.
// @param is_positive_drift one flag per accumulator of the design.
// @param trials_per_condition the trials of each condition.
// @param use_inverse_method whether the trials come from the engine's
//   inverse-distribution sampler (r_inverse) rather than its race (r).
// @param results receives the trials with the cell's condition label.
// @param debug whether to print the walk over the cells and each loaded
//   cell's parameters.
void simulate_each_condition(const std::shared_ptr<design::design_class>& design, engine::lba_class& engine,
                             const std::vector<double>& parameters, const std::vector<bool>& is_positive_drift,
                             unsigned trials_per_condition, bool use_inverse_method, SimulationResults& results,
                             bool debug);

}  // namespace simulation

#endif
