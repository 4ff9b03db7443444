// Density, distribution and quantile of one trial of the standard LBA: the
// defective functions of one accumulator winning, with the trial's
// non-decision time t0 + st0 * U (U uniform on [0, 1]) integrated out.
//
// Each function takes the trial's race (kernels::trial_race, loaded for the
// trial) and a workspace of its own; they keep no state, call nothing of R's
// interpreter and allocate nothing, so a thread with its own workspace can
// run them.
#ifndef TEVRANE_STANDARD_TRIAL_DISTRIBUTION_H
#define TEVRANE_STANDARD_TRIAL_DISTRIBUTION_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"
#include "kernels/race_kinks.h"
#include "kernels/race_view.h"
#include "kernels/standard_race.h"

namespace standard {

// The scratch of one thread: its trial's parameters and its quadratures.
struct trial_workspace {
  kernels::trial_race race;
  // The st0 integral of the density: log_likelihood's relative tolerance,
  // without its absolute one, so that densities far below 1e-15 keep
  // their relative precision too.
  kernels::gauss_kronrod st0_quadrature{1e-8, 0.0, 64};
  // Integrals over the response time, for the distribution function.
  kernels::gauss_kronrod time_quadrature{1e-11, 1e-15, 256};
  // Where the race density or its survivors may bend or jump
  // (kernels::race_kinks, with room for the kinks shifted by each
  // accumulator's st0), and the cuts of an integral between them.
  std::vector<double> kinks, cuts;

  explicit trial_workspace(std::size_t n_accumulators)
      : race(n_accumulators), kinks(2 * kernels::most_kinks_per_accumulator * n_accumulators),
        cuts(kinks.size() + 2) {}
};

// A drift without spread: a normal drift with sd_v = 0 (the other drift
// distributions refuse a zero second parameter).
inline bool fixed_drift(const kernels::trial_race& race, std::size_t k) { return race.drift_2[k] == 0.0; }

inline bool has_fixed_drift(const kernels::trial_race& race) {
  for (std::size_t k = 0; k < race.n_accumulators; ++k)
    if (fixed_drift(race, k)) return true;
  return false;
}

// The kinks of the trial's race at non-decision time t0
// (kernels::race_kinks): writes w.kinks and returns their number.
template <class Kernel>
std::size_t race_kinks(trial_workspace& w) {
  const kernels::trial_race& race = w.race;
  return kernels::race_kinks(race.view<Kernel>(), race.n_accumulators, race.t0.data(), w.kinks.data());
}

// The race density of `response` at time t with the non-decision time at its
// lower end t0: the density with st0 = 0, and of every distribution function below.
template <class Kernel>
struct fixed_t0_density {
  const kernels::trial_race& race;
  std::size_t response;

