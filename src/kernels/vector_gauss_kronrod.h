// Adaptive Gauss-Kronrod quadrature (QUADPACK's QK21, as gauss_kronrod.h)
// of a function with several values at each point, all integrated over the
// same pieces: the derivatives of an integral with respect to the
// parameters of its integrand, integrated together with it.
//
// The piece whose errors, each measured against its own value's tolerance,
// weigh most is bisected until every value is within its tolerance or the
// workspace is full. The workspace is sized once, so integrating allocates
// nothing.
#ifndef TEVRANE_KERNELS_VECTOR_GAUSS_KRONROD_H
#define TEVRANE_KERNELS_VECTOR_GAUSS_KRONROD_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/gauss_kronrod.h"

namespace kernels {

class vector_gauss_kronrod {
 public:
  // n_values: the values of the integrand at each point; rel_tol, abs_tol:
  // value m is done when its summed error estimate is at most
  // max(abs_tol, rel_tol * |integral m|), and with scaled_by_first also
  // when it is at most rel_tol * |integral 0| (derivatives that nearly
  // cancel, measured on the scale of the integral they belong to);
  // max_intervals: the most pieces.
  vector_gauss_kronrod(std::size_t n_values, double rel_tol, double abs_tol, std::size_t max_intervals,
                       bool scaled_by_first = false)
      : n_(n_values), rel_tol_(rel_tol), abs_tol_(abs_tol), scaled_by_first_(scaled_by_first), max_(max_intervals),
        lower_(max_intervals),
        upper_(max_intervals), value_(max_intervals * n_values), error_(max_intervals * n_values),
        points_(21 * n_values), total_(n_values), total_error_(n_values), tolerance_(n_values) {}

  std::size_t n_values() const { return n_; }

  // Adds to sum[0..n_values) the integral of f over [cuts[0], cuts[n - 1]],
  // f smooth between neighbouring ascending cuts; f(x, out) writes the
  // n_values values at x, and is called strictly inside the pieces.
  template <typename F>
  void integrate(F& f, const double* cuts, std::size_t n, double* sum) {
    std::size_t used = 0;
    std::fill(total_.begin(), total_.end(), 0.0);
    std::fill(total_error_.begin(), total_error_.end(), 0.0);
    for (std::size_t k = 0; k + 1 < n && used < max_; ++k) {
      if (!(cuts[k + 1] > cuts[k])) continue;
      rule(f, cuts[k], cuts[k + 1], used);
      ++used;
    }
    while (used < max_) {
      bool done = true;
      for (std::size_t m = 0; m < n_; ++m) {
        tolerance_[m] = std::max(abs_tol_, rel_tol_ * std::fabs(total_[scaled_by_first_ ? 0 : m]));
        if (scaled_by_first_) tolerance_[m] = std::max(tolerance_[m], rel_tol_ * std::fabs(total_[m]));
        // Never 0: the pieces' errors are weighed against it.
        tolerance_[m] = std::max(tolerance_[m], DBL_MIN);
        done = done && total_error_[m] <= tolerance_[m];
      }
      if (done) break;
      std::size_t worst = 0;
      double worst_weight = -1.0;
      for (std::size_t p = 0; p < used; ++p) {
        double weight = 0.0;
        for (std::size_t m = 0; m < n_; ++m) weight += error_[p * n_ + m] / tolerance_[m];
        if (weight > worst_weight) {
          worst_weight = weight;
          worst = p;
        }
      }
      const double a = lower_[worst], b = upper_[worst], middle = 0.5 * (a + b);
      // Too narrow to halve in floating point: nothing more to gain.
      if (!(middle > a && middle < b)) break;
      for (std::size_t m = 0; m < n_; ++m) {
        total_[m] -= value_[worst * n_ + m];
        total_error_[m] -= error_[worst * n_ + m];
      }
      rule(f, a, middle, worst);
      rule(f, middle, b, used);
      ++used;
    }
    // Summed afresh: the running totals collect rounding from the updates.
    for (std::size_t m = 0; m < n_; ++m) {
      double total = 0.0;
      for (std::size_t p = 0; p < used; ++p) total += value_[p * n_ + m];
      sum[m] += total;
    }
  }

 private:
  std::size_t n_;
  double rel_tol_, abs_tol_;
  bool scaled_by_first_;
  std::size_t max_;
  std::vector<double> lower_, upper_, value_, error_, points_, total_, total_error_, tolerance_;

  // QK21 on [a, b] for every value, stored as piece p and added to the totals.
  template <typename F>
  void rule(F& f, double a, double b, std::size_t p) {
    qk21_points(f, a, b, n_, points_.data());
    lower_[p] = a;
    upper_[p] = b;
    for (std::size_t m = 0; m < n_; ++m) {
      const qk21_estimate estimate = qk21_estimate_of(points_.data(), n_, m, 0.5 * (b - a));
      value_[p * n_ + m] = estimate.value;
      error_[p * n_ + m] = estimate.error;
      total_[m] += estimate.value;
      total_error_[m] += estimate.error;
    }
  }
};

}  // namespace kernels

#endif
