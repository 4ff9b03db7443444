#include "likelihood/free_value_gradient.h"

#include <algorithm>

#include "design/fill_cell.h"

namespace likelihood {

void add_free_value_gradient(const design::design_class& design, std::size_t cell, const double* matrix_gradient,
                             double* free_gradient) {
  const std::size_t n_slots = design.n_accumulators;
  const std::size_t n_rows = std::min<std::size_t>(design.n_parameters, 6);
  const std::size_t b_row = design::threshold_row(design);
  for (std::size_t j = 0; j < n_slots; ++j) {
    // The derivative that the threshold row passes on to the row before it.
    double carried = 0.0;
    for (std::size_t k = n_rows; k-- > 0;) {
      const double total = matrix_gradient[k * n_slots + j] + carried;
      carried = k == b_row ? total : 0.0;
      const design::parameter_source& source = design.parameter2condition[j][cell][k];
      if (source[1] != 0) free_gradient[source[0]] += total;
    }
  }
}

}  // namespace likelihood