  double operator()(double t) const {
    return kernels::race_density_at_u<kernels::race_view<Kernel>>{
        race.view<Kernel>(), race.n_accumulators, response, race.t0.data(), race.st0.data(), t}(0.0);
  }
};

namespace detail {

// The integral of f over [lower, upper] (upper may be infinite) where f is
// smooth except at the kinks: with t = lower + y / (1 - y), so that an
// infinite range becomes [0, 1) and a density falling like t^-2 becomes
// flat near y = 1. cuts must hold n_kinks + 2 doubles.
// The cuts in y of such an integral: 0, the kinks inside (lower, upper),
// and upper's y. Returns their number.
inline std::size_t time_cuts(double lower, double upper, const double* kinks, std::size_t n_kinks, double* cuts) {
  auto to_y = [lower](double t) {
    return t == std::numeric_limits<double>::infinity() ? 1.0 : (t - lower) / (1.0 + t - lower);
  };
  std::size_t n_cuts = 0;
  cuts[n_cuts++] = 0.0;
  for (std::size_t k = 0; k < n_kinks; ++k)
    if (kinks[k] > lower && kinks[k] < upper) cuts[n_cuts++] = to_y(kinks[k]);
  cuts[n_cuts++] = to_y(upper);
  std::sort(cuts + 1, cuts + n_cuts - 1);
  return n_cuts;
}

template <class F>
double integral_over_time(const F& f, double lower, double upper, const double* kinks, std::size_t n_kinks,
                          kernels::gauss_kronrod& quadrature, double* cuts) {
  auto integrand = [&f, lower](double y) {
    const double rest = 1.0 - y;
    return f(lower + y / rest) / (rest * rest);
  };
  return quadrature.integrate(integrand, cuts, time_cuts(lower, upper, kinks, n_kinks, cuts));
}

}  // namespace detail

// P0(end) - P0(start): the integral of the fixed-t0 density over [start, end]
// (end may be Inf), cut where another accumulator's decision time passes 0.
template <class Kernel>
double fixed_t0_mass(trial_workspace& w, std::size_t response, double start, double end) {
  const fixed_t0_density<Kernel> f0{w.race, response};
  return detail::integral_over_time(f0, start, end, w.kinks.data(), race_kinks<Kernel>(w), w.time_quadrature,
                                    w.cuts.data());
}

// The defective density of `response` (from 0) winning at rt: with st0 = 0
// the race density at the trial's non-decision time, otherwise that density
// integrated over the non-decision time (the st0 integral of log_likelihood).
// With a fixed drift in the race the density jumps, and with a drift of
// narrow spread it steps within a sliver of [rt - st0, rt], which the st0
// integral over U does not cut at (nor need find); since every accumulator
// shares the one shift st0 * U, the density is then (P0(rt) - P0(rt -
// st0)) / st0, an integral of the fixed-t0 density over [rt - st0, rt] cut
// at every jump and step.
template <class Kernel>
double trial_density(trial_workspace& w, std::size_t response, double rt) {
  const kernels::trial_race& race = w.race;
  const double st0 = race.st0[response];
  if (!(st0 > 0.0)) return fixed_t0_density<Kernel>{race, response}(rt);
  if (!has_fixed_drift(race) && race_kinks<Kernel>(w) == race.n_accumulators)
    return kernels::density_over_t0(race.view<Kernel>(), race.n_accumulators, response, race.t0.data(),
                                       race.st0.data(), rt, w.st0_quadrature);
  const double start = std::max(rt - st0, race.t0[response]);
  return rt > start ? fixed_t0_mass<Kernel>(w, response, start, rt) / st0 : 0.0;
}

// With st0 > 0 the non-decision time shifts the whole race, so that
//   P(rt) = P0(rt - st0) + (1 / st0) * integral over [rt - st0, rt] of (rt - u) f0(u) du,
// f0 and P0 the density and distribution at non-decision time t0: two single
// integrals instead of a nested one. This is the second term, for finite rt.
template <class Kernel>
double st0_window(trial_workspace& w, std::size_t response, double rt) {
  const double lower = w.race.t0[response], st0 = w.race.st0[response];
  if (!(rt > lower)) return 0.0;
  const fixed_t0_density<Kernel> f0{w.race, response};
  auto weighted = [&](double u) { return (rt - u) * f0(u); };
  return detail::integral_over_time(weighted, std::max(rt - st0, lower), rt, w.kinks.data(), race_kinks<Kernel>(w),
                                    w.time_quadrature, w.cuts.data()) /
         st0;
}

// The end of the fixed-t0 integral for time rt: rt - st0 (rt itself when
// st0 = 0 or rt = Inf, where the shift changes nothing).
inline double fixed_t0_end(double rt, double st0) {
  return st0 > 0.0 && rt != std::numeric_limits<double>::infinity() ? rt - st0 : rt;
}

// The defective distribution function of `response` winning by rt (rt may be
// Inf: the probability of that response): the integral of the density from
// the responder's t0, by st0_window's decomposition when st0 > 0.
template <class Kernel>
double trial_distribution(trial_workspace& w, std::size_t response, double rt) {
  const double lower = w.race.t0[response], st0 = w.race.st0[response];
  const double end = fixed_t0_end(rt, st0);
  double P = end > lower ? fixed_t0_mass<Kernel>(w, response, lower, end) : 0.0;
  if (end != rt) P += st0_window<Kernel>(w, response, rt);
  return std::min(1.0, P);
}

// trial_distribution at many times of one race: at the times rt[order[j]],
// ascending, each P0 as the previous one plus the integral between the two,
// a short integral where the trials are dense. Writes out[order[j]].
template <class Kernel>
void distribution_by_increments(trial_workspace& w, std::size_t response, const double* rt, const std::size_t* order,
                                std::size_t n, double* out) {
  const double lower = w.race.t0[response], st0 = w.race.st0[response];
  double P0 = 0.0, reached = lower;
  for (std::size_t j = 0; j < n; ++j) {
    const double x = rt[order[j]];
    const double end = fixed_t0_end(x, st0);
    if (end > reached) {
      P0 += fixed_t0_mass<Kernel>(w, response, reached, end);
      reached = end;
    }
    out[order[j]] = std::min(1.0, end != x ? P0 + st0_window<Kernel>(w, response, x) : P0);
  }
}

// The smallest time in [lower, upper] at which the defective distribution of
// `response` reaches p_target (to within p_tolerance); NaN when it stays
// below p_target there. By Newton steps on the distribution with its
// density as slope, kept inside a shrinking bracket and replaced by
// bisection where they would leave it. A time where the distribution meets
// the target but has no density lies on a stretch where it is flat, as
// after the last finishing time of fixed drifts: the smallest such time is
// where the stretch begins, so the search goes on to its left. A target at
// the top (the distribution's value at upper) is met only where the
// distribution stops rising: while there is density it goes on to the right.
template <class Kernel>
double trial_quantile(trial_workspace& w, std::size_t response, double p_target, double lower, double upper) {
  constexpr double p_tolerance = 1e-12;
  const double P_upper = trial_distribution<Kernel>(w, response, upper);
  if (p_target > P_upper + p_tolerance) return std::numeric_limits<double>::quiet_NaN();
  // Relative to P_upper, so that a response that is seldom given keeps its quantiles below the top.
  const bool top = p_target >= P_upper * (1.0 - p_tolerance);
  // Nothing finishes before the responder's non-decision time.
  double a = std::max(lower, w.race.t0[response]), b = upper;
  if (p_target <= 0.0 || !(a < b)) return std::max(lower, std::min(a, upper));
  if (trial_distribution<Kernel>(w, response, a) >= p_target) return a;

  double t = 0.5 * (a + b);
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double P = trial_distribution<Kernel>(w, response, t);
    const double miss = P - p_target;
    const double slope = trial_density<Kernel>(w, response, t);
    const bool met = std::fabs(miss) <= p_tolerance;
    if (met && slope > 0 && !top) return t;
    if (met ? slope > 0 : miss < 0) a = t; else b = t;
    if (b - a <= 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, b)) return t;
    const double newton = t - miss / slope;
    t = (!met && slope > 0 && newton > a && newton < b) ? newton : 0.5 * (a + b);
  }
  return t;
}

}  // namespace standard

#endif
