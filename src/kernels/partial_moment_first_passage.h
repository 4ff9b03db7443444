// The first passage of an LBA accumulator whose drift rate follows any
// distribution on the positive numbers, from that distribution's
// distribution function G and partial first moment M(u) = E[v; v <= u].
//
// With the start point uniform on [0, A], the accumulator has finished by
// decision time t when v >= (b - a) / t, which gives (Terry, Marley, Barnwal,
// Wagenmakers, Heathcote and Brown, 2015, Journal of Mathematical Psychology
// 68-69: 49-58, written here through M):
//   F(t) = 1 - (b G(b/t) - (b - A) G((b - A)/t)) / A + t (M(b/t) - M((b - A)/t)) / A
//   f(t) = (M(b/t) - M((b - A)/t)) / A.
// With A = 0 the finishing time is b / v, so f(t) = (b / t^2) g(b / t) and
// F(t) = 1 - G(b / t).
#ifndef TEVRANE_KERNELS_PARTIAL_MOMENT_FIRST_PASSAGE_H
#define TEVRANE_KERNELS_PARTIAL_MOMENT_FIRST_PASSAGE_H

#include "kernels/first_passage_formula.h"

namespace kernels {

// Drift is a type with static members G(u, p1, p2) (distribution function),
// g(u, p1, p2) (density), upper(u, p1, p2) (1 - G) and
// moment_between(lo, hi, p1, p2) (M(hi) - M(lo)). Both values 0 for t <= 0;
// no floors or clamps.
template <class Drift>
inline first_passage partial_moment_first_passage_at(double t, double A, double b, double p1, double p2) {
  // Before the non-decision time, and at it, nothing can have finished.
  if (!(t > 0)) return {0.0, 0.0};
  if (A < point_start_range) {
    // Start point fixed at 0: the time is b / v, so the drift density transforms.
    const double u = b / t;
    return {(u / t) * Drift::g(u, p1, p2), Drift::upper(u, p1, p2)};
  }
  const double hi = b / t, lo = (b - A) / t;
  const double moment = Drift::moment_between(lo, hi, p1, p2);
  const double f = moment / A;
  const double F = 1.0 - (b * Drift::G(hi, p1, p2) - (b - A) * Drift::G(lo, p1, p2)) / A + t * f;
  return {f, F};
}

}  // namespace kernels

#endif
