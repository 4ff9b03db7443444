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
// distinct times. A time of -Inf or Inf is a trial censored below or above
// the cell's censoring bounds (see data_terms).
struct prepared_trials {
  const int* cell_start;
  const double* rt;
  const double* weight;
};

// What real data add to the race of each cell; every pointer may be null,
// and a default-constructed value adds nothing.
//
// - Contaminants: in cell c under vector j a trial is a guess with
//   probability pc[c + n_cells * j], its time uniform on [contaminant_lower,
//   contaminant_upper] and its response uniform among n_responses.
// - Censoring: a trial of cell c below censor_lower[c] (above
//   censor_upper[c]) is recorded as -Inf (Inf) and contributes the
//   probability of its response there; -Inf and Inf bounds censor nothing.
//   Trials of condition k censored without a response count
//   no_response_below[k] and no_response_above[k] times; above, that
//   probability includes the race in which no accumulator finishes.
// - Truncation: only trials whose time lies in [truncate_lower[c],
//   truncate_upper[c]] were kept; every contribution is divided by the
//   probability of a response in that window in the cell's condition.
// cell_condition[c] is the condition (0-based) of cell c, among n_conditions.
struct data_terms {
  const double* pc = nullptr;
  double contaminant_lower = 0.0, contaminant_upper = 0.0;
  std::size_t n_responses = 1;
  const double *censor_lower = nullptr, *censor_upper = nullptr;
  const double *truncate_lower = nullptr, *truncate_upper = nullptr;
  const int* cell_condition = nullptr;
  std::size_t n_conditions = 0;
  const double *no_response_below = nullptr, *no_response_above = nullptr;

  bool any() const { return pc || censor_lower || truncate_lower || no_response_below; }
  // Censoring and truncation need each cell's probabilities of a response.
  bool needs_masses() const { return censor_lower || truncate_lower || no_response_below; }
  // Censored trials without a response and truncation windows need every
  // cell of a condition, also those without trials.
  bool needs_every_cell() const { return truncate_lower || no_response_below; }

  // The density of a guess with share pc at a time inside the contaminant's
  // range, for each of its responses.
  double guess_density(double pc) const {
    return pc / (static_cast<double>(n_responses) * (contaminant_upper - contaminant_lower));
  }
};

// The log-likelihood for each of n_vectors free-parameter vectors stored one
// after the other (design.n_free_parameters values each): the sum over
// distinct times of weight * log(max(contribution, min_density)), the
// contribution the density of the cell's node 1 winning at that time (st0
// integrated out as dLBA does), mixed, censored and truncated as `terms`
// says. For each vector every cell is filled (fill rule), loaded without
// draws with the positive-drift flags in the cell's slot order, and checked
// by the engine's validate_parameters, also cells without trials; any
// failure, any parameter value that is not finite and any pc outside [0, 1]
// make that vector's result -Inf. When `contributions` is not null (one
// vector only), the unfloored contribution of each distinct time is written
// there. The sum runs over fixed blocks of times in a fixed order, so the
// result does not depend on the number of threads. Draws no random numbers.
//
// When `gradient` is not null, the derivatives of each log-likelihood with
// respect to the vector's free values are written there too (n_free values
// per vector, one vector after the other), computed in the same pass as the
// values (see race_gradient.h; the censoring and truncation probabilities
// through distribution_gradient.h), and when `pc_gradient` is not null the
// derivatives with respect to pc of each cell (n_cells values per vector):
// NaN for a vector whose result is -Inf. Terms whose contribution is at or
// below min_density add nothing (the floor's derivative), and neither does a
// probability clamped at 0. Where st0 differs between accumulators (or is
// one st0 below smallest_shared_st0 of shared_st0_likelihood.h) the densities' derivatives come trial by trial
// (st0_density_gradient.h); with censoring or truncation such a cell needs
// one st0 for all its accumulators, otherwise this throws
// std::invalid_argument naming the cell.
std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density,
                                           const data_terms& terms = data_terms(), double* contributions = nullptr,
                                           double* gradient = nullptr, double* pc_gradient = nullptr);

}  // namespace likelihood

#endif
