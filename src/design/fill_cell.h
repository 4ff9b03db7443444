// The fill rule: one cell's parameter matrix from a free-parameter vector.
#ifndef TEVRANE_DESIGN_FILL_CELL_H
#define TEVRANE_DESIGN_FILL_CELL_H

#include <cstddef>
#include <vector>

#include "design/design_class.h"

namespace design {

// The row of the parameter matrix that the fill rule adds the row before it
// to: "B", the distance from A to the threshold (b = A + B);
// design.n_parameters when there is none. The design refuses a "B" without
// a row before it.
std::size_t threshold_row(const design_class& design);

// The fill rule. Writes cell `cell` of design.parameter_matrix from the
// free-parameter vector `parameters` (one value per free entry, in the order
// of design.free_parameter_names) and returns that matrix: rows in the order
// of design.parameter_names, one column per accumulator slot. For every row k
// and slot j the entry takes its source's value (parameters[position] when
// free, constant_values[position] when constant); then a row named "B" gets
// row k - 1 added, so that with the rows A, B, mean_v, sd_v, st0, t0 the
// result is the engine's six rows with the threshold b = A + B.
//
// Slot 0 of a cell of type "lba" is the accumulator of the cell's response
// (node 1), the other slots follow design.node_1_index[cell]; for "fastdm"
// slot j is accumulator j. Every entry is rewritten from its source, so a
// cell may be filled any number of times (a fitting routine evaluating many
// parameter vectors on one design does so) with the same result for the same
// vector. Throws std::runtime_error when the design has no tables (type
// "hyper"), when `cell` is not below n_cells, or when `parameters` holds fewer
// than n_free_parameters values. Draws nothing and allocates nothing.
const std::vector<std::vector<double>>& fill_cell(design_class& design, std::size_t cell,
                                                  const std::vector<double>& parameters);

}  // namespace design

#endif
