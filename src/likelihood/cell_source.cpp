/*
 * Fills a design's cells from a parameter vector and carries matrix derivatives back to its free
 * values, with vector_ holding the last vector filled from.
 */
#include "likelihood/cell_source.h"

#include <algorithm>

#include "design/fill_cell.h"
#include "likelihood/free_value_gradient.h"

namespace likelihood {

// Reads vector_.size() values from `vector`; a NaN among them compares unequal, so that vector is
// copied again.
const std::vector<std::vector<double>>& design_cells::fill(std::size_t cell, const double* vector) {
  // fill_cell takes a vector; copy only when the vector changes.
  if (!std::equal(vector_.begin(), vector_.end(), vector)) std::copy(vector, vector + vector_.size(), vector_.begin());
  return design::fill_cell(design_, cell, vector_);
}

void design_cells::add_gradient(std::size_t cell, const double*, const double* matrix_gradient,
                                double* vector_gradient) const {
  // Adds to vector_gradient without the parameter vector, which this chain rule does not take.
  add_free_value_gradient(design_, cell, matrix_gradient, vector_gradient);
}

}  // namespace likelihood
