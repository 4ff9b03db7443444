// Adaptive Gauss-Kronrod quadrature (10-point Gauss, 21-point Kronrod) of a
// smooth function over an interval that the caller has already cut at the
// points where the function is not smooth.
//
// Nodes, weights and the error estimate are those of QUADPACK's QK21 and QAG
// (Piessens, de Doncker-Kapenga, Ueberhuber and Kahaner, 1983), the rule that
// R's integrate() uses. The interval with the largest error estimate is
// bisected until the summed estimate is within the tolerance or the
// workspace is full. The workspace is sized once, so integrating allocates
// nothing.
#ifndef TEVRANE_KERNELS_GAUSS_KRONROD_H
#define TEVRANE_KERNELS_GAUSS_KRONROD_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kernels {

// QUADPACK's QK21 rule: Kronrod abscissae and weights, and the weights of
// the embedded 10-point Gauss rule.
namespace qk21 {
// Kronrod abscissae on [-1, 1] (positive half, descending); the odd
// positions 1, 3, 5, 7, 9 are the 10-point Gauss abscissae.
inline constexpr double xgk[11] = {
    0.995657163025808080735527280689003, 0.973906528517171720077964012084452,
    0.930157491355708226001207180059508, 0.865063366688984510732096688423493,
    0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
    0.562757134668604683339000099272694, 0.433395394129247190799265943165784,
    0.294392862701460198131126603103866, 0.148874338981631210884826001129720,
    0.000000000000000000000000000000000};
inline constexpr double wgk[11] = {
    0.011694638867371874278064396062192, 0.032558162307964727478818972459390,
    0.054755896574351996031381300244580, 0.075039674810919952767043140916190,
    0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
    0.123491976262065851077208980172950, 0.134709217311473325928054001771707,
    0.142775938577060080797094273138717, 0.147739104901338491374841515972068,
    0.149445554002916905664936468389821};
inline constexpr double wg[5] = {
    0.066671344308688137593568809893332, 0.149451349150580593145776339657697,
    0.219086362515982043995534934228163, 0.269266719309996355091226921569469,
    0.295524224714752870173892994651338};

}  // namespace qk21

// QK21 on [a, b] for n values at each point: f(x, out) writes the n values
// at x into points, laid out as 0 the centre, 1 + 2j and 2 + 2j the pair at
// xgk[j] (21 * n values in all).
template <typename F>
void qk21_points(F& f, double a, double b, std::size_t n, double* points) {
  const double centre = 0.5 * (a + b), half = 0.5 * (b - a);
  f(centre, points);
  for (int j = 0; j < 10; ++j) {
    const double dx = half * qk21::xgk[j];
    f(centre - dx, points + (1 + 2 * j) * n);
    f(centre + dx, points + (2 + 2 * j) * n);
  }
}

// Value m's Kronrod and Gauss sums and the Kronrod sum of its absolute
// values, from points laid out by qk21_points, not yet scaled by the half
// width.
struct qk21_sums {
  double kronrod, gauss, absolute;
};
inline qk21_sums qk21_sums_of(const double* points, std::size_t n, std::size_t m) {
  using qk21::wg;
  using qk21::wgk;
  double resk = wgk[10] * points[m], resg = 0.0, resabs = std::fabs(resk);
  for (int j = 0; j < 10; ++j) {
    const double f1 = points[(1 + 2 * j) * n + m], f2 = points[(2 + 2 * j) * n + m];
    resk += wgk[j] * (f1 + f2);
    resabs += wgk[j] * (std::fabs(f1) + std::fabs(f2));
    if (j % 2 == 1) resg += wg[j / 2] * (f1 + f2);
  }
  return {resk, resg, resabs};
}

// Value m's QK21 integral over a piece of half width `half` and QUADPACK's
// estimate of its error, from points laid out by qk21_points.
struct qk21_estimate {
  double value, error;
};
inline qk21_estimate qk21_estimate_of(const double* points, std::size_t n, std::size_t m, double half) {
  using qk21::wgk;
  const qk21_sums sums = qk21_sums_of(points, n, m);
  const double mean = 0.5 * sums.kronrod;
  double resasc = wgk[10] * std::fabs(points[m] - mean);
  for (int j = 0; j < 10; ++j)
    resasc += wgk[j] * (std::fabs(points[(1 + 2 * j) * n + m] - mean) + std::fabs(points[(2 + 2 * j) * n + m] - mean));
  const double resk = sums.kronrod * half;
  resasc *= std::fabs(half);
  const double resabs = sums.absolute * std::fabs(half);
  double error = std::fabs(resk - sums.gauss * half);
  if (resasc != 0.0 && error != 0.0) error = resasc * std::min(1.0, std::pow(200.0 * error / resasc, 1.5));
  if (resabs > DBL_MIN / (50.0 * DBL_EPSILON)) error = std::max(50.0 * DBL_EPSILON * resabs, error);
  return {resk, error};
}

class gauss_kronrod {
 public:
  // rel_tol, abs_tol: stop when the error estimate is at most
  // max(abs_tol, rel_tol * |integral|). max_intervals: the most pieces the
  // integral may be cut into, counting the caller's own cuts; more cuts than
  // that leave room for a few bisections (the workspace then grows once).
  gauss_kronrod(double rel_tol, double abs_tol, std::size_t max_intervals)
      : rel_tol_(rel_tol), abs_tol_(abs_tol), pieces_(max_intervals) {}

  // The integral of f over [cuts[0], cuts[n - 1]], where the cuts are
  // ascending and f is smooth between neighbouring cuts. Needs n >= 2. f is
  // called with points strictly inside the pieces, never at a cut.
  template <typename F>
  double integrate(F& f, const double* cuts, std::size_t n) {
    if (n + 16 > pieces_.size()) pieces_.resize(n + 16);
    std::size_t used = 0;
    double total = 0.0, error = 0.0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      if (!(cuts[k + 1] > cuts[k])) continue;
      pieces_[used] = rule(f, cuts[k], cuts[k + 1]);
      total += pieces_[used].value;
      error += pieces_[used].error;
      ++used;
    }
    while (error > std::max(abs_tol_, rel_tol_ * std::fabs(total)) && used < pieces_.size()) {
      std::size_t worst = 0;
      for (std::size_t k = 1; k < used; ++k)
        if (pieces_[k].error > pieces_[worst].error) worst = k;
      const piece old = pieces_[worst];
      const double middle = 0.5 * (old.lower + old.upper);
      // Too narrow to halve in floating point: nothing more to gain.
      if (!(middle > old.lower && middle < old.upper)) break;
      pieces_[worst] = rule(f, old.lower, middle);
      pieces_[used] = rule(f, middle, old.upper);
      total += pieces_[worst].value + pieces_[used].value - old.value;
      error += pieces_[worst].error + pieces_[used].error - old.error;
      ++used;
    }
    // Summed afresh: the running total collects rounding from the updates.
    total = 0.0;
    for (std::size_t k = 0; k < used; ++k) total += pieces_[k].value;
    return total;
  }

 private:
  struct piece {
    double lower, upper, value, error;
  };

  double rel_tol_, abs_tol_;
  std::vector<piece> pieces_;

  // QK21 on [a, b]: the Kronrod value and QUADPACK's error estimate.
  template <typename F>
  static piece rule(F& f, double a, double b) {
    double points[21];
    auto at = [&f](double x, double* out) { *out = f(x); };
    qk21_points(at, a, b, 1, points);
    const qk21_estimate estimate = qk21_estimate_of(points, 1, 0, 0.5 * (b - a));
    return {a, b, estimate.value, estimate.error};
  }
};

}  // namespace kernels

#endif
