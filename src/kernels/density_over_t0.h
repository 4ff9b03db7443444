// The defective density of one accumulator winning a race at an observed
// time when the non-decision time is uniform: one U on [0, 1] per trial,
// accumulator k's non-decision time t0_k + st0_k * U, integrated out.
//
// The race is any type with a member at(k, t) that gives accumulator k's
// first-passage density and distribution at decision time t without floors
// or clamps (kernels::first_passage, 0 for t < 0): the normal race of the
// engine, or a race whose drifts follow another distribution. The function
// keeps no state; everything it changes is the caller's quadrature, so a
// thread that owns its quadrature can call it freely.
#ifndef TEVRANE_KERNELS_DENSITY_OVER_T0_H
#define TEVRANE_KERNELS_DENSITY_OVER_T0_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/drift_span.h"
#include "kernels/first_passage_formula.h"
#include "kernels/gauss_kronrod.h"

namespace kernels {

// The race density of `response` (from 0) at observed time rt when the
// non-decision times sit at t0_k + st0_k * U: unfloored first-passage values,
// so that an integral of it gains no mass from floors. At U = 0 it is the
// density of the race with non-decision times t0_k.
template <class Race>
struct race_density_at_u {
  const Race& race;
  std::size_t n_accumulators, response;
  const double *t0, *st0;
  double rt;

  double operator()(double U) const {
    double g = race.at(response, (rt - st0[response] * U) - t0[response]).density;
    // Zero before the responder's non-decision time; NaN (A = 0 at a
    // decision time of 0) and rounding below zero count as zero too.
    if (!(g > 0)) return 0.0;
    for (std::size_t k = 0; k < n_accumulators; ++k) {
      if (k == response) continue;
      const double F = race.at(k, (rt - st0[k] * U) - t0[k]).distribution;
      g *= 1.0 - (F < 0.0 ? 0.0 : (F > 1.0 ? 1.0 : F));
    }
    return std::isnan(g) ? 0.0 : g;
  }
};

// The most cuts st0_integral_cuts writes for a race of n accumulators.
inline std::size_t most_st0_integral_cuts(std::size_t n_accumulators) { return 7 * n_accumulators + 1; }

// The pieces of U in [0, 1] over which the integrals over the non-decision
// times t0_k + st0_k * U are smooth: from 0 to the U up to which accumulator
// `response` has finished by rt (its decision time rt - t0 - st0 * U not
// negative), cut where another accumulator's decision time crosses zero
// (its distribution has a kink there) and where an accumulator's sharp
// steps (race.sharp_bends, sharp beside its st0_k) pass rt. Writes the
// sorted cuts (at most most_st0_integral_cuts) and returns their number, 0
// when the responder cannot have finished by rt.
template <class Race>
std::size_t st0_integral_cuts(const Race& race, std::size_t n_accumulators, std::size_t response, const double* t0,
                              const double* st0, double rt, double* cuts) {
  double upper = 1.0;
  if (st0[response] > 0.0) {
    upper = std::min(1.0, (rt - t0[response]) / st0[response]);
    if (!(upper > 0.0)) return 0;
  } else if (rt - t0[response] < 0.0) {
    return 0;
  }
  std::size_t n_cuts = 0;
  cuts[n_cuts++] = 0.0;
  for (std::size_t k = 0; k < n_accumulators; ++k) {
    if (!(st0[k] > 0.0)) continue;
    if (k != response) {
      const double crossing = (rt - t0[k]) / st0[k];
      if (crossing > 0.0 && crossing < upper) cuts[n_cuts++] = crossing;
    }
    // Accumulator k steps at time bend when rt - st0_k * U = bend.
    double bends[6];
    const std::size_t n_bends = race.sharp_bends(k, t0[k], sharp_beside_spread{st0[k]}, bends);
    for (std::size_t i = 0; i < n_bends; ++i) {
      const double at = (rt - bends[i]) / st0[k];
      if (at > 0.0 && at < upper) cuts[n_cuts++] = at;
    }
  }
  cuts[n_cuts++] = upper;
  std::sort(cuts + 1, cuts + n_cuts - 1);
  return n_cuts;
}

// The density of accumulator `response` (from 0) winning at observed time rt,
// the non-decision times t0_k + st0_k * U integrated over U. The integral is
// cut where an accumulator's decision time rt - t0_k - st0_k * U crosses
// zero and where it steps sharply, so that every piece is smooth, and
// computed by adaptive Gauss-Kronrod quadrature. With st0_response = 0 the
// responder's time is fixed and only the others move.
template <class Race>
double density_over_t0(const Race& race, std::size_t n_accumulators, std::size_t response, const double* t0,
                       const double* st0, double rt, gauss_kronrod& quadrature) {
  // An array on the stack serves races of up to 33 accumulators, so that
  // only very large races allocate per trial.
  constexpr std::size_t on_stack = 232;
  double stack_cuts[on_stack];
  std::vector<double> heap_cuts;
  double* cuts = stack_cuts;
  if (most_st0_integral_cuts(n_accumulators) > on_stack) {
    heap_cuts.resize(most_st0_integral_cuts(n_accumulators));
    cuts = heap_cuts.data();
  }
  const std::size_t n_cuts = st0_integral_cuts(race, n_accumulators, response, t0, st0, rt, cuts);
  if (n_cuts == 0) return 0.0;

  race_density_at_u<Race> integrand{race, n_accumulators, response, t0, st0, rt};
  return quadrature.integrate(integrand, cuts, n_cuts);
}

}  // namespace kernels

#endif
