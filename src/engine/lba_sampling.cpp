// Trial generation: racing the accumulators, or inverting the cumulative
// race densities on the time grid.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/lba_class.h"
#include "engine/resource_limits.h"
#include "engine/tnorm_class.h"

namespace lba {

void lba_class::r(std::vector<trial>& trials) {
  const std::size_t n = n_accumulators;
  const std::size_t n_trials = trials.size();

  // One start point per accumulator and trial, counted in 32 bits.
  if (static_cast<double>(n) * static_cast<double>(n_trials) > 4294967295.0)
    throw std::runtime_error("the number of accumulators times the number of trials must not exceed 4294967295");
  check_memory(8.0 * static_cast<double>(n) * static_cast<double>(n_trials),
               "start points for " + counted(n_trials, "trial") + " of " + counted(n, "accumulator"));

  // All start points first, trial by trial and accumulator by accumulator.
  std::vector<double> start_uniforms(n * n_trials);
  for (std::size_t k = 0; k < start_uniforms.size(); ++k) {
    interrupt_point(k);
    start_uniforms[k] = Rf_runif(0.0, 1.0);
  }
  if (n_trials == 0) return;

  const auto finish_time = [&](const tnorm::tnorm_class& sampler, const double* start, std::size_t j) {
    const double v = sampler.r();
    const double time = (b[j] - start[j] * A[j]) / v + t0_sampled[j];
    if (!std::isfinite(time)) throw std::runtime_error("LBA's r function generates non-finite response time.");
    return time;
  };

  // The drift samplers do not change between trials. Building them checks
  // their arguments; a sampler that fails does so where the first trial
  // would have built it, after the accumulators before it have raced in that
  // trial (which may end the call first, with their own failure).
  std::vector<tnorm::tnorm_class> drift;
  drift.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    try {
      drift.emplace_back(mean_v[j], sd_v[j], is_positive_drift[j] ? 0.0 : -INFINITY, INFINITY);
    } catch (...) {
      for (std::size_t earlier = 0; earlier < drift.size(); ++earlier)
        finish_time(drift[earlier], start_uniforms.data(), earlier);
      throw;
    }
  }

  const double* start = start_uniforms.data();
  for (std::size_t i = 0; i < n_trials; ++i, start += n) {
    interrupt_point(i);
    double best = INFINITY;
    uint32_t winner = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const double time = finish_time(drift[j], start, j);
      // Strict: a tie keeps the earlier accumulator.
      if (time < best) {
        best = time;
        winner = static_cast<uint32_t>(j);
      }
    }
    trials[i] = {winner, best};
  }
}

void lba_class::r_inverse(std::vector<trial>& trials) {
  const std::size_t n = n_accumulators;
  if (n == 0) throw std::runtime_error("inverse-transform sampling needs at least one accumulator");
  const std::vector<std::vector<double>> density = theoretical_dlba();

  // Trapezoid integral of each accumulator's density over its own grid.
  std::vector<std::vector<double>> cumulative(n, std::vector<double>(n_time_points));
  std::vector<double> mass(n, 0.0);
  double total = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<double>& C = cumulative[j];
    const std::vector<double>& D = density[j];
    const std::vector<double>& grid = time_grid[j];
    if (!C.empty()) C[0] = 0.0;
    for (std::size_t k = 1; k < C.size(); ++k)
      C[k] = C[k - 1] + (D[k - 1] + D[k]) * 0.5 * (grid[k] - grid[k - 1]);
    mass[j] = C.empty() ? 0.0 : C.back();
    total += mass[j];
  }

  for (std::size_t i = 0; i < trials.size(); ++i) {
    interrupt_point(i);
    trial& entry = trials[i];
    double u = Rf_runif(0.0, 1.0);
    u = std::min(1.0, std::max(0.0, u));
    // The uniform is scaled to the accumulators' total mass, so responses and
    // times follow the grid densities whatever they sum to. Without any mass
    // no accumulator is chosen and the last one takes the whole sum.
    double target = total > 0 ? u * total : NAN;

    std::size_t j = 0;
    double running = 0.0;
    bool chosen = false;
    for (; j < n; ++j) {
      running += mass[j];
      if (running >= target) {
        chosen = true;
        break;
      }
    }
    if (!chosen) {
      j = n - 1;
      target = running;
    }

    const std::vector<double>& C = cumulative[j];
    if (C.empty()) {
      print_parameters("Unknown numerical issues occur");
      Rcpp::Rcout << "chosen_acc = " << j << " total_prob = " << total << " runif() = " << target << std::endl;
      entry = {0, t0_sampled[0] + tmax};
      continue;
    }

    const double residual = target - (running - mass[j]);
    const std::vector<double>& grid = time_grid[j];
    const std::size_t k = std::lower_bound(C.begin(), C.end(), residual) - C.begin();
    double time;
    if (k == 0) {
      time = grid[0];
    } else if (k == C.size()) {
      // Rounding put the residual above the whole table: the end of this grid.
      time = grid.back();
    } else {
      time = (residual - C[k - 1]) / (C[k] - C[k - 1]) * (grid[k] - grid[k - 1]) + grid[k - 1];
    }
    entry = {static_cast<uint32_t>(j), time};
  }
}

}  // namespace lba
