// Chebyshev interpolation of smooth functions on one interval (a "panel"):
// the series from the values at the Chebyshev-Lobatto points, its
// antiderivative, and its value anywhere in the panel by Clenshaw's
// recurrence. Several functions sampled at the same points can be expanded
// together, their coefficients interleaved so that the inner loops run over
// the functions.
//
// The formulas are the classical ones (Trefethen, Approximation Theory and
// Approximation Practice, 2013, chapters 3 and 19; Clenshaw, 1955): for
// values f_j at x_j = cos(pi j / N), j = 0..N, the interpolant is
// sum_k c_k T_k(x) with c_k = (2 / N) sum_j'' f_j cos(pi j k / N) (first and
// last terms of the sum halved, and c_0, c_N halved too), and the integral
// of sum_k c_k T_k has coefficients C_k = (c_{k-1} - c_{k+1}) / (2k), k >= 1,
// with 2 c_0 in place of c_0 in C_1.
#ifndef TEVRANE_KERNELS_CHEBYSHEV_PANEL_H
#define TEVRANE_KERNELS_CHEBYSHEV_PANEL_H

#include <cmath>
#include <cstddef>

namespace kernels {

// The degree-N rule: its points on [-1, 1] (descending, x_0 = 1, x_N = -1)
// and the cosine table of its transform, built once.
template <int N>
struct chebyshev_panel_rule {
  static constexpr int n_points = N + 1;
  // Terms of the antiderivative's series: one more than the interpolant's.
  static constexpr int n_terms = N + 2;
  double point[N + 1];
  // weighted_cosine[k][j] = (2 / N) cos(pi j k / N), with the halvings of
  // the first and last point and of the first and last coefficient folded in.
  double weighted_cosine[N + 1][N + 1];

  chebyshev_panel_rule() {
    const double pi = 3.14159265358979323846;
    for (int j = 0; j <= N; ++j) point[j] = std::cos(pi * j / N);
    // Symmetric points exactly symmetric, the middle one exactly 0.
    for (int j = 0; j <= N / 2; ++j) point[N - j] = -point[j];
    if (N % 2 == 0) point[N / 2] = 0.0;
    for (int k = 0; k <= N; ++k)
      for (int j = 0; j <= N; ++j) {
        // cos(pi j k / N) reduced to a small angle for accuracy.
        const int m = (j * k) % (2 * N);
        double w = (2.0 / N) * std::cos(pi * m / N);
        if (j == 0 || j == N) w *= 0.5;
        if (k == 0 || k == N) w *= 0.5;
        weighted_cosine[k][j] = w;
      }
  }

  // The panel's points: the times middle + half * x_j.
  void times(double a, double c, double* t) const {
    const double middle = 0.5 * (a + c), half = 0.5 * (c - a);
    for (int j = 0; j <= N; ++j) t[j] = middle + half * point[j];
    t[0] = c;
    t[N] = a;
  }

  // The coefficients of m functions whose values at the points are in
  // values[j * m + v]: c[k * m + v].
  void coefficients(const double* values, std::size_t m, double* c) const {
    for (int k = 0; k <= N; ++k) {
      double* ck = c + k * m;
      for (std::size_t v = 0; v < m; ++v) ck[v] = 0.0;
      for (int j = 0; j <= N; ++j) {
        const double w = weighted_cosine[k][j];
        const double* fj = values + j * m;
#pragma omp simd
        for (std::size_t v = 0; v < m; ++v) ck[v] += w * fj[v];
      }
    }
  }

