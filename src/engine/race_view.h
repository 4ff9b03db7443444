// A race of accumulators seen through plain arrays of its parameters: the
// view the quadratures and the standard distribution functions take of one
// trial's race, whatever the distribution of the drift rates.
#ifndef TEVRANE_ENGINE_RACE_VIEW_H
#define TEVRANE_ENGINE_RACE_VIEW_H

#include <cstddef>

#include "engine/first_passage_formula.h"
#include "engine/gauss_legendre_4.h"

namespace lba {

// The normal drift of the engine as a drift kernel: drift_1 is the mean,
// drift_2 the standard deviation, denom the truncation denominator (1 when
// the drift is not truncated at 0).
template <class Normal>
struct normal_drift {
  static first_passage at(double t, double A, double b, double mean_v, double sd_v, double denom) {
    // A start-point range small beside the spread of the distance covered by
    // t (A < 1e-2 * t * sd_v) turns the closed form into differences of
    // nearly equal terms, which cancel further as t grows (the density falls
    // as 1 / t^2, each term as 1 / t): far in the tail it keeps few digits,
    // and integrals to infinity (response probabilities) pick up the noise.
    // There the uniform start is averaged out directly.
    if (t > 0 && A >= point_start_range && A < 1e-2 * t * sd_v) return small_range_at(t, A, b, mean_v, sd_v, denom);
    return first_passage_at<Normal>(t, A, b, mean_v, sd_v, denom);
  }

 private:
  // The point-start first passage (start at b - d, the time d / v) averaged
  // over the distance d in [b - A, b] by 4-point Gauss-Legendre: the
  // integrand is smooth on the scale t * sd_v, so the rule's error is of
  // order (A / (t * sd_v))^8, below rounding here.
  static first_passage small_range_at(double t, double A, double b, double mean_v, double sd_v, double denom) {
    const double* node = gauss_legendre_4::node;
    const double* weight = gauss_legendre_4::weight;
    const double middle = b - 0.5 * A, half = 0.5 * A;
    double f = 0.0, F = 0.0;
    for (int j = 0; j < 2; ++j)
      for (double d : {middle - half * node[j], middle + half * node[j]}) {
        // Normal values at -z: the density is symmetric, the lower tail at
        // -z is the upper tail at z, the probability of a drift above d / t.
        const normal_values at_minus_z = Normal::at(-(d / t - mean_v) / sd_v);
        f += weight[j] * (d / (t * t)) * at_minus_z.density / sd_v;
        F += weight[j] * at_minus_z.lower;
      }
    // The weights sum to 2 over the interval [-1, 1].
    return {0.5 * f / denom, 0.5 * F / denom};
  }
};

// Accumulator k has start-point range A[k], threshold b[k], drift parameters
// drift_1[k] and drift_2[k] as Kernel reads them, and truncation denominator
// denom[k]. at(k, t) is its unfloored first passage at decision time t.
template <class Kernel>
struct race_view {
  const double *A, *b, *drift_1, *drift_2, *denom;

  first_passage at(std::size_t k, double t) const {
    return Kernel::at(t, A[k], b[k], drift_1[k], drift_2[k], denom[k]);
  }
};

}  // namespace lba

#endif
