// The log-likelihood of observed trials under a design of type "lba", for one
// free-parameter vector or a batch of them, with the trials of every cell
// spread over the threads of parallel::thread_count().
#ifndef TEVRANE_LIKELIHOOD_DESIGN_LOG_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_DESIGN_LOG_LIKELIHOOD_H

#include <cstddef>
#include <vector>

#include "design/design_class.h"
#include "likelihood/cell_source.h"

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

// The log-likelihood of the trials under each of a batch of free-parameter
// vectors: the sum over distinct times of weight * log(max(contribution,
// min_density)), the contribution the density of the cell's node 1 winning
// at that time (st0 integrated out as dLBA does), mixed, censored and
// truncated as `terms` says. Every cell is filled, loaded without draws and
// checked by the engine's validate_parameters, also cells without trials.
// The sum runs over fixed blocks of times in a fixed order, so the result
// does not depend on the number of threads. Draws no random numbers.
//
// @param design the design; filling its cells writes into it.
// @param is_positive_drift one flag per accumulator of the design, read in
//   each cell's slot order.
// @param parameters n_vectors free-parameter vectors one after the other,
//   design.n_free_parameters values each.
// @param n_vectors the number of vectors.
// @param trials the distinct times of every cell and their weights.
// @param min_density the floor of every contribution.
// @param terms what contaminants, censoring and truncation add.
// @param contributions null, or (one vector only) room for the unfloored
//   contribution of each distinct time.
// @param gradient null, or room for the derivatives of each log-likelihood
//   with respect to its vector's free values (n_free_parameters per vector),
//   computed in the same pass as the values (race_gradient.h; the censoring
//   and truncation probabilities through distribution_gradient.h; where st0
//   differs between accumulators or is one st0 below smallest_shared_st0,
//   trial by trial through st0_density_gradient.h). A term at or below
//   min_density adds nothing (the floor's derivative), and neither does a
//   probability clamped at 0.
// @param pc_gradient null, or (with gradient) room for the derivatives with
//   respect to pc of each cell (n_cells per vector).
// @return one log-likelihood per vector: -Inf for a vector with a parameter
//   value that is not finite, a pc outside [0, 1], a cell the engine refuses
//   or an observed truncation window the model cannot reach; its
//   derivatives are then NaN.
// @throws std::invalid_argument naming the cell and the vector when the
//   gradient is asked of censored or truncated trials in a cell whose st0
//   differs between accumulators.
std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density,
                                           const data_terms& terms = data_terms(), double* contributions = nullptr,
                                           double* gradient = nullptr, double* pc_gradient = nullptr);

// design_log_likelihoods over any cells: the cells' parameter vectors
// (cells.n_values() each), their matrices and the chain rule back to the
// vector from `cells`; the trials' cell_start and the terms' per-cell arrays
// count cells.n_cells() cells.
std::vector<double> cell_log_likelihoods(cell_source& cells, const std::vector<bool>& is_positive_drift,
                                         const double* parameters, std::size_t n_vectors,
                                         const prepared_trials& trials, double min_density,
                                         const data_terms& terms = data_terms(), double* contributions = nullptr,
                                         double* gradient = nullptr, double* pc_gradient = nullptr);

}  // namespace likelihood

#endif
