// Where an accumulator's first passage turns sharply, known in closed form
// from its start-point range, threshold and drift distribution.
//
// An accumulator starting at b - d (d in [b - A, b]) with drift v > 0
// finishes d / v after its non-decision time t0. With the drift spread
// narrowly around a centre (sd_v small beside mean_v), its finishing time
// is nearly uniform on [t0 + (b - A) / v, t0 + b / v]: its density steps up
// near the first end and down near the second, each step as wide as the
// drift's spread makes it, and with a small A the two steps make one narrow
// peak. A quadrature over a range much wider than such a step can place no
// node on it and miss the whole mass; the integrals over time cut at these
// times instead.
#ifndef TEVRANE_KERNELS_DRIFT_SPAN_H
#define TEVRANE_KERNELS_DRIFT_SPAN_H

#include <cstddef>
#include <limits>

namespace kernels {

// Drift values between which a drift distribution keeps all but a
// negligible share (about 1e-17) of its mass, and a central value. Each
// drift kernel's span(drift_1, drift_2, denom) gives its own.
struct drift_span {
  double low, centre, high;
};

// -log(1e-17): a share of mass that no integral here resolves.
constexpr double negligible_log_mass = 39.14394658089878;

// The share of an integral's range below which a step counts as sharp:
// wider ones hold several of a Gauss-Kronrod rule's nodes on any piece of
// the integral.
constexpr double sharp_step_width = 0.25;

// Steps sharp for the integrals over time that start at `origin` or later,
// measured in y = (t - origin) / (1 + t - origin), the map by which they
// take [origin, Inf) onto [0, 1): a piece is at most 1 wide in its own y,
// and a later start only widens a step in it.
struct sharp_in_time {
  double origin;
  bool operator()(double first, double last) const {
    return 1.0 / (1.0 + first - origin) - 1.0 / (1.0 + last - origin) < sharp_step_width;
  }
};

// Steps sharp for an integral over U in [0, 1] of a time shifted by
// spread * U (a non-decision time t0 + st0 * U).
struct sharp_beside_spread {
  double spread;
  bool operator()(double first, double last) const { return last - first < sharp_step_width * spread; }
};

// Writes to `out` the times at which the first passage of an accumulator
// (start-point range A, threshold b, drift parameters drift_1 and drift_2
// as Kernel reads them, truncation denominator denom, non-decision time
// t0) steps sharply: for each end d of the distance to the threshold (b - A
// and b) whose step from first = t0 + d / high to last = t0 + d / low (Inf
// unless low > 0) is sharp(first, last) for the integral at hand, the times
// first, t0 + d / centre and last (those that are finite). Returns their
// number, at most 6. A drift without spread steps at t0 + d / v exactly:
// the ends of its uniform finishing interval. A drift whose span reaches no
// positive value never finishes early enough to matter.
template <class Kernel, class Sharp>
std::size_t sharp_bends(double A, double b, double drift_1, double drift_2, double denom, double t0, Sharp sharp,
                        double* out) {
  const drift_span span = Kernel::span(drift_1, drift_2, denom);
  if (!(span.high > 0.0)) return 0;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  std::size_t n = 0;
  for (const double d : {b - A, b}) {
    const double first = t0 + d / span.high;
    const double last = span.low > 0.0 ? t0 + d / span.low : infinity;
    if (!sharp(first, last)) continue;
    out[n++] = first;
    if (span.centre > 0.0) out[n++] = t0 + d / span.centre;
    if (last != infinity) out[n++] = last;
  }
  return n;
}

}  // namespace kernels

#endif
