// First passage of an LBA accumulator whose drift rate follows a Frechet
// distribution with shape shape_v and scale scale_v, G(u) = exp(-(u /
// scale)^-shape) for u > 0 (Terry et al., 2015).
#ifndef TEVRANE_KERNELS_FRECHET_FIRST_PASSAGE_H
#define TEVRANE_KERNELS_FRECHET_FIRST_PASSAGE_H

#include <Rmath.h>

#include <cfloat>
#include <cmath>

#include "kernels/drift_span.h"
#include "kernels/partial_moment_first_passage.h"

namespace kernels {

namespace detail {

// The exponential integral E1(x) for x > 0: its power series up to 1 and
// its continued fraction beyond (Press, Teukolsky, Vetterling and Flannery,
// Numerical Recipes, 3rd ed., section 6.3).
inline double exponential_integral_e1(double x) {
  constexpr double euler_gamma = 0.577215664901532860606512090082;
  if (x <= 1.0) {
    double sum = 0.0, term = 1.0;
    for (int k = 1; k < 100; ++k) {
      term *= -x / k;
      const double add = -term / k;
      sum += add;
      if (std::fabs(add) < std::fabs(sum) * DBL_EPSILON) break;
    }
    return -euler_gamma - std::log(x) + sum;
  }
  // Modified Lentz's method.
  double b = x + 1.0, c = 1.0 / DBL_MIN, d = 1.0 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -static_cast<double>(i) * i;
    b += 2.0;
    d = 1.0 / (an * d + b);
    c = b + an / c;
    const double step = c * d;
    h *= step;
    if (std::fabs(step - 1.0) < DBL_EPSILON) break;
  }
  return h * std::exp(-x);
}

// The upper incomplete gamma function Gamma(a, x) for x > 0 and any real a:
// R's regularised tail for a > 0, E1 for a = 0, and below that the
// recurrence Gamma(a, x) = (Gamma(a + 1, x) - x^a e^-x) / a.
inline double upper_incomplete_gamma(double a, double x) {
  if (x == INFINITY) return 0.0;
  if (a > 0) return Rf_gammafn(a) * Rf_pgamma(x, a, 1.0, 0, 0);
  if (a == 0) return exponential_integral_e1(x);
  return (upper_incomplete_gamma(a + 1.0, x) - std::pow(x, a) * std::exp(-x)) / a;
}

}  // namespace detail

struct frechet_drift {
  static double G(double u, double shape, double scale) {
    return u > 0 ? std::exp(-std::pow(u / scale, -shape)) : 0.0;
  }
  static double upper(double u, double shape, double scale) {
    return u > 0 ? -std::expm1(-std::pow(u / scale, -shape)) : 1.0;
  }
  static double g(double u, double shape, double scale) {
    if (!(u > 0)) return 0.0;
    const double y = std::pow(u / scale, -shape);
    return shape / scale * std::pow(u / scale, -1.0 - shape) * std::exp(-y);
  }
  // With y = (v / scale)^-shape, E[v; lo < v <= hi] = scale * (Gamma(a, y_hi)
  // - Gamma(a, y_lo)), a = 1 - 1 / shape: finite between any two positive
  // ends, even where the mean is not (shape <= 1).
  static double moment_between(double lo, double hi, double shape, double scale) {
    const double a = 1.0 - 1.0 / shape;
    const double y_hi = std::pow(hi / scale, -shape);
    const double y_lo = lo > 0 ? std::pow(lo / scale, -shape) : INFINITY;
    if (a > 0) {
      // Regularised lower tails where both ends lie below a, where they lose less.
      if (y_lo < a) return scale * Rf_gammafn(a) * (Rf_pgamma(y_lo, a, 1.0, 1, 0) - Rf_pgamma(y_hi, a, 1.0, 1, 0));
      return scale * Rf_gammafn(a) * (Rf_pgamma(y_hi, a, 1.0, 0, 0) - Rf_pgamma(y_lo, a, 1.0, 0, 0));
    }
    return scale * (detail::upper_incomplete_gamma(a, y_hi) - detail::upper_incomplete_gamma(a, y_lo));
  }

  // The quantiles at 1e-17 and 1 - 1e-17, scale (-log p)^(-1 / shape),
  // and the median scale log(2)^(-1 / shape).
  static drift_span span(double shape, double scale, double) {
    return {scale * std::exp(-std::log(negligible_log_mass) / shape), scale * std::exp(-std::log(M_LN2) / shape),
            scale * std::exp(negligible_log_mass / shape)};
  }

  // The drift kernel of a race_view: drift_1 = shape_v, drift_2 = scale_v.
  static first_passage at(double t, double A, double b, double shape, double scale, double) {
    return partial_moment_first_passage_at<frechet_drift>(t, A, b, shape, scale);
  }
};

}  // namespace kernels

#endif
