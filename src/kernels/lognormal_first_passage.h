// First passage of an LBA accumulator whose drift rate is log-normally
// distributed with log-mean meanlog_v and log-sd sdlog_v (Terry et al., 2015).
#ifndef TEVRANE_KERNELS_LOGNORMAL_FIRST_PASSAGE_H
#define TEVRANE_KERNELS_LOGNORMAL_FIRST_PASSAGE_H

#include <cmath>

#include "kernels/drift_span.h"
#include "kernels/first_passage_formula.h"
#include "kernels/partial_moment_first_passage.h"

namespace kernels {

// On the standard normal functions of Normal (r_normal or fast_normal).
template <class Normal>
struct lognormal_drift {
  static double G(double u, double meanlog, double sdlog) {
    return Normal::lower((std::log(u) - meanlog) / sdlog);
  }
  static double upper(double u, double meanlog, double sdlog) {
    return Normal::lower(-(std::log(u) - meanlog) / sdlog);
  }
  static double g(double u, double meanlog, double sdlog) {
    return Normal::density((std::log(u) - meanlog) / sdlog) / (u * sdlog);
  }
  // E[v; v <= u] = exp(meanlog + sdlog^2 / 2) Phi((log u - meanlog - sdlog^2) / sdlog).
  static double moment_between(double lo, double hi, double meanlog, double sdlog) {
    const double shift = meanlog + sdlog * sdlog;
    const double z_lo = (std::log(lo) - shift) / sdlog, z_hi = (std::log(hi) - shift) / sdlog;
    // Upper tails where both ends lie above the median, where they lose less.
    const double mass =
        z_lo > 0 ? Normal::lower(-z_lo) - Normal::lower(-z_hi) : Normal::lower(z_hi) - Normal::lower(z_lo);
    return std::exp(meanlog + 0.5 * sdlog * sdlog) * mass;
  }

  // exp(meanlog -+ z sdlog) with exp(-z^2 / 2) = 1e-17, and the median.
  static drift_span span(double meanlog, double sdlog, double) {
    const double z = std::sqrt(2.0 * negligible_log_mass);
    return {std::exp(meanlog - z * sdlog), std::exp(meanlog), std::exp(meanlog + z * sdlog)};
  }

  // The drift kernel of a race_view: drift_1 = meanlog_v, drift_2 = sdlog_v.
  static first_passage at(double t, double A, double b, double meanlog, double sdlog, double) {
    return partial_moment_first_passage_at<lognormal_drift>(t, A, b, meanlog, sdlog);
  }
};

}  // namespace kernels

#endif
