/*
 * Walks the design's cells once and turns the selected ones into simulated trials. Each cell name
 * is parsed into a condition and a response, two filters drop cells, and a surviving cell's
 * parameters go to the engine, which must accept them before it draws. The caller's engine is
 * reloaded for each simulated cell, and results is only appended to.
 */
#include "simulation/simulate_each_condition.h"

#include <Rcpp.h>

#include <stdexcept>

#include "design/cell_names.h"
#include "design/fill_cell.h"

namespace simulation {

void simulate_each_condition(const std::shared_ptr<design::design_class>& design, engine::lba_class& engine,
                             const std::vector<double>& parameters, const std::vector<bool>& is_positive_drift,
                             unsigned trials_per_condition, bool use_inverse_method, SimulationResults& results,
                             bool debug) {
  std::ostream& out = Rcpp::Rcout;
  const std::string node_1 = design->accumulators[0];
  if (debug) out << "Node 1 = " << node_1 << std::endl;

  std::string previous;
  for (uint64_t i = 0; i < design->n_cells; ++i) {
    const std::string& cell_name = design->cell_names[i];
    const design::CellNameParts parts = design::parse_cell_name(cell_name);

    if (parts.response != node_1) {
      if (debug) {
        out << "Verify if this is node 1...\n"
            << "Current and previous conditions: " << parts.condition << ", " << previous << std::endl
            << "Current node is: " << parts.response << ", which is not the node 1, " << node_1 << "\n"
            << std::endl;
      }
      continue;
    }
    // previous changes only when a cell is simulated, so skipped cells in between do not reset it.
    // With conditions s1 and s2 each crossed with responses r1 (node 1) and r2, only s1/r1 and
    // s2/r1 are simulated, and 100 trials per condition append 200.
    if (!parts.found || (i != 0 && parts.condition == previous)) {
      if (debug) {
        out << "Verify if this condition has done before:" << std::endl
            << "Current and previous conditions:" << parts.condition << ", " << previous << std::endl
            << std::endl;
      }
      continue;
    }

    previous = parts.condition;
    engine.set_parameters(design::fill_cell(*design, i, parameters), is_positive_drift);
    // Checked before drawing: on failure results keeps the earlier conditions' trials and gains
    // none from this cell.
    if (!engine.validate_parameters(false)) {
      engine.print_parameters("simulate_lba_trials");
      throw std::runtime_error("Invalid paraemters");
    }
    if (debug) {
      out << "LBA model implements node 1 (current condition = " << cell_name << ") to simulate all "
          << design->n_accumulators << " possible responses\n";
      engine.print_parameters("");
    }

    std::vector<engine::trial> trials(trials_per_condition, engine::trial(0, 0.0));
    if (use_inverse_method) engine.r_inverse(trials);
    else engine.r(trials);
    for (const engine::trial& t : trials) {
      results.responses.push_back(t.first);
      results.rts.push_back(t.second);
      results.conditions.emplace_back(parts.condition);
    }
  }
}

}  // namespace simulation
