// The fill rule: one cell's parameter matrix from a free-parameter vector.
#include <stdexcept>
#include <string>

#include "design/fill_cell.h"

namespace design {

std::size_t threshold_row(const design_class& design) {
  // Starting at row 1 guarantees that a match has a row k - 1 to add; the first "B" found wins.
  for (std::size_t k = 1; k < design.n_parameters; ++k)
    if (design.parameter_names[k] == "B") return k;
  return design.n_parameters;
}

const std::vector<std::vector<double>>& fill_cell(design_class& design, std::size_t cell,
                                                  const std::vector<double>& parameters) {
  if (cell >= design.parameter_matrix.size())
    throw std::runtime_error("cell " + std::to_string(cell) + " has no parameter matrix in a design of type " +
                             design.model_type + " with " + std::to_string(design.parameter_matrix.size()) +
                             " filled-in cells");
  // A longer vector passes and its extra values are never read. Both checks run before the first
  // write, so a throw leaves the matrix as it was.
  if (parameters.size() < design.n_free_parameters)
    throw std::runtime_error("the free-parameter vector holds " + std::to_string(parameters.size()) +
                             " values; the design needs " + std::to_string(design.n_free_parameters));

  std::vector<std::vector<double>>& matrix = design.parameter_matrix[cell];
  const uint64_t n_rows = design.n_parameters;
  const uint64_t n_slots = design.n_accumulators;
  // Without a "B" row this equals n_rows, which k never reaches, so no row is summed.
  const std::size_t b_row = threshold_row(design);
  // Rows must be filled in ascending order: row B reads row k - 1 as just written for this vector.
  // With A = 0.5 and B = 1.0, row B stores 1.5.
  for (uint64_t k = 0; k < n_rows; ++k) {
    std::vector<double>& row = matrix[k];
    const bool threshold = k == b_row;
    for (uint64_t j = 0; j < n_slots; ++j) {
      // Indexed by slot, then cell, then row, unlike the matrix, which is row then slot.
      const parameter_source& source = design.parameter2condition[j][cell][k];
      double value = source[1] != 0 ? parameters[source[0]] : design.constant_values[source[0]];
      // Row B holds the distance from A to the threshold: b = A + B.
      if (threshold) value += matrix[k - 1][j];
      row[j] = value;
    }
  }
  // The reference points into the design, so filling this cell again changes what an earlier
  // caller still holds.
  return matrix;
}

}  // namespace design
