// design::design_class: from the model's names, constants and logical array
// to the sources of every entry of every cell's parameter matrix.
#include <Rcpp.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "design/cell_names.h"
#include "design/design_class.h"

namespace design {

design_class::design_class(std::map<std::string, std::vector<std::string>>& parameter_map,
                           std::vector<std::string>& accumulators_in,
                           std::vector<std::string>& cell_names_in,
                           std::vector<std::string>& parameter_x_condition_names_in,
                           std::map<std::string, double>& constants_in,
                           ucube& model_boolean_in,
                           std::string model_type_in)
    : accumulators(std::move(accumulators_in)),
      cell_names(std::move(cell_names_in)),
      parameter_x_condition_names(std::move(parameter_x_condition_names_in)),
      constants(std::move(constants_in)),
      model_boolean(std::move(model_boolean_in)) {
  // A moved-from container is valid but unspecified: leave the caller's empty.
  accumulators_in.clear();
  cell_names_in.clear();
  parameter_x_condition_names_in.clear();
  constants_in.clear();
  model_boolean_in.clear();

  // The map's keys come in ascending byte order.
  n_parameters = parameter_map.size();
  parameter_names.reserve(parameter_map.size());
  for (const auto& entry : parameter_map) parameter_names.push_back(entry.first);

  n_accumulators = accumulators.size();
  n_cells = cell_names.size();
  n_parameter_x_conditions = parameter_x_condition_names.size();

  is_free_parameter.assign(n_parameter_x_conditions, false);
  for (uint64_t i = 0; i < n_parameter_x_conditions; ++i)
    if (constants.find(parameter_x_condition_names[i]) == constants.end()) {
      free_parameter_names.push_back(parameter_x_condition_names[i]);
      is_free_parameter[i] = true;
    }
  n_free_parameters = free_parameter_names.size();

  find_constant_parameters();
  model_type = std::move(model_type_in);

  if (model_type == "lba") {
    node_1_index = get_node_1_index(cell_names, accumulators);
  } else if (model_type == "hyper") {
    return;  // names, counts and constants only: no sources, no matrices
  } else if (model_type != "fastdm") {
    Rcpp::Rcout << "model type " << model_type << "\n";
    throw std::runtime_error("Unknown model type detected in design_light");
  }

  check_relations();

  raw_parameter2condition.resize(n_accumulators);
  parameter2condition.resize(n_accumulators);
  for (uint64_t a = 0; a < n_accumulators; ++a) {
    raw_parameter2condition[a].resize(n_cells);
    for (uint64_t c = 0; c < n_cells; ++c) {
      raw_parameter2condition[a][c].assign(n_parameters, parameter_source{0, 0});
      map_parameter2condition(c, a);
    }
  }
  transform();
  prepare_parameter_matrix();
}

// Only what the tables index by is checked here, so that a hand-edited model
// cannot make them read or write out of bounds. What the entries mean (one
// per parameter, named after it, in the parameters' order) and the builder's
// refusal of a "B" that sorts first are the R model's rules (its validity and
// build_model), with their own messages.
void design_class::check_relations() const {
  // Dimensions as the ucube shows them; a zero extent hides the ones inside it.
  const uint64_t d1 = model_boolean.size();
  if (d1 != n_cells)
    throw std::runtime_error("model_boolean must have one row per cell: its first dimension is " +
                             std::to_string(d1) + ", but there are " + std::to_string(n_cells) +
                             " cell_names");
  for (const auto& cell : model_boolean) {
    if (cell.size() != n_parameter_x_conditions)
      throw std::runtime_error("model_boolean must have one column per parameter-by-condition entry: its second "
                               "dimension is " + std::to_string(cell.size()) + ", but there are " +
                               std::to_string(n_parameter_x_conditions) + " parameter_x_condition_names");
    for (const auto& entry : cell)
      if (entry.size() != n_accumulators)
        throw std::runtime_error("model_boolean must have one layer per accumulator: its third dimension is " +
                                 std::to_string(entry.size()) + ", but there are " +
                                 std::to_string(n_accumulators) + " accumulators");
  }

  // Every cell and accumulator takes exactly one entry per parameter.
  for (uint64_t c = 0; c < n_cells; ++c)
    for (uint64_t a = 0; a < n_accumulators; ++a) {
      uint64_t marked = 0;
      for (uint64_t x = 0; x < n_parameter_x_conditions; ++x)
        if (model_boolean[c][x][a]) ++marked;
      if (marked != n_parameters)
        throw std::runtime_error("model_boolean must mark exactly " + std::to_string(n_parameters) +
                                 " parameter-by-condition entries (one per parameter) for every cell and "
                                 "accumulator; cell " + cell_names[c] + ", accumulator " + accumulators[a] +
                                 " has " + std::to_string(marked));
    }

  // The fill rule adds the row before "B" to it: there must be one.
  if (n_parameters > 0 && parameter_names[0] == "B")
    throw std::runtime_error("parameter B must not sort first: its threshold row adds the row before it "
                             "(A in an LBA model)");

  // Sources keep 32-bit positions.
  if (n_free_parameters > std::numeric_limits<uint32_t>::max() ||
      constant_names.size() > std::numeric_limits<uint32_t>::max())
    throw std::runtime_error("too many parameter-by-condition entries for 32-bit positions");
}

void design_class::find_constant_parameters() {
  constant_names.reserve(constants.size());
  constant_values.reserve(constants.size());
  for (const auto& entry : constants) {
    constant_names.push_back(entry.first);
    constant_values.push_back(entry.second);
  }
}

void design_class::map_parameter2condition(uint64_t cell, uint64_t accumulator) {
  std::vector<parameter_source>& sources = raw_parameter2condition[accumulator][cell];
  uint64_t j = 0;
  for (uint64_t x = 0; x < n_parameter_x_conditions; ++x) {
    if (!model_boolean[cell][x][accumulator]) continue;
    const std::string& name = parameter_x_condition_names[x];
    const bool free = is_free_parameter[x];
    const std::vector<std::string>& names = free ? free_parameter_names : constant_names;
    uint64_t position = 0;
    while (position < names.size() && names[position] != name) ++position;
    if (position == names.size())
      throw std::runtime_error(free ? "Parameter name not found in the parameter vector: " + name
                                    : "Parameter name not found (in constants): " + name);
    sources[j] = parameter_source{static_cast<uint32_t>(position), free ? 1u : 0u};
    ++j;
  }
}

void design_class::transform() {
  const bool by_node_1 = model_type == "lba";
  for (uint64_t j = 0; j < n_accumulators; ++j) {
    parameter2condition[j].resize(n_cells);
    for (uint64_t c = 0; c < n_cells; ++c) {
      const uint64_t s = by_node_1 ? node_1_index[c][j] : j;
      parameter2condition[j][c] = std::move(raw_parameter2condition[s][c]);
      raw_parameter2condition[s][c].clear();
    }
  }
}

void design_class::prepare_parameter_matrix() {
  parameter_matrix.assign(
      n_cells, std::vector<std::vector<double>>(
                   n_parameters, std::vector<double>(n_accumulators, std::numeric_limits<double>::quiet_NaN())));
  for (uint64_t c = 0; c < n_cells; ++c)
    for (uint64_t k = 0; k < n_parameters; ++k)
      for (uint64_t j = 0; j < n_accumulators; ++j) {
        const parameter_source& source = parameter2condition[j][c][k];
        if (source[1] == 0) parameter_matrix[c][k][j] = constant_values[source[0]];
      }
}

}  // namespace design
