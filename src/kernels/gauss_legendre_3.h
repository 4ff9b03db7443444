// The 3-point Gauss-Legendre rule: exact for polynomials of degree 5; beside
// the 4-point rule, an estimate of that rule's error on a short interval.
#ifndef TEVRANE_KERNELS_GAUSS_LEGENDRE_3_H
#define TEVRANE_KERNELS_GAUSS_LEGENDRE_3_H

namespace kernels {

// The rule's value for the integral of f over [a, b].
template <class F>
double gauss_legendre_3(F&& f, double a, double b) {
  constexpr double node = 0.77459666924148337704, outer = 5.0 / 9.0, centre = 8.0 / 9.0;
  const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
  return half * (outer * (f(middle - half * node) + f(middle + half * node)) + centre * f(middle));
}

}  // namespace kernels

#endif
