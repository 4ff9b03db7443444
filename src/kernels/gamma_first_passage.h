// First passage of an LBA accumulator whose drift rate is gamma distributed
// with shape shape_v and rate rate_v (Terry et al., 2015).
#ifndef TEVRANE_KERNELS_GAMMA_FIRST_PASSAGE_H
#define TEVRANE_KERNELS_GAMMA_FIRST_PASSAGE_H

#include <Rmath.h>

#include <cmath>

#include "kernels/drift_span.h"
#include "kernels/partial_moment_first_passage.h"

namespace kernels {

struct gamma_drift {
  static double G(double u, double shape, double rate) { return Rf_pgamma(u, shape, 1.0 / rate, 1, 0); }
  static double upper(double u, double shape, double rate) { return Rf_pgamma(u, shape, 1.0 / rate, 0, 0); }
  static double g(double u, double shape, double rate) { return Rf_dgamma(u, shape, 1.0 / rate, 0); }
  // E[v; v <= u] = (shape / rate) P(shape + 1, rate u): the mean times the
  // distribution function of the gamma with one more unit of shape. Upper
  // tails where both ends lie above the mean, where they lose less.
  static double moment_between(double lo, double hi, double shape, double rate) {
    const double mean = shape / rate;
    if (lo > mean)
      return mean * (Rf_pgamma(lo, shape + 1.0, 1.0 / rate, 0, 0) - Rf_pgamma(hi, shape + 1.0, 1.0 / rate, 0, 0));
    return mean * (Rf_pgamma(hi, shape + 1.0, 1.0 / rate, 1, 0) - Rf_pgamma(lo, shape + 1.0, 1.0 / rate, 1, 0));
  }

  // The quantiles z = -+ sqrt(2 log(1e17)) of Wilson and Hilferty's normal
  // approximation, (v rate / shape)^(1/3) ~ N(1 - 1 / (9 shape), 1 / (9
  // shape)), close in the tails wherever the span is narrow (a large
  // shape), and the mean. A low end at or below 0 means a wide span.
  static drift_span span(double shape, double rate, double) {
    const double z = std::sqrt(2.0 * negligible_log_mass), mean = shape / rate;
    const double middle = 1.0 - 1.0 / (9.0 * shape), spread = z / std::sqrt(9.0 * shape);
    auto cube = [](double x) { return x * x * x; };
    return {middle > spread ? mean * cube(middle - spread) : 0.0, mean, mean * cube(middle + spread)};
  }

  // The drift kernel of a race_view: drift_1 = shape_v, drift_2 = rate_v.
  static first_passage at(double t, double A, double b, double shape, double rate, double) {
    return partial_moment_first_passage_at<gamma_drift>(t, A, b, shape, rate);
  }
};

}  // namespace kernels

#endif
