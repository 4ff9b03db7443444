#include "likelihood/distribution_gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/race_kinks.h"
#include "likelihood/race_gradient.h"
#include "standard/trial_distribution.h"

namespace likelihood {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Tolerances of the derivatives' integrals: tighter than the distribution's
// own (1e-11), so that they match differences of it.
constexpr double relative_tolerance = 1e-11, absolute_tolerance = 1e-14;

// The integrand at time u: [0] g(u), [1] omega(u) g(u), and at 2 + m the
// derivative of g with respect to engine row m times omega(u), with omega
// 1 over P0's range and x - u over the window; in the window the st0 rows
// hold (x - u)^2 dg/dt0_k, elsewhere 0.
struct gradient_integrand {
  const kernels::normal_accumulator* accumulators;
  std::size_t n;
  const double* t0;
  double* d_log;
  bool window;
  double x;

  void operator()(double u, double* out) const {
    const std::size_t n_values = n_engine_rows * n;
    const double g = node_1_density_gradient(accumulators, n, t0, u, d_log);
    if (!(g > 0)) {
      std::fill(out, out + 2 + n_values, 0.0);
      return;
    }
    const double omega = window ? x - u : 1.0;
    out[0] = g;
    out[1] = window ? omega * g : 0.0;
    for (std::size_t m = 0; m < n_values; ++m) out[2 + m] = omega * g * d_log[m];
    for (std::size_t k = 0; k < n; ++k)
      out[2 + row_st0 * n + k] = window ? omega * omega * g * d_log[row_t0 * n + k] : 0.0;
  }
};

// Adds the integral of f over [lower, upper] (upper may be Inf) to sum,
// with t = lower + y / (1 - y) as the distribution's integrals map time,
// cut at the kinks.
template <class F>
void integrate_over_time(F& f, double lower, double upper, const double* kinks, std::size_t n_kinks,
                         distribution_gradient_workspace& w, double* sum) {
  if (!(upper > lower)) return;
  const std::size_t n_values = w.quadrature.n_values();
  auto mapped = [&](double y, double* out) {
    const double rest = 1.0 - y;
    f(lower + y / rest, out);
    const double jacobian = 1.0 / (rest * rest);
    for (std::size_t m = 0; m < n_values; ++m) out[m] *= jacobian;
  };
  const std::size_t n_cuts = standard::detail::time_cuts(lower, upper, kinks, n_kinks, w.cuts.data());
  w.quadrature.integrate(mapped, w.cuts.data(), n_cuts, sum);
}

}  // namespace

distribution_gradient_workspace::distribution_gradient_workspace(std::size_t n_accumulators)
    : quadrature(2 + n_engine_rows * n_accumulators, relative_tolerance, absolute_tolerance,
                 std::max<std::size_t>(256, 7 * n_accumulators + 18)),
      d_log(n_engine_rows * n_accumulators), region(2 + n_engine_rows * n_accumulators),
      window(2 + n_engine_rows * n_accumulators), bends(kernels::most_kinks_per_accumulator * n_accumulators), cuts(bends.size() + 2) {}

void distribution_gradients(const kernels::normal_accumulator* accumulators, std::size_t n, const double* t0,
                            double st0, const double* x, std::size_t n_x, double* dP,
                            distribution_gradient_workspace& w) {
  const std::size_t n_values = n_engine_rows * n;
  const double start = t0[0];
  std::vector<double>& bends = w.bends;
  const std::size_t n_bends =
      kernels::race_kinks(kernels::normal_race<kernels::fast_normal>{accumulators}, n, t0, bends.data());
  // The running integral over P0's range [t0_0, a], a = x - st0 rising
  // with x, and each time's window [a, x].
  std::vector<double>& sum = w.region;
  std::vector<double>& window_sum = w.window;
  std::fill(sum.begin(), sum.end(), 0.0);
  double reached = start;
  for (std::size_t i = 0; i < n_x; ++i) {
    const double time = x[i];
    double* out = dP + i * n_values;
    const bool has_window = st0 > 0.0 && time != infinity;
    const double a = has_window ? time - st0 : time;
    gradient_integrand below{accumulators, n, t0, w.d_log.data(), false, time};
    if (a > reached) {
      integrate_over_time(below, reached, a, bends.data(), n_bends, w, sum.data());
      reached = a;
    }
    std::fill(window_sum.begin(), window_sum.end(), 0.0);
    if (has_window && time > start) {
      gradient_integrand inside{accumulators, n, t0, w.d_log.data(), true, time};
      integrate_over_time(inside, std::max(a, start), time, bends.data(), n_bends, w, window_sum.data());
    }

    // Kernel rows and t0_k for k > 0.
    for (std::size_t m = 0; m < n_values; ++m) out[m] = sum[2 + m] + (has_window ? window_sum[2 + m] / st0 : 0.0);
    // Node 1's density at x: the window's mean of g, or g itself.
    double density = 0.0;
    if (has_window) {
      density = window_sum[0] / st0;
    } else if (time != infinity) {
      density = node_1_density_gradient(accumulators, n, t0, time, w.d_log.data());
    }
    double others = 0.0;
    for (std::size_t k = 1; k < n; ++k) others += out[row_t0 * n + k];
    out[row_t0 * n] = -density - others;
    if (!has_window) {
      for (std::size_t k = 0; k < n; ++k) out[row_st0 * n + k] = 0.5 * out[row_t0 * n + k];
      continue;
    }
    const double st0_squared = st0 * st0;
    double others_st0 = 0.0;
    for (std::size_t k = 1; k < n; ++k) {
      out[row_st0 * n + k] = 0.5 * sum[2 + row_t0 * n + k] + window_sum[2 + row_st0 * n + k] / (2.0 * st0_squared);
      others_st0 += out[row_st0 * n + k];
    }
    // Summed over k, the st0 derivatives are -E[U g(x - st0 U)].
    out[row_st0 * n] = -window_sum[1] / st0_squared - others_st0;
  }
}

}  // namespace likelihood
