// The data frame of simulated trials: RT, R, Condition.
#ifndef TEVRANE_SIMULATION_DATA_FRAME_H
#define TEVRANE_SIMULATION_DATA_FRAME_H

#include <Rcpp.h>

#include "simulation/simulation_results.h"

namespace simulation {

// Columns RT (double), R (double, the response counted from 0) and Condition
// (character, never a factor; NA where a trial has no label).
Rcpp::DataFrame new_DataFrame(const SimulationResults& results);

}  // namespace simulation

#endif
