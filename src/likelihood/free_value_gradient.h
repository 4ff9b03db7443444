// The chain rule from a cell's parameter matrix to the design's free values.
#ifndef TEVRANE_LIKELIHOOD_FREE_VALUE_GRADIENT_H
#define TEVRANE_LIKELIHOOD_FREE_VALUE_GRADIENT_H

#include <cstddef>

#include "design/design_class.h"

namespace likelihood {

// Adds to free_gradient (design.n_free_parameters values, in the order of
// the design's free values) the derivative that reaches them from
// matrix_gradient, the derivatives with respect to the entries of cell
// `cell`'s filled matrix (matrix_gradient[row * n_accumulators + slot], the
// first six rows). Follows design::fill_cell: an entry takes its free value
// or a constant, and a row "B" adds the row before it, so that row's
// source also receives B's derivative.
void add_free_value_gradient(const design::design_class& design, std::size_t cell, const double* matrix_gradient,
                             double* free_gradient);

}  // namespace likelihood

#endif
