// A race of accumulators seen through plain arrays of its parameters: the
// view the quadratures and the standard distribution functions take of one
// trial's race, whatever the distribution of the drift rates.
#ifndef TEVRANE_KERNELS_RACE_VIEW_H
#define TEVRANE_KERNELS_RACE_VIEW_H

#include <cmath>
#include <cstddef>

#include "kernels/drift_span.h"
#include "kernels/first_passage_formula.h"
#include "kernels/gauss_legendre_4.h"

namespace kernels {

// first_passage_at's uniform-start closed form at decision time t > 0, with
// the quantities that its derivatives reuse: f and F multiplied by the
// reciprocals of A * denom and denom where first_passage_at divides by them
// (divisions dominate its cost after the normal functions; the result
// moves by rounding only). The two normal arguments are divided as there: f
// and F are differences of nearly equal terms wherever A is small beside t
// * sd_v, and a reciprocal of t * sd_v would add a rounding to each argument
// that the difference then magnifies.
template <class Normal>
struct closed_form_terms {
  double ts, distance;     // t sd_v, and b - t mean_v: the distance the mean drift covers by t
  double z1, z2;           // closed_form_arguments
  normal_tails at_z1, at_z2;
  double density_difference;  // phi(z1) - phi(z2)
  double mass;                // Phi(z2) - Phi(z1), from the tails that keep its digits
  double f, F;

  closed_form_terms(double t, double A, double b, double mean_v, double sd_v, double inverse_A_denom,
                    double inverse_denom)
      : ts(t * sd_v), distance(b - t * mean_v) {
    const closed_form_arguments z(t, A, b, mean_v, sd_v);
    z1 = z.z1;
    z2 = z.z2;
    at_z1 = Normal::tails(z1);
    at_z2 = Normal::tails(z2);
    density_difference = at_z1.density - at_z2.density;
    // Early in the race (z1 > 0, so z2 > z1 too) both lower tails are near 1
    // and their difference cancels to a few digits; written with the upper
    // tails Q = 1 - Phi the same expressions keep full precision:
    //   Phi2 - Phi1 = Q1 - Q2, and F = 1 + ((d - A) Phi1 - d Phi2) / A
    //   becomes ((d Q2 - (d - A) Q1) + ts (phi1 - phi2)) / A.
    if (z1 > 0) {
      mass = at_z1.upper - at_z2.upper;
      f = (density_difference * sd_v + mass * mean_v) * inverse_A_denom;
      F = (density_difference * ts + (distance * at_z2.upper - (distance - A) * at_z1.upper)) * inverse_A_denom;
      return;
    }
    mass = at_z2.lower - at_z1.lower;
    const closed_form_numerators closed(t, A, b, mean_v, sd_v, {at_z1.density, at_z1.lower},
                                        {at_z2.density, at_z2.lower});
    f = closed.density * inverse_A_denom;
    F = closed.distribution * inverse_A_denom + inverse_denom;
  }
};

// The normal drift of the engine as a drift kernel: drift_1 is the mean,
// drift_2 the standard deviation, denom the truncation denominator (1 when
// the drift is not truncated at 0).
template <class Normal>
struct normal_drift {
  // The drifts beyond which the normal (truncated at 0 when denom < 1)
  // keeps less than 1e-17 of its mass, mean_v -+ z sd_v with
  // exp(-z^2 / 2) = 1e-17 denom (Phi(-z) lies below that), and the mean.
  static drift_span span(double mean_v, double sd_v, double denom) {
    if (sd_v == 0) return {mean_v, mean_v, mean_v};
    const double z = std::sqrt(2.0 * (negligible_log_mass - std::log(denom)));
    return {mean_v - z * sd_v, mean_v, mean_v + z * sd_v};
  }

  static first_passage at(double t, double A, double b, double mean_v, double sd_v, double denom) {
    return at(t, A, b, mean_v, sd_v, denom, 1.0 / (A * denom), 1.0 / denom);
  }

  // The same with inverse_A_denom = 1 / (A * denom) and inverse_denom =
  // 1 / denom given, for a race that keeps them per accumulator: then a
  // time costs two divisions instead of five.
  static first_passage at(double t, double A, double b, double mean_v, double sd_v, double denom,
                          double inverse_A_denom, double inverse_denom) {
    if (sd_v == 0) return fixed_drift_at(t, A, b, mean_v);
    // Before the start, and with a start point, first_passage_at's cases.
    if (t < 0 || !(A >= point_start_range)) return first_passage_at<Normal>(t, A, b, mean_v, sd_v, denom);
    // A start-point range small beside the spread of the distance covered by
    // t (A < 1e-2 * t * sd_v) turns the closed form into differences of
    // nearly equal terms, which cancel further as t grows (the density falls
    // as 1 / t^2, each term as 1 / t): far in the tail it keeps few digits,
    // and integrals to infinity (response probabilities) pick up the noise.
    // There the uniform start is averaged out directly. (NaN t takes the
    // closed form and stays NaN.)
    if (A < 1e-2 * t * sd_v) return small_range_at(t, A, b, mean_v, sd_v, denom);
    return closed_form_at(t, A, b, mean_v, sd_v, inverse_A_denom, inverse_denom);
  }

