// The first-passage density and distribution of one LBA accumulator at a
// decision time, written once over the standard normal functions it needs,
// so that the same formulas can run on R's normal functions (every routine
// of the package) or on cheaper ones (the likelihood and the standard
// family, which evaluate them many times per observation).
#ifndef TEVRANE_KERNELS_FIRST_PASSAGE_FORMULA_H
#define TEVRANE_KERNELS_FIRST_PASSAGE_FORMULA_H

#include <Rcpp.h>

#include <cmath>

#include "kernels/fast_normal.h"

namespace kernels {

// Density and distribution of one accumulator at one observed time, sharing
// the normal densities and probabilities that both need. From
// lba_class::evaluate: density floored at 1e-10 (NaN becomes 1e-10),
// distribution F / denom clamped to [0, 1] (NaN passes through), both 1e-10
// before the accumulator's non-decision time. From first_passage_at and
// lba_class::evaluate_unfloored: as computed.
struct first_passage {
  double density;
  double distribution;
};

// R's normal functions: the numbers of dlba, n1PDF and every other routine.
struct r_normal {
  static normal_values at(double z) { return {Rf_dnorm4(z, 0.0, 1.0, 0), Rf_pnorm5(z, 0.0, 1.0, 1, 0)}; }
  static double density(double z) { return Rf_dnorm4(z, 0.0, 1.0, 0); }
  static double lower(double z) { return Rf_pnorm5(z, 0.0, 1.0, 1, 0); }
  static double density(double x, double mean, double sd) { return Rf_dnorm4(x, mean, sd, 0); }
  static double upper(double x, double mean, double sd) { return Rf_pnorm5(x, mean, sd, 0, 0); }
};

// Below this start-point range the uniform start collapses to a point.
constexpr double point_start_range = 1e-10;

// The truncation denominator of a normal drift truncated at 0: the
// probability Phi(mean_v / sd_v) of a positive drift, never below 1e-10 (a
// NaN quotient gives 1e-10 too), so that dividing by it stays finite.
template <class Normal>
inline double truncation_denominator(double mean_v, double sd_v) {
  return std::fmax(Normal::lower(mean_v / sd_v), 1e-10);
}

// The arguments z1 = (b - A - t v) / (t s) and z2 = (b - t v) / (t s) of the
// uniform-start closed form: the standardised drifts that reach the
// threshold by t from the top and from the bottom of the start range.
struct closed_form_arguments {
  double z1, z2;

  closed_form_arguments(double t, double A, double b, double v, double s)
      : z1((b - A - t * v) / (t * s)), z2((b - t * v) / (t * s)) {}
};

// The uniform-start closed form (Brown and Heathcote, 2008) up to its
// scaling, from the normal densities phi and lower tails Phi at z1 and z2:
//   f = density / (A D),  F = (1 + distribution / A) / D.
struct closed_form_numerators {
  double density, distribution;

  closed_form_numerators(double t, double A, double b, double v, double s, const normal_values& at_z1,
                         const normal_values& at_z2)
      : density((at_z1.density - at_z2.density) * s + (at_z2.lower - at_z1.lower) * v),
        distribution((at_z1.density - at_z2.density) * t * s +
                     ((b - t * v - A) * at_z1.lower - (b - t * v) * at_z2.lower)) {}
};

// Density f and distribution F / D of an accumulator with start-point range
// A, threshold b, drift mean v and standard deviation s, truncation
// denominator D, at decision time t; both 0 for t < 0. No floors or clamps:
// f may be NaN (A < 1e-10 at t = 0) or round below 0, F / D may leave [0, 1].
template <class Normal>
inline first_passage first_passage_at(double t, double A, double b, double v, double s, double D) {
  // Before the non-decision time nothing can have finished.
  if (t < 0) return {0.0, 0.0};
  double f, F;
  if (A < point_start_range) {
    // Start point fixed at 0: the time is b / v, so the drift density transforms.
    f = (b / (t * t)) * Normal::density(b / t, v, s) / D;
    F = Normal::upper(b / t, v, s);
  } else {
    const closed_form_arguments z(t, A, b, v, s);
    const closed_form_numerators closed(t, A, b, v, s, Normal::at(z.z1), Normal::at(z.z2));
    f = closed.density / (A * D);
    F = closed.distribution / A + 1;
  }
  return {f, F / D};
}

}  // namespace kernels

#endif
