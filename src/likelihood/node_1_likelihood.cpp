#include "likelihood/node_1_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/fill_cell.h"
#include "engine/resource_limits.h"

namespace likelihood {

namespace {

// The race density of node 1 at observed time rt when the non-decision times
// sit at t0_k + st0_k * U: the engine's unfloored first-passage values, so
// the integral gains no mass from the floors, on the C library's normal
// functions, which cost less than half of R's and change the integral far
// less than the quadrature's tolerance.
struct node_1_integrand {
  const lba::lba_class& engine;
  double rt;

  double operator()(double U) const {
    const std::vector<double>& st0 = engine.st0;
    double g = engine.evaluate_unfloored_with<lba::fast_normal>(rt - st0[0] * U, 0).density;
    // Zero before node 1's non-decision time; NaN (A = 0 at a decision time
    // of 0) and rounding below zero count as zero too.
    if (!(g > 0)) return 0.0;
    for (uint32_t k = 1; k < engine.n_accumulators; ++k) {
      const double F = engine.evaluate_unfloored_with<lba::fast_normal>(rt - st0[k] * U, k).distribution;
      g *= 1.0 - (F < 0.0 ? 0.0 : (F > 1.0 ? 1.0 : F));
    }
    return std::isnan(g) ? 0.0 : g;
  }
};

}  // namespace

gauss_kronrod new_st0_quadrature() { return gauss_kronrod(1e-8, 1e-15, 64); }

double node_1_density_over_t0(const lba::lba_class& engine, double rt, gauss_kronrod& quadrature) {
  const std::vector<double>& t0 = engine.t0;
  const std::vector<double>& st0 = engine.st0;
  const uint32_t n = engine.n_accumulators;

  // Node 1 has finished by rt only while its decision time rt - t0 - st0 * U
  // is not negative, that is for U up to (rt - t0) / st0.
  double upper = 1.0;
  if (st0[0] > 0.0) {
    upper = std::min(1.0, (rt - t0[0]) / st0[0]);
    if (!(upper > 0.0)) return 0.0;
  } else if (rt - t0[0] < 0.0) {
    return 0.0;
  }

  // Cuts where another accumulator's decision time crosses zero: its
  // distribution has a kink there. At most n + 1 cuts, so a small array
  // on the stack serves all but very large races.
  constexpr std::size_t on_stack = 34;
  double stack_cuts[on_stack];
  std::vector<double> heap_cuts;
  double* cuts = stack_cuts;
  if (n + 1 > on_stack) {
    heap_cuts.resize(n + 1);
    cuts = heap_cuts.data();
  }
  std::size_t n_cuts = 0;
  cuts[n_cuts++] = 0.0;
  for (uint32_t k = 1; k < n; ++k) {
    if (!(st0[k] > 0.0)) continue;
    const double crossing = (rt - t0[k]) / st0[k];
    if (crossing > 0.0 && crossing < upper) cuts[n_cuts++] = crossing;
  }
  cuts[n_cuts++] = upper;
  std::sort(cuts + 1, cuts + n_cuts - 1);

  node_1_integrand integrand{engine, rt};
  return quadrature.integrate(integrand, cuts, n_cuts);
}

double node_1_log_likelihood(const lba::lba_class& engine, const double* rt, std::size_t n, double min_density,
                             gauss_kronrod& quadrature, double* scratch) {
  const bool fixed_t0 = std::all_of(engine.st0.begin(), engine.st0.end(), [](double s) { return s == 0.0; });
  if (fixed_t0) {
    // The node-1 density exactly as n1PDF computes it.
    engine.node_1_density(rt, n, scratch);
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
