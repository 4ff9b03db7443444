#include "likelihood/node_1_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/fill_cell.h"
#include "engine/race_view.h"
#include "engine/resource_limits.h"
#include "likelihood/shared_st0_likelihood.h"

namespace likelihood {

double node_1_density_over_t0(const lba::lba_class& engine, double rt, gauss_kronrod& quadrature) {
  // The C library's normal functions cost less than half of R's and change
  // the integral far less than the quadrature's tolerance.
  const lba::race_view<lba::normal_drift<lba::fast_normal>> race{
      engine.A.data(), engine.b.data(), engine.mean_v.data(), engine.sd_v.data(), engine.denom.data()};
  return density_over_t0(race, engine.n_accumulators, 0, engine.t0.data(), engine.st0.data(), rt, quadrature);
}

double node_1_log_likelihood(const lba::lba_class& engine, const double* rt, std::size_t n, double min_density,
                             gauss_kronrod& quadrature, double* scratch) {
  const bool fixed_t0 = std::all_of(engine.st0.begin(), engine.st0.end(), [](double s) { return s == 0.0; });
  if (fixed_t0) {
    // The node-1 density exactly as n1PDF computes it.
    engine.node_1_density(rt, n, scratch);
  } else if (shares_st0(engine.st0.data(), engine.n_accumulators)) {
    // One running integral over the times in ascending order.
    std::copy(rt, rt + n, scratch);
    std::sort(scratch, scratch + n);
    const node_1_race race{engine.A.data(), engine.b.data(), engine.mean_v.data(), engine.sd_v.data(),
                           engine.denom.data()};
    return shared_st0_log_likelihood(race, engine.n_accumulators, engine.t0.data(), engine.st0[0], scratch,
                                     nullptr, n, min_density, quadrature);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      lba::interrupt_point(i);
      scratch[i] = node_1_density_over_t0(engine, rt[i], quadrature);
    }
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += std::log(std::max(scratch[i], min_density));
  return sum;
}

double design_log_likelihood(design::design_class& design, const std::vector<bool>& is_positive_drift,
                             const std::vector<double>& parameters, const int* cell, const double* rt,
                             std::size_t n, double min_density) {
  const std::size_t n_cells = design.n_cells;
  const std::size_t n_slots = design.n_accumulators;

  // Trials grouped by cell, keeping their order within a cell.
  std::vector<std::size_t> start(n_cells + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++start[cell[i] + 1];
  for (std::size_t c = 0; c < n_cells; ++c) start[c + 1] += start[c];
  std::vector<double> grouped(n), scratch(n);
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) grouped[next[cell[i]]++] = rt[i];
  }

  // No draws: the engine starts empty and is loaded with t0_sampled = t0.
  const std::vector<std::vector<double>> no_accumulators(6);
  lba::lba_class engine(no_accumulators, std::vector<bool>(), std::vector<double>{0.0, 10.0, 0.01});
  gauss_kronrod quadrature = new_st0_quadrature();
  std::vector<bool> slot_flags(n_slots);

  // Every cell is filled and checked, as validate_lba_parameters does, also
  // cells without trials; a failure anywhere makes the likelihood -Inf.
  double total = 0.0;
  for (std::size_t c = 0; c < n_cells; ++c) {
    const std::vector<std::vector<double>>& matrix = design::fill_cell(design, c, parameters);
    for (const std::vector<double>& row : matrix)
      for (double value : row)
        if (!std::isfinite(value)) return -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n_slots; ++j) slot_flags[j] = is_positive_drift[design.node_1_index[c][j]];
    engine.set_parameters_at_t0(matrix, slot_flags);
    if (!engine.validate_parameters(false)) return -std::numeric_limits<double>::infinity();

    const std::size_t count = start[c + 1] - start[c];
    if (count > 0)
      total += node_1_log_likelihood(engine, grouped.data() + start[c], count, min_density, quadrature,
                                     scratch.data() + start[c]);
  }
  return total;
}

}  // namespace likelihood