 private:
  // No spread in the drift (sd_v = 0), the limit of the model as sd_v -> 0:
  // the start a is uniform on [0, A] and the rate fixed at v, so for v > 0
  // the time (b - a) / v is uniform on [(b - A) / v, b / v], with density
  // v / A there (on the closed interval) and a distribution rising linearly
  // from 0 to 1. The truncation denominator Phi(v / sd_v) tends to 1, so
  // denom plays no part. With v <= 0 the accumulator never finishes (with
  // posdrift the truncated drift shrinks to 0 and the time grows without
  // bound). Needs A > 0: a point start gives a point mass at b / v. NaN t
  // stays NaN.
  static first_passage fixed_drift_at(double t, double A, double b, double v) {
    if (std::isnan(t)) return {t, t};
    if (!(v > 0) || t < (b - A) / v) return {0.0, 0.0};
    if (t > b / v) return {0.0, 1.0};
    return {v / A, (t * v - (b - A)) / A};
  }

  static first_passage closed_form_at(double t, double A, double b, double mean_v, double sd_v,
                                      double inverse_A_denom, double inverse_denom) {
    const closed_form_terms<Normal> terms(t, A, b, mean_v, sd_v, inverse_A_denom, inverse_denom);
    return {terms.f, terms.F};
  }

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

// One accumulator of a normal race with the reciprocals its first passage
// needs, computed once for all the times it is evaluated at, and the
// derivatives of log(denom) with respect to mean_v and sd_v that every
// derivative of a truncated drift's f and F carries (0 where denom is held
// fixed: 1, or its floor 1e-10).
struct normal_accumulator {
  double A, b, mean_v, sd_v, denom;
  double inverse_A_denom, inverse_denom;
  double dlog_denom_dmean_v, dlog_denom_dsd_v;

  normal_accumulator(double A, double b, double mean_v, double sd_v, double denom)
      : A(A), b(b), mean_v(mean_v), sd_v(sd_v), denom(denom), inverse_A_denom(1.0 / (A * denom)),
        inverse_denom(1.0 / denom),
        dlog_denom_dmean_v(denom != 1.0 && denom > 1e-10
                               ? fast_normal::at(mean_v / sd_v).density / sd_v * inverse_denom
                               : 0.0),
        dlog_denom_dsd_v(dlog_denom_dmean_v == 0.0 ? 0.0 : -dlog_denom_dmean_v * (mean_v / sd_v)) {}

  // A truncated drift whose denominator comes from fast_normal at mean_v /
  // sd_v, one evaluation serving the denominator and its derivatives.
  static normal_accumulator truncated(double A, double b, double mean_v, double sd_v) {
    const normal_values at_z = fast_normal::at(mean_v / sd_v);
    normal_accumulator a(A, b, mean_v, sd_v, 1.0);
    a.denom = std::fmax(at_z.lower, 1e-10);
    a.inverse_denom = 1.0 / a.denom;
    a.inverse_A_denom = 1.0 / (A * a.denom);
    a.dlog_denom_dmean_v = a.denom != 1.0 && a.denom > 1e-10 ? at_z.density / sd_v * a.inverse_denom : 0.0;
    a.dlog_denom_dsd_v = a.dlog_denom_dmean_v == 0.0 ? 0.0 : -a.dlog_denom_dmean_v * (mean_v / sd_v);
    return a;
  }
};

// A normal race over accumulators whose reciprocals are kept: at(k, t) is
// accumulator k's unfloored first passage at decision time t.
template <class Normal>
struct normal_race {
  const normal_accumulator* accumulators;

  first_passage at(std::size_t k, double t) const {
    const normal_accumulator& a = accumulators[k];
    return normal_drift<Normal>::at(t, a.A, a.b, a.mean_v, a.sd_v, a.denom, a.inverse_A_denom, a.inverse_denom);
  }

  // Where accumulator k, its non-decision time at t0, steps sharply
  // (kernels::sharp_bends): writes at most 6 times to out, returns their number.
  template <class Sharp>
  std::size_t sharp_bends(std::size_t k, double t0, Sharp sharp, double* out) const {
    const normal_accumulator& a = accumulators[k];
    return kernels::sharp_bends<normal_drift<Normal>>(a.A, a.b, a.mean_v, a.sd_v, a.denom, t0, sharp, out);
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

  // Where accumulator k, its non-decision time at t0, steps sharply
  // (kernels::sharp_bends): writes at most 6 times to out, returns their number.
  template <class Sharp>
  std::size_t sharp_bends(std::size_t k, double t0, Sharp sharp, double* out) const {
    return kernels::sharp_bends<Kernel>(A[k], b[k], drift_1[k], drift_2[k], denom[k], t0, sharp, out);
  }
};

}  // namespace kernels

#endif
