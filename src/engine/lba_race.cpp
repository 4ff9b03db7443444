// Race densities: the defective density of each accumulator finishing first,
// at given times and on the engine's time grid.
#include <Rcpp.h>

#include <cmath>
#include <stdexcept>

#include "engine/lba_class.h"
#include "engine/resource_limits.h"

namespace engine {

using kernels::first_passage;

namespace {

// g_k = f_k * prod_{l != k} (1 - F_l), the product taken in accumulator order
// so that the result does not depend on how the factors were computed.
inline double race_density(const first_passage* at_time, std::size_t k, std::size_t n) {
  double product = 1.0;
  for (std::size_t l = 0; l < n; ++l)
    if (l != k) product = product * (1 - at_time[l].distribution);
  return product * at_time[k].density;
}

}  // namespace

uint32_t count_time_points(double tmin, double tmax, double dt) {
  const double steps = std::trunc((tmax - tmin) / dt);
  // The grid needs at least one point and its count must fit 32 bits.
  if (!(steps >= 0.0 && steps <= 4294967294.0))
    throw std::runtime_error("the time grid c(tmin, tmax, dt) must have between 1 and 4294967295 points");
  return static_cast<uint32_t>(steps) + 1;
}

std::vector<std::vector<double>> lba_class::dlba_all(const std::vector<double>& x) {
  const std::size_t n = n_accumulators;
  // The densities and the caller's copy of them for R.
  check_memory(static_cast<double>(n) * static_cast<double>(x.size()), 2 * sizeof(double),
               "densities at " + counted(x.size(), "time") + " for " + counted(n, "accumulator"));
  std::vector<std::vector<double>> result(n, std::vector<double>(x.size(), 0.0));
  std::vector<double*> rows(n);
  for (std::size_t k = 0; k < n; ++k) rows[k] = result[k].data();
  dlba_all(x.data(), x.size(), rows.data());
  return result;
}

void lba_class::dlba_all(const double* x, std::size_t n_x, double* const* rows) const {
  const std::size_t n = n_accumulators;
  std::vector<first_passage> at_time(n);
  for (std::size_t i = 0; i < n_x; ++i) {
    interrupt_point(i);
    for (std::size_t k = 0; k < n; ++k) at_time[k] = evaluate(x[i], k);
    for (std::size_t k = 0; k < n; ++k) rows[k][i] = race_density(at_time.data(), k, n);
  }
}

std::vector<std::vector<double>> lba_class::theoretical_dlba() {
  const std::size_t n = n_accumulators;
  const uint32_t points = count_time_points(tmin, tmax, dt);
  // The grid and the densities, plus room for the one table of the same size
  // that the callers derive from them (cumulative values) and their copy for R.
  check_memory(static_cast<double>(n) * static_cast<double>(points), 4 * sizeof(double),
               "a time grid of " + counted(points, "point") + " for " + counted(n, "accumulator"));
  n_time_points = points;
  time_grid.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double>& row = time_grid[i];
    row.resize(n_time_points);
    const double origin = t0_sampled[i] + tmin;
    for (uint32_t j = 0; j < n_time_points; ++j) row[j] = origin + static_cast<double>(j) * dt;
    row[n_time_points - 1] = t0_sampled[i] + tmax;
  }

  std::vector<std::vector<double>> result(n, std::vector<double>(n_time_points, 0.0));
  // Accumulators whose grids share a time share one evaluation of the whole
  // race there; with equal non-decision times that is one evaluation per point.
  std::vector<first_passage> at_time(n * n);
  std::vector<std::size_t> source(n);
  for (uint32_t j = 0; j < n_time_points; ++j) {
    interrupt_point(j);
    for (std::size_t k = 0; k < n; ++k) {
      const double x = time_grid[k][j];
      source[k] = k;
      for (std::size_t earlier = 0; earlier < k; ++earlier)
        if (time_grid[earlier][j] == x) {
          source[k] = source[earlier];
          break;
        }
      first_passage* row = &at_time[source[k] * n];
      if (source[k] == k)
        for (std::size_t l = 0; l < n; ++l) row[l] = evaluate(x, l);
      result[k][j] = race_density(row, k, n);
    }
  }
  return result;
}

}  // namespace engine
