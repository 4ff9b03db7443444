// The log-likelihood of observed trials under a design of type "lba", for one
// free-parameter vector or a batch of them, with the trials of every cell
// spread over the threads of parallel::thread_count().
#ifndef TEVRANE_LIKELIHOOD_DESIGN_LOG_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_DESIGN_LOG_LIKELIHOOD_H

#include <cstddef>
#include <vector>

#include "design/design_class.h"

namespace likelihood {

// Trials matched to cells, identical (cell, response time) pairs collapsed:
// the distinct times of cell c (0-based) are rt[cell_start[c]] up to
// rt[cell_start[c + 1] - 1], and time i stands for weight[i] trials.
// cell_start has n_cells + 1 entries, ascending from 0 to the number of
// distinct times.
struct prepared_trials {
  const int* cell_start;
  const double* rt;
  const double* weight;
};

// The log-likelihood for each of n_vectors free-parameter vectors stored one
// after the other (design.n_free_parameters values each): the sum over
// distinct times of weight * log(max(density, min_density)), the density
// that of the cell's node 1 winning at that time, with st0 integrated out.
// For each vector every cell is filled (fill rule), loaded without draws with
// the positive-drift flags in the cell's slot order, and checked by the
// engine's validate_parameters, also cells without trials; any failure, and
// any parameter value that is not finite, makes that vector's result -Inf.
// The sum runs over fixed blocks of times in a fixed order, so the result
// does not depend on the number of threads. Draws no random numbers.
std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density);

}  // namespace likelihood

#endif
