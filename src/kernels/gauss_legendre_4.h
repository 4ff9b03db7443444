// The 4-point Gauss-Legendre rule: exact for polynomials of degree 7, for
// short intervals over which a smooth integrand changes little.
#ifndef TEVRANE_KERNELS_GAUSS_LEGENDRE_4_H
#define TEVRANE_KERNELS_GAUSS_LEGENDRE_4_H

namespace kernels {

struct gauss_legendre_4 {
  // Nodes on [-1, 1] come in pairs +-node[j], each with weight[j]; the
  // weights of the four nodes sum to 2.
  static constexpr double node[2] = {0.33998104358485626, 0.86113631159405258};
  static constexpr double weight[2] = {0.65214515486254614, 0.34785484513745386};

  // The rule's value for the integral of f over [a, b].
  template <class F>
  static double integrate(F& f, double a, double b) {
    const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
    double sum = 0.0;
    for (int j = 0; j < 2; ++j) sum += weight[j] * (f(middle - half * node[j]) + f(middle + half * node[j]));
    return half * sum;
  }
};

}  // namespace kernels

#endif
