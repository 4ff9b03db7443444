// The standard normal density and distribution function at one point from a
// single exponential: the pair that every first-passage value needs.
//
// The distribution is W. J. Cody's rational Chebyshev approximation
// (Cody 1969, "Rational Chebyshev approximations for the error function",
// Mathematics of Computation 23, 631-637; the algorithm ANORM of Cody 1993,
// ACM TOMS 19, 22-32), the one R's pnorm uses, with its three ranges and
// coefficients. Where R evaluates exp(-z^2 / 2) in two factors to keep the
// last bits of z^2, this takes one exp and shares it with the density: the
// rounding of z^2 then moves both by a relative z^2 * 1.1e-16 at most (8e-14
// at |z| = 37.5, where the lower tail reaches 1e-308), and the results stay
// within 1e-13 relative of R's dnorm and pnorm (the same at +-Inf and NaN).
// About half the cost of calling R's two functions.
#ifndef TEVRANE_KERNELS_FAST_NORMAL_H
#define TEVRANE_KERNELS_FAST_NORMAL_H

#include <cmath>
#include <cstddef>
#include <utility>

namespace kernels {

// phi(z) and Phi(z) of the standard normal.
struct normal_values {
  double density;
  double lower;
};

// phi(z), Phi(z) and 1 - Phi(z), each tail to its own relative precision
// (1 - Phi(z) computed as 1 minus Phi loses it for z > 0).
struct normal_tails {
  double density;
  double lower;
  double upper;
};

namespace detail {

// c[0] x^(N-1) + c[1] x^(N-2) + ... + c[N-1] by Horner's rule, written out
// at compile time: straight-line code that the processor can overlap with
// the neighbouring evaluations.
template <std::size_t N, std::size_t... I>
inline double horner(const double (&c)[N], double x, std::index_sequence<I...>) {
  double r = c[0];
  ((r = r * x + c[I + 1]), ...);
  return r;
}

template <std::size_t N>
inline double polynomial(const double (&c)[N], double x) {
  return horner(c, x, std::make_index_sequence<N - 1>{});
}

}  // namespace detail

struct fast_normal {
  static normal_values at(double z) {
    const normal_tails values = tails(z);
    return {values.density, values.lower};
  }

  static normal_tails tails(double z) {
    // Cody's coefficients, highest power first (1 where the leading
    // coefficient of a denominator is 1).
    static constexpr double central_num[5] = {0.065682337918207449113, 2.2352520354606839287, 161.02823106855587881,
                                              1067.6894854603709582, 18154.981253343561249};
    static constexpr double central_den[5] = {1.0, 47.20258190468824187, 976.09855173777669322,
                                              10260.932208618978205, 45507.789335026729956};
    static constexpr double middle_num[9] = {1.0765576773720192317e-8, 0.39894151208813466764,
                                             8.8831497943883759412,    93.506656132177855979,
                                             597.27027639480026226,    2494.5375852903726711,
                                             6848.1904505362823326,    11602.651437647350124,
                                             9842.7148383839780218};
    static constexpr double middle_den[9] = {1.0,                   22.266688044328115691, 235.38790178262499861,
                                             1519.377599407554805,  6485.558298266760755,  18615.571640885098091,
                                             34900.952721145977266, 38912.003286093271411, 19685.429676859990727};
    static constexpr double far_num[6] = {0.02307344176494017303, 0.21589853405795699,   0.1274011611602473639,
                                          0.022235277870649807,   0.001421619193227893466, 2.9112874951168792e-5};
    static constexpr double far_den[6] = {1.0,                   1.28426009614491121,    0.468238212480865118,
                                          0.0659881378689285515, 0.00378239633202758244, 7.29751555083966205e-5};
    constexpr double one_over_sqrt_2pi = 0.398942280401432677939946059934;

    const double y = std::fabs(z);
    const double e = std::exp(-0.5 * z * z);
    const double density = one_over_sqrt_2pi * e;

    // Central range |z| <= qnorm(3/4): Phi(z) = 1/2 + z R(z^2).
    if (y <= 0.67448975) {
      const double zsq = z * z;
      const double half_mass = z * detail::polynomial(central_num, zsq) / detail::polynomial(central_den, zsq);
      return {density, 0.5 + half_mass, 0.5 - half_mass};
    }
    // The tail beyond |z|: exp(-z^2 / 2) times a rational function of |z|
    // up to sqrt(32), of 1 / z^2 beyond.
    double tail;
    if (y <= 5.656854249492380195206754896838) {
      tail = e * detail::polynomial(middle_num, y) / detail::polynomial(middle_den, y);
    } else if (y < 37.5193) {
      const double rsq = 1.0 / (z * z);
      tail = e * (one_over_sqrt_2pi - rsq * detail::polynomial(far_num, rsq) / detail::polynomial(far_den, rsq)) / y;
    } else {
      // Beyond the range of doubles, as R's pnorm gives it; NaN stays NaN.
      tail = std::isnan(z) ? z : 0.0;
    }
    return z > 0 ? normal_tails{density, 1.0 - tail, tail} : normal_tails{density, tail, 1.0 - tail};
  }

  static double density(double z) { return at(z).density; }
  static double lower(double z) { return at(z).lower; }
  static double density(double x, double mean, double sd) { return density((x - mean) / sd) / sd; }
  static double upper(double x, double mean, double sd) { return lower(-(x - mean) / sd); }
};

}  // namespace kernels

#endif
