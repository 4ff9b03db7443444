#include "likelihood/shared_st0_gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/gauss_legendre_3.h"
#include "kernels/gauss_legendre_4.h"
#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"
#include "likelihood/race_gradient.h"

namespace likelihood {

namespace {

// h(tau) and its derivatives dh / d(row) at one time; the st0 rows hold
// tau * dh / dt0_k, whose integral the st0 derivatives need.
struct derivative_integrand {
  const kernels::normal_accumulator* accumulators;
  std::size_t n_accumulators;
  const double* t0;
  std::vector<double> d_log;
  // h alone, for the rules' check: the race at U = 0 (st0 zeros).
  kernels::race_density_at_u<node_1_race> h;

  double add(double tau, double weight, double* sum) {
    const double h = node_1_density_gradient(accumulators, n_accumulators, t0, tau, d_log.data());
    if (!(h > 0)) return 0.0;
    const std::size_t n = n_accumulators;
    for (std::size_t m = 0; m < n_engine_rows * n; ++m) {
      const bool st0_row = m >= row_st0 * n && m < (row_st0 + 1) * n;
      const double dh = h * (st0_row ? tau * d_log[m + n] : d_log[m]);
      sum[m] += weight * dh;
    }
    return h;
  }

  // The 4-point rule over [a, b], adding the derivatives to sum; returns
  // the rule's value of h.
  double gauss_4(double a, double b, double* sum) {
    const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
    double value = 0.0;
    for (int j = 0; j < 2; ++j) {
      const double w = half * kernels::gauss_legendre_4::weight[j];
      value += w * add(middle - half * kernels::gauss_legendre_4::node[j], w, sum);
      value += w * add(middle + half * kernels::gauss_legendre_4::node[j], w, sum);
    }
    return value;
  }

  double h_at(double tau) {
    h.rt = tau;
    return h(0.0);
  }

  // Halving [a, b] until the 4- and 3-point rules agree on h to 1e-9
  // relative (or 1e-16 absolute; at most 10 halvings deep), the
  // derivatives added by the 4-point rule on every piece kept.
  void adaptive(double a, double b, double* sum, std::vector<double>& scratch, int depth) {
    const double middle = 0.5 * (a + b);
    std::fill(scratch.begin(), scratch.end(), 0.0);
    const double fine = gauss_4(a, b, scratch.data());
    const double coarse = kernels::gauss_legendre_3([this](double t) { return h_at(t); }, a, b);
    if (depth >= 10 || std::fabs(fine - coarse) <= 1e-9 * std::fabs(fine) + 1e-16) {
      for (std::size_t m = 0; m < scratch.size(); ++m) sum[m] += scratch[m];
      return;
    }
    adaptive(a, middle, sum, scratch, depth + 1);
    adaptive(middle, b, sum, scratch, depth + 1);
  }
};

}  // namespace

void shared_st0_densities_with_gradient(const node_1_race& race, std::size_t n_accumulators, const double* t0,
                                        double st0, const double* rt, std::size_t n, double* density,
                                        double* d_log, kernels::gauss_kronrod& quadrature) {
  // The values, as the likelihood computes them without derivatives.
  shared_st0_densities(race, n_accumulators, t0, st0, rt, n, density, quadrature);

  const std::size_t n_values = n_engine_rows * n_accumulators;
  const std::vector<double> no_st0(n_accumulators, 0.0);
  derivative_integrand dh{race.accumulators, n_accumulators, t0, std::vector<double>(n_values, 0.0),
                          {race, n_accumulators, 0, t0, no_st0.data(), 0.0}};
  std::vector<double> scratch(n_values);
  std::vector<double> bends(t0, t0 + n_accumulators);
  std::sort(bends.begin(), bends.end());
  const double start = t0[0];

  // Running integrals of the derivatives at every end, walked as the
  // values are: lower ends rt_i - st0, upper ends rt_i and the bends.
  std::vector<double> running(n_values, 0.0);
  std::vector<double> at_lower(n * n_values), at_upper(n * n_values);
  double at = -INFINITY;
  auto advance = [&](double to) {
    double from;
    if (!next_piece(at, to, start, from)) return;
    dh.adaptive(from, to, running.data(), scratch, 0);
  };
  walk_window_ends(
      rt, n, st0, bends, advance,
      [&](std::size_t i) { std::copy(running.begin(), running.end(), at_lower.begin() + i * n_values); },
      [&](std::size_t j) { std::copy(running.begin(), running.end(), at_upper.begin() + j * n_values); });

  const std::size_t n_rows_k = n_accumulators;
  for (std::size_t m = 0; m < n; ++m) {
    double* out = d_log + m * n_values;
    const double W = density[m] * st0;
    if (!(W > 0) || !std::isfinite(rt[m])) {
      std::fill(out, out + n_values, 0.0);
      continue;
    }
    for (std::size_t v = 0; v < n_values; ++v) out[v] = (at_upper[m * n_values + v] - at_lower[m * n_values + v]) / W;
    // st0 rows: (rt int dh/dt0_k - int tau dh/dt0_k) / st0, over W.
    for (std::size_t a = 0; a < n_rows_k; ++a)
      out[row_st0 * n_rows_k + a] = (rt[m] * out[row_t0 * n_rows_k + a] - out[row_st0 * n_rows_k + a]) / st0;
  }
}

}  // namespace likelihood
