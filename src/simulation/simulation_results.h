// The collector of simulated trials and its data frame.
#ifndef TEVRANE_SIMULATION_SIMULATION_RESULTS_H
#define TEVRANE_SIMULATION_SIMULATION_RESULTS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simulation {

// Three parallel sequences, entry k of each belonging to trial k, in the
// order the trials were appended. A trial outside any condition has no label.
struct SimulationResults {
  std::vector<double> rts;                             // response times
  std::vector<uint32_t> responses;                     // winning accumulator, from 0
  std::vector<std::optional<std::string>> conditions;  // condition labels

  // Empty, with room for n trials in each sequence.
  explicit SimulationResults(std::size_t n) {
    rts.reserve(n);
    responses.reserve(n);
    conditions.reserve(n);
  }
};

}  // namespace simulation

#endif
