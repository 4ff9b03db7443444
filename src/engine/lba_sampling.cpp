// Trial generation: racing the accumulators, or inverting the cumulative
// race densities on the time grid.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "engine/lba_class.h"
#include "engine/resource_limits.h"
#include "engine/tnorm_class.h"

namespace engine {

namespace {

// Races n_trials trials of the engine's accumulators and hands trial i to
// store(i, winner, time), in trial order. The callers decide where trials go.
template <typename Store>
void race_trials(const lba_class& engine, std::size_t n_trials, Store store) {
  const std::size_t n = engine.n_accumulators;
  const std::vector<double>& A = engine.A;
  const std::vector<double>& b = engine.b;
  const std::vector<double>& t0_sampled = engine.t0_sampled;

  // One start point per accumulator and trial, counted in 32 bits. Their
  // memory is checked by the routines, with the rest of what a call holds,
  // before the first draw.
  if (static_cast<double>(n) * static_cast<double>(n_trials) > 4294967295.0)
    throw std::runtime_error("the number of accumulators times the number of trials must not exceed 4294967295");

  // All start points first, trial by trial and accumulator by accumulator.
  // Every entry is drawn before it is read, so the block is not zeroed.
  const std::size_t n_starts = n * n_trials;
  const std::unique_ptr<double[]> start_uniforms(new double[n_starts]);
  for (std::size_t k = 0; k < n_starts; ++k) {
    interrupt_point(k);
    start_uniforms[k] = Rf_runif(0.0, 1.0);
  }
  if (n_trials == 0) return;

  const auto finish_time = [&](const tnorm_class& sampler, const double* start, std::size_t j) {
    const double v = sampler.r();
    const double time = (b[j] - start[j] * A[j]) / v + t0_sampled[j];
    if (!std::isfinite(time)) throw std::runtime_error("LBA's r function generates non-finite response time.");
    return time;
  };

  // The drift samplers do not change between trials. Building them checks
  // their arguments; a sampler that fails does so where the first trial
  // would have built it, after the accumulators before it have raced in that
  // trial (which may end the call first, with their own failure).
  std::vector<tnorm_class> drift;
  drift.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    try {
      drift.emplace_back(engine.mean_v[j], engine.sd_v[j], engine.is_positive_drift[j] ? 0.0 : -INFINITY, INFINITY);
    } catch (...) {
      for (std::size_t earlier = 0; earlier < drift.size(); ++earlier)
        finish_time(drift[earlier], start_uniforms.get(), earlier);
      throw;
    }
  }

  const double* start = start_uniforms.get();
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
    store(i, winner, best);
  }
}

// Inverse-transform sampling of n_trials trials from the engine's grid
// densities, handing trial i to store(i, winner, time) in trial order.
template <typename Store>
void inverse_trials(lba_class& engine, std::size_t n_trials, Store store) {
  const std::size_t n = engine.n_accumulators;
  if (n == 0) throw std::runtime_error("inverse-transform sampling needs at least one accumulator");
  const std::vector<std::vector<double>> density = engine.theoretical_dlba();
  const std::vector<std::vector<double>>& time_grid = engine.time_grid;

  // Trapezoid integral of each accumulator's density over its own grid. The
  // grid has at least one point (count_time_points refuses fewer), so no
  // table is empty and every one has a last entry.
  std::vector<std::vector<double>> cumulative(n, std::vector<double>(engine.n_time_points));
  std::vector<double> mass(n, 0.0);
  double total = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<double>& C = cumulative[j];
    const std::vector<double>& D = density[j];
    const std::vector<double>& grid = time_grid[j];
    C[0] = 0.0;
    for (std::size_t k = 1; k < C.size(); ++k)
      C[k] = C[k - 1] + (D[k - 1] + D[k]) * 0.5 * (grid[k] - grid[k - 1]);
    mass[j] = C.back();
    total += mass[j];
  }

  for (std::size_t i = 0; i < n_trials; ++i) {
    interrupt_point(i);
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
    store(i, static_cast<uint32_t>(j), time);
  }
}

// Where the samplers put trial i: into a vector of trials, or into two
// columns (the winner as a double).
auto into_trials(std::vector<trial>& trials) {
  return [&trials](std::size_t i, uint32_t winner, double time) { trials[i] = {winner, time}; };
}

auto into_columns(double* rt, double* response) {
  return [=](std::size_t i, uint32_t winner, double time) {
    rt[i] = time;
    response[i] = winner;
  };
}

}  // namespace

void lba_class::r(std::vector<trial>& trials) { race_trials(*this, trials.size(), into_trials(trials)); }

void lba_class::r(std::size_t n_trials, double* rt, double* response) {
  race_trials(*this, n_trials, into_columns(rt, response));
}

void lba_class::r_inverse(std::vector<trial>& trials) { inverse_trials(*this, trials.size(), into_trials(trials)); }

void lba_class::r_inverse(std::size_t n_trials, double* rt, double* response) {
  inverse_trials(*this, n_trials, into_columns(rt, response));
}

}  // namespace engine
