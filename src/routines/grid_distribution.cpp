/*
 * Turns the engine's race densities into cumulative tables and looks up values between grid
 * points. Both lookups get their densities from theoretical_dlba, so the engine needs its
 * parameters and time grid loaded first. plba_at accumulates, rescales all accumulators together
 * and then interpolates on grids shifted by non-decision time, while grid_density_at interpolates
 * the densities directly on the engine's time_grid.
 */
#include "routines/grid_distribution.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/resource_limits.h"

namespace routines {

std::vector<double> grid_cumulative(const std::vector<double>& density, double dt) {
  const std::size_t n = density.size();
  std::vector<double> F(n);
  if (n == 0) return F;
  const double first = density[0] * dt;
  F[0] = std::isfinite(first) && first > 0 ? first : 0.0;
  for (std::size_t k = 1; k < n; ++k) {
    // With density {0, 2, 4} and dt 0.1 the table is 0, 0.2, 0.6. A negative density can lower the
    // sum, but not below 0.
    const double step = density[k] * dt;
    const double s = F[k - 1] + (std::isfinite(step) ? step : 0.0);
    F[k] = s < 0 ? 0.0 : std::min(1.0, s);
  }
  return F;
}

std::vector<std::vector<double>> grid_cumulative_all(engine::lba_class& engine) {
  const std::vector<std::vector<double>> density = engine.theoretical_dlba();
  std::vector<std::vector<double>> F;
  F.reserve(density.size());
  // Every accumulator's grid has n_time_points points, so the densities all
  // have one length and the tables below can be read side by side.
  for (const std::vector<double>& D : density) F.push_back(grid_cumulative(D, engine.dt));
  return F;
}

void plba_at(engine::lba_class& engine, const double* x, std::size_t n_x, bool debug, double* const* rows) {
  std::vector<std::vector<double>> F = grid_cumulative_all(engine);
  const std::size_t n = engine.n_time_points;
  const double dt = engine.dt;

  double total_max = 0.0;
  for (const std::vector<double>& Fj : F) total_max += Fj[n - 1];
  if (debug) {
    Rcpp::Rcout << "total_max = " << total_max << "\n";
    if (total_max > 1.0001) Rcpp::Rcout << "Normalising using the scale factor = " << 1 / total_max << "\n";
  }
  // One factor serves every accumulator, which keeps their ratios: final values 0.9 and 0.6 total
  // 1.5 and become 0.6 and 0.4.
  if (total_max > 1.0001) {
    const double scale = 1 / total_max;
    for (std::vector<double>& Fj : F)
      for (double& value : Fj) value *= scale;
  }

  for (std::size_t j = 0; j < F.size(); ++j) {
    const std::vector<double>& Fj = F[j];
    // The distribution belongs to observed times: the grid starts at the
    // accumulator's own non-decision time, before which nobody has responded.
    const double origin = engine.t0_sampled[j] + engine.tmin;
    const double end = origin + static_cast<double>(n - 1) * dt;
    for (std::size_t i = 0; i < n_x; ++i) {
      engine::interrupt_point(i);
      const double t = x[i];
      double value;
      // A NaN time fails this comparison and takes the final value in the next branch.
      if (t <= origin) {
        value = 0.0;
      } else if (t >= end || std::isnan(t)) {
        value = Fj[n - 1];
      } else {
        // With origin 0.2, dt 0.1 and t = 0.44, B is 2 and tB is 0.4, so the result lies 40% of
        // the way from Fj[2] to Fj[3].
        const double B = std::floor((t - origin) / dt);
        // Also when B is NaN (a missing non-decision time): no grid index.
        if (!(B < static_cast<double>(n - 1))) {
          // Rounding in the division can also reach n - 1, where Fj[k + 1] would run past the end.
          value = Fj[n - 1];
        } else {
          const std::size_t k = static_cast<std::size_t>(B);
          const double tB = B * dt + origin;
          value = Fj[k] + (t - tB) / ((tB + dt) - tB) * (Fj[k + 1] - Fj[k]);
          value = value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
        }
      }
      rows[j][i] = value;
    }
  }
}

void grid_density_at(engine::lba_class& engine, const double* x, const int* response, std::size_t n, double* out) {
  const std::vector<std::vector<double>> density = engine.theoretical_dlba();
  const uint32_t n_acc = engine.n_accumulators;
  for (std::size_t i = 0; i < n; ++i) {
    engine::interrupt_point(i);
    const double t = x[i];
    const int d = response[i];
    // A negative or missing response names no accumulator.
    if (d < 0 || static_cast<uint32_t>(d) >= n_acc || t < engine.tmin || t > engine.tmax) {
      out[i] = 0.0;
      continue;
    }
    const std::vector<double>& grid = engine.time_grid[d];
    const std::vector<double>& D = density[d];
    // The grid must ascend: k is its first point not below t, so t lies between k - 1 and k, and
    // times outside the grid take the nearest end's density.
    const std::size_t k = std::lower_bound(grid.begin(), grid.end(), t) - grid.begin();
    if (k == 0) out[i] = D[0];
    else if (k == grid.size()) out[i] = D.back();
    else out[i] = D[k - 1] + (t - grid[k - 1]) / (grid[k] - grid[k - 1]) * (D[k] - D[k - 1]);
  }
}

}  // namespace routines
