#include "likelihood/design_log_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/fill_cell.h"
#include "engine/lba_class.h"
#include "engine/race_view.h"
#include "likelihood/density_over_t0.h"
#include "likelihood/log_sum.h"
#include "likelihood/shared_st0_likelihood.h"
#include "parallel/for_each_task.h"
#include "parallel/thread_count.h"

namespace likelihood {

namespace {

// Distinct times of one cell that one thread evaluates in one go: enough to
// make the hand-over cheap, few enough to share small data among threads.
constexpr std::size_t block_size = 256;

// The race of node 1 in one cell under one parameter vector, its
// accumulators with their reciprocals (a copy of a loaded engine's, which
// the threads then only read).
struct cell_race {
  std::size_t n_accumulators;
  std::vector<lba::normal_accumulator> accumulators;
  std::vector<double> t0, st0;
  bool fixed_t0;    // st0 = 0 for every accumulator
  bool shared_st0;  // one st0 for all accumulators, as shares_st0 tells

  explicit cell_race(const lba::lba_class& engine)
      : n_accumulators(engine.n_accumulators), t0(engine.t0), st0(engine.st0),
        fixed_t0(std::all_of(st0.begin(), st0.end(), [](double s) { return s == 0.0; })),
        shared_st0(shares_st0(st0.data(), n_accumulators)) {
    accumulators.reserve(n_accumulators);
    for (std::size_t k = 0; k < n_accumulators; ++k)
      accumulators.emplace_back(engine.A[k], engine.b[k], engine.mean_v[k], engine.sd_v[k], engine.denom[k]);
  }
};

// A run of distinct times of one cell under one parameter vector.
struct block {
  std::size_t race;
  std::size_t begin, end;
};

// Sum of weight * log(max(density, min_density)) over the times of a block:
// the density of node 1 winning, unfloored, with st0 integrated out where it
// is not 0; so min_density is the only floor, and the st0 = 0 density is the
// limit of the st0 > 0 one.
double block_log_likelihood(const cell_race& cell, const double* rt, const double* weight, std::size_t n,
                            double min_density, gauss_kronrod& quadrature) {
  const node_1_race race{cell.accumulators.data()};
  // One st0 for all accumulators: one running integral over the block's
  // ascending times.
  if (!cell.fixed_t0 && cell.shared_st0)
    return shared_st0_log_likelihood(race, cell.n_accumulators, cell.t0.data(), cell.st0[0], rt, weight, n,
                                     min_density, quadrature);
  log_sum sum;
  if (cell.fixed_t0) {
    race_density_at_u<node_1_race> density{race, cell.n_accumulators, 0, cell.t0.data(), cell.st0.data(), 0.0};
    for (std::size_t i = 0; i < n; ++i) {
      density.rt = rt[i];
      sum.add(std::max(density(0.0), min_density), weight[i]);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const double density =
          density_over_t0(race, cell.n_accumulators, 0, cell.t0.data(), cell.st0.data(), rt[i], quadrature);
      sum.add(std::max(density, min_density), weight[i]);
    }
  }
  return sum.value();
}

}  // namespace

std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density) {
  const std::size_t n_cells = design.n_cells;
  const std::size_t n_slots = design.n_accumulators;
  const std::size_t n_free = design.n_free_parameters;

  // Filling cells writes into the design, so it happens here, on R's thread;
  // the loaded races of every vector are kept for the threads. No draws: the
  // engine is loaded with t0_sampled = t0.
  const std::vector<std::vector<double>> no_accumulators(6);
  lba::lba_class loader(no_accumulators, std::vector<bool>(), std::vector<double>{0.0, 10.0, 0.01});
  std::vector<cell_race> races;
  std::vector<block> blocks;
  std::vector<std::size_t> first_block(n_vectors + 1, 0);
  std::vector<double> result(n_vectors, 0.0);
  std::vector<double> vector_j(n_free);
  std::vector<bool> slot_flags(n_slots);
  for (std::size_t j = 0; j < n_vectors; ++j) {
    first_block[j] = blocks.size();
    const std::size_t races_before = races.size();
    vector_j.assign(parameters + j * n_free, parameters + (j + 1) * n_free);
    bool valid = true;
    for (std::size_t c = 0; c < n_cells && valid; ++c) {
      const std::vector<std::vector<double>>& matrix = design::fill_cell(design, c, vector_j);
      for (const std::vector<double>& row : matrix)
        for (double value : row) valid = valid && std::isfinite(value);
      if (!valid) break;
      for (std::size_t k = 0; k < n_slots; ++k) slot_flags[k] = is_positive_drift[design.node_1_index[c][k]];
      loader.set_parameters_at_t0(matrix, slot_flags);
      valid = loader.validate_parameters(false);
      const std::size_t begin = static_cast<std::size_t>(trials.cell_start[c]);
      const std::size_t end = static_cast<std::size_t>(trials.cell_start[c + 1]);
      if (!valid || begin == end) continue;
      races.emplace_back(loader);
      for (std::size_t first = begin; first < end; first += block_size)
        blocks.push_back({races.size() - 1, first, std::min(end, first + block_size)});
    }
    if (!valid) {
      result[j] = -std::numeric_limits<double>::infinity();
      races.erase(races.begin() + static_cast<std::ptrdiff_t>(races_before), races.end());
      blocks.resize(first_block[j]);
    }
  }
  first_block[n_vectors] = blocks.size();

  const int threads = parallel::thread_count();
  std::vector<gauss_kronrod> quadratures(static_cast<std::size_t>(threads), new_st0_quadrature());
  std::vector<double> block_sums(blocks.size());
  parallel::for_each_task(blocks.size(), threads, [&](std::size_t k, int thread) {
    const block& run = blocks[k];
    block_sums[k] = block_log_likelihood(races[run.race], trials.rt + run.begin, trials.weight + run.begin,
                                         run.end - run.begin, min_density, quadratures[thread]);
  });

  for (std::size_t j = 0; j < n_vectors; ++j)
    for (std::size_t k = first_block[j]; k < first_block[j + 1]; ++k) result[j] += block_sums[k];
  return result;
}

}  // namespace likelihood
