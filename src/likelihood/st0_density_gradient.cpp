#include "likelihood/st0_density_gradient.h"

#include <algorithm>

#include "kernels/density_over_t0.h"
#include "likelihood/race_gradient.h"

namespace likelihood {

st0_density_gradient_workspace::st0_density_gradient_workspace(std::size_t n_accumulators)
    : quadrature(1 + n_engine_rows * n_accumulators, 1e-10, 0.0, std::max<std::size_t>(64, 7 * n_accumulators + 16),
                 true),
      d_log(n_engine_rows * n_accumulators), shifted_t0(n_accumulators), sum(1 + n_engine_rows * n_accumulators),
      cuts(kernels::most_st0_integral_cuts(n_accumulators)) {}

void st0_density_gradient(const kernels::normal_accumulator* accumulators, std::size_t n, const double* t0,
                          const double* st0, double rt, double* d_log, st0_density_gradient_workspace& w) {
  const std::size_t n_values = n_engine_rows * n;
  std::fill(d_log, d_log + n_values, 0.0);
  double* cuts = w.cuts.data();
  const kernels::normal_race<kernels::fast_normal> race{accumulators};
  const std::size_t n_cuts = kernels::st0_integral_cuts(race, n, 0, t0, st0, rt, cuts);
  if (n_cuts == 0) return;

  // At U: [0] g, [1 + m] dg / d(row m), the st0 rows U dg / dt0_k.
  auto integrand = [&](double U, double* out) {
    for (std::size_t k = 0; k < n; ++k) w.shifted_t0[k] = t0[k] + st0[k] * U;
    const double g = node_1_density_gradient(accumulators, n, w.shifted_t0.data(), rt, w.d_log.data());
    if (!(g > 0)) {
      std::fill(out, out + 1 + n_values, 0.0);
      return;
    }
    out[0] = g;
    for (std::size_t m = 0; m < n_values; ++m) out[1 + m] = g * w.d_log[m];
    for (std::size_t k = 0; k < n; ++k) out[1 + row_st0 * n + k] = U * g * w.d_log[row_t0 * n + k];
  };
  std::fill(w.sum.begin(), w.sum.end(), 0.0);
  w.quadrature.integrate(integrand, cuts, n_cuts, w.sum.data());
  if (!(w.sum[0] > 0)) return;
  for (std::size_t m = 0; m < n_values; ++m) d_log[m] = w.sum[1 + m] / w.sum[0];
}

}  // namespace likelihood