  // The antiderivatives (in the panel's time, which is half * x from the
  // middle) of the m series c, anchored at 0 at the panel's start (x = -1):
  // n_terms coefficients C[k * m + v].
  void antiderivative(const double* c, std::size_t m, double half, double* C) const {
    for (int k = 1; k < n_terms; ++k) {
      const double scale = half / (2.0 * k);
      double* Ck = C + k * m;
      const double* below = c + (k - 1) * m;
      const double* above = k + 1 <= N ? c + (k + 1) * m : nullptr;
      for (std::size_t v = 0; v < m; ++v) {
        // The series' top coefficients beyond N are 0; T_0 integrates to
        // T_1 whole (the formula's c_0 is twice the constant term).
        const double c_below = k - 1 <= N ? (k == 1 ? 2.0 : 1.0) * below[v] : 0.0;
        Ck[v] = scale * (c_below - (above ? above[v] : 0.0));
      }
    }
    // C_0 so that the antiderivative is 0 at x = -1, where T_k = (-1)^k.
    for (std::size_t v = 0; v < m; ++v) {
      double at_start = 0.0;
      for (int k = n_terms - 1; k >= 1; --k) at_start += (k % 2 ? -1.0 : 1.0) * C[k * m + v];
      C[v] = -at_start;
    }
  }

  // The largest of the last `tail` coefficients' size over the sum of all
  // their sizes: how far the series has converged (one function).
  static double tail_share(const double* c, int tail) {
    double sum = 0.0, last = 0.0;
    for (int k = 0; k <= N; ++k) sum += std::fabs(c[k]);
    for (int k = N + 1 - tail; k <= N; ++k) last = std::fmax(last, std::fabs(c[k]));
    return sum > 0.0 ? last / sum : 0.0;
  }
};

// Clenshaw's recurrence: sum_{k < n} C_k T_k(x), x in [-1, 1].
inline double chebyshev_value(const double* C, int n, double x) {
  double b1 = 0.0, b2 = 0.0;
  const double two_x = 2.0 * x;
  for (int k = n - 1; k >= 1; --k) {
    const double b = two_x * b1 - b2 + C[k];
    b2 = b1;
    b1 = b;
  }
  return x * b1 - b2 + C[0];
}

// The same for m interleaved series C[k * m + v], into value[v]; b1 and b2
// are the caller's scratch of m values each.
inline void chebyshev_values(const double* C, int n, std::size_t m, double x, double* value, double* b1,
                             double* b2) {
  const double two_x = 2.0 * x;
  for (std::size_t v = 0; v < m; ++v) b1[v] = b2[v] = 0.0;
  for (int k = n - 1; k >= 1; --k) {
    const double* Ck = C + k * m;
#pragma omp simd
    for (std::size_t v = 0; v < m; ++v) {
      const double b = two_x * b1[v] - b2[v] + Ck[v];
      b2[v] = b1[v];
      b1[v] = b;
    }
  }
#pragma omp simd
  for (std::size_t v = 0; v < m; ++v) value[v] = x * b1[v] - b2[v] + C[v];
}

// The largest number of terms a caller's array for chebyshev_differences
// needs room for.
constexpr int chebyshev_most_terms = 64;

// T_k(x_to) - T_k(x_from) for k < n, into d: the weights that turn a
// series' coefficients into the difference of its values at two points, its
// constant term cancelling exactly.
inline void chebyshev_differences(int n, double x_from, double x_to, double* d) {
  double from_0 = 1.0, from_1 = x_from, to_0 = 1.0, to_1 = x_to;
  d[0] = 0.0;
  if (n > 1) d[1] = x_to - x_from;
  for (int k = 2; k < n; ++k) {
    const double from_2 = 2.0 * x_from * from_1 - from_0, to_2 = 2.0 * x_to * to_1 - to_0;
    d[k] = to_2 - from_2;
    from_0 = from_1;
    from_1 = from_2;
    to_0 = to_1;
    to_1 = to_2;
  }
}

// The difference between the values at x_to and x_from of one series C of
// n terms (n <= chebyshev_most_terms), its constant term cancelling exactly.
inline double chebyshev_difference(const double* C, int n, double x_from, double x_to) {
  if (n < 2) return 0.0;
  double d[chebyshev_most_terms];
  chebyshev_differences(n, x_from, x_to, d);
  double sum = C[1] * d[1];
  for (int k = 2; k < n; ++k) sum += C[k] * d[k];
  return sum;
}

// The panel coordinate x in [-1, 1] of a time t in [a, c].
inline double panel_coordinate(double a, double c, double t) {
  const double x = (2.0 * t - (a + c)) / (c - a);
  return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

}  // namespace kernels

#endif
