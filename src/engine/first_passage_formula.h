// The first-passage density and distribution of one LBA accumulator at a
// decision time, written once over the standard normal functions it needs,
// so that the same formulas can run on R's normal functions (every routine
// of the package) or on cheaper ones (quadratures that evaluate them many
// times per observation).
#ifndef TEVRANE_ENGINE_FIRST_PASSAGE_FORMULA_H
#define TEVRANE_ENGINE_FIRST_PASSAGE_FORMULA_H

#include <Rcpp.h>

#include <cmath>

namespace lba {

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
  static double density(double z) { return Rf_dnorm4(z, 0.0, 1.0, 0); }
  static double lower(double z) { return Rf_pnorm5(z, 0.0, 1.0, 1, 0); }
  static double density(double x, double mean, double sd) { return Rf_dnorm4(x, mean, sd, 0); }
  static double upper(double x, double mean, double sd) { return Rf_pnorm5(x, mean, sd, 0, 0); }
};

// The same functions from one exp and one erfc of the C library: about 2.3
// times faster than R's, and different from them by relative amounts of
// order z^2 * 1e-16 (rounding of the argument), 1e-14 at |z| = 10. They also
// differ in degenerate cases that valid parameters do not produce: a
// standard deviation of 0 gives NaN where R gives 0, 1 or Inf.
struct fast_normal {
  static double density(double z) { return M_1_SQRT_2PI * std::exp(-0.5 * z * z); }
  static double lower(double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); }
  static double density(double x, double mean, double sd) { return density((x - mean) / sd) / sd; }
  static double upper(double x, double mean, double sd) { return 0.5 * std::erfc((x - mean) / sd * M_SQRT1_2); }
};

// Density f and distribution F / D of an accumulator with start-point range
// A, threshold b, drift mean v and standard deviation s, truncation
// denominator D, at decision time t; both 0 for t < 0. No floors or clamps:
// f may be NaN (A < 1e-10 at t = 0) or round below 0, F / D may leave [0, 1].
template <class Normal>
inline first_passage first_passage_at(double t, double A, double b, double v, double s, double D) {
  // Below this start-point range the uniform start collapses to a point.
  constexpr double point_start_range = 1e-10;
  // Before the non-decision time nothing can have finished.
  if (t < 0) return {0.0, 0.0};
  double f, F;
  if (A < point_start_range) {
    // Start point fixed at 0: the time is b / v, so the drift density transforms.
    f = (b / (t * t)) * Normal::density(b / t, v, s) / D;
    F = Normal::upper(b / t, v, s);
  } else {
    const double z1 = (b - A - t * v) / (t * s);
    const double z2 = (b - t * v) / (t * s);
    const double phi1 = Normal::density(z1), phi2 = Normal::density(z2);
    const double Phi1 = Normal::lower(z1), Phi2 = Normal::lower(z2);
    f = ((phi1 - phi2) * s + (Phi2 - Phi1) * v) / (A * D);
    F = ((phi1 - phi2) * t * s + ((b - t * v - A) * Phi1 - (b - t * v) * Phi2)) / A + 1;
  }
  return {f, F / D};
}

}  // namespace lba

#endif
