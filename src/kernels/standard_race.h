// The standard LBA race (Brown and Heathcote, 2008) with its parameters given
// per trial: in every trial each accumulator's start point is uniform on
// [0, A], its drift drawn from the chosen distribution (the normal truncated
// at 0 per accumulator when posdrift is set), and the trial has one
// non-decision time t0 + st0 * U.
#ifndef TEVRANE_KERNELS_STANDARD_RACE_H
#define TEVRANE_KERNELS_STANDARD_RACE_H

#include <cstddef>
#include <vector>

#include "kernels/first_passage_formula.h"
#include "kernels/frechet_first_passage.h"
#include "kernels/gamma_first_passage.h"
#include "kernels/lognormal_first_passage.h"
#include "kernels/race_view.h"

namespace kernels {

enum class drift_distribution { norm = 0, gamma = 1, frechet = 2, lnorm = 3 };

// A parameter given per trial and recycled over the trials: trial i takes
// values[i % length]. length >= 1.
struct recycled {
  const double* values;
  std::size_t length;

  double operator[](std::size_t i) const { return length == 1 ? values[0] : values[i % length]; }
};

// The parameters of every trial of a standard race. The vectors hold one
// recycled column per accumulator. The drift parameters by distribution:
// norm: drift_1 = mean_v, drift_2 = sd_v; gamma: shape_v, rate_v; frechet:
// shape_v, scale_v; lnorm: meanlog_v, sdlog_v. posdrift matters for norm only.
struct standard_race_parameters {
  std::size_t n_accumulators;
  drift_distribution distribution;
  bool posdrift;
  std::vector<recycled> A, b, t0, drift_1, drift_2;
  recycled st0;

  // True when every parameter has one value for all trials.
  bool same_in_every_trial() const {
    auto single = [](const std::vector<recycled>& columns) {
      for (const recycled& c : columns)
        if (c.length != 1) return false;
      return true;
    };
    return single(A) && single(b) && single(t0) && single(drift_1) && single(drift_2) && st0.length == 1;
  }
};

// One trial's parameters in plain arrays, as race_view and the st0 integral
// read them. Holds its own arrays: one per thread. load() allocates nothing.
struct trial_race {
  std::size_t n_accumulators;
  std::vector<double> A, b, t0, drift_1, drift_2, denom, st0;
  // denom holds the truncation denominators of drift_1 and drift_2.
  bool denom_known = false;

  explicit trial_race(std::size_t n_accumulators)
      : n_accumulators(n_accumulators), A(n_accumulators), b(n_accumulators), t0(n_accumulators),
        drift_1(n_accumulators), drift_2(n_accumulators), denom(n_accumulators), st0(n_accumulators) {}

  // Trial i's parameters; a normal drift truncated at 0 gets its truncation
  // denominator on Normal's functions (1 when sd_v = 0), worked out again
  // only when the drift differs from the last trial's.
  template <class Normal>
  void load(const standard_race_parameters& p, std::size_t i) {
    const bool truncated = p.distribution == drift_distribution::norm && p.posdrift;
    const double trial_st0 = p.st0[i];
    for (std::size_t k = 0; k < n_accumulators; ++k) {
      const double d1 = p.drift_1[k][i], d2 = p.drift_2[k][i];
      // Without spread (sd_v = 0) Phi(mean_v / sd_v) tends to 1 for a
      // positive mean, and a drift that is not positive never finishes.
      if (!truncated || d2 == 0) {
        denom[k] = 1.0;
      } else if (!(denom_known && d1 == drift_1[k] && d2 == drift_2[k])) {
        denom[k] = truncation_denominator<Normal>(d1, d2);
      }
      A[k] = p.A[k][i];
      b[k] = p.b[k][i];
      t0[k] = p.t0[k][i];
      drift_1[k] = d1;
      drift_2[k] = d2;
      st0[k] = trial_st0;
    }
    denom_known = truncated;
  }

  template <class Kernel>
  race_view<Kernel> view() const {
    return {A.data(), b.data(), drift_1.data(), drift_2.data(), denom.data()};
  }
};

// Calls body with a value of the drift kernel of the distribution (normal
// drifts and log-normal ones on Normal's functions), so that one generic
// body serves all four: body(kernels::gamma_drift{}) and so on.
template <class Normal, class Body>
void with_drift_kernel(drift_distribution distribution, Body&& body) {
  switch (distribution) {
    case drift_distribution::norm: body(normal_drift<Normal>{}); break;
    case drift_distribution::gamma: body(gamma_drift{}); break;
    case drift_distribution::frechet: body(frechet_drift{}); break;
    case drift_distribution::lnorm: body(lognormal_drift<Normal>{}); break;
  }
}

}  // namespace kernels

#endif
