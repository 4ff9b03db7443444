// The density of node 1 winning its race at an observed time when st0 = 0,
// together with the derivatives of its log with respect to every
// accumulator's engine rows: one pass over the accumulators, each first
// passage with its derivatives.
#ifndef TEVRANE_LIKELIHOOD_RACE_GRADIENT_H
#define TEVRANE_LIKELIHOOD_RACE_GRADIENT_H

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernels/race_view.h"
#include "likelihood/first_passage_gradient.h"

namespace likelihood {

// The engine's rows, in the order of a cell's parameter matrix.
enum engine_row { row_A = 0, row_b = 1, row_mean_v = 2, row_sd_v = 3, row_st0 = 4, row_t0 = 5, n_engine_rows = 6 };

// g = f_1(rt - t0_1) prod_k (1 - F_k(rt - t0_k)), computed as
// race_density_at_u computes it at U = 0 (the same value to the bit). When g
// > 0, d_log[row * n_accumulators + k] receives d log g / d(row of
// accumulator k) (zeros when the responder's density is below 1e-290,
// where its reciprocal overflows); otherwise d_log is left as it is (the
// trial is floored).
// A distribution clamped to [0, 1] contributes no derivative. The st0 rows
// get the derivative from above at st0 = 0: the density with st0 is the
// mean of g over shifts st0 U, U uniform on [0, 1], so d/dst0_k at 0 is
// E[U] dg/d(t0_k) = dg/dt0_k / 2.
inline double node_1_density_gradient(const kernels::normal_accumulator* accumulators, std::size_t n_accumulators,
                                      const double* t0, double rt, double* d_log) {
  const first_passage_gradient responder = first_passage_with_gradient<wanted::density>(accumulators[0], rt - t0[0]);
  double g = responder.f;
  if (!(g > 0)) return 0.0;
  const std::size_t n = n_accumulators;
  // A density whose reciprocal would overflow: the value as computed,
  // derivatives 0 (such a time lies far below any floor).
  if (g < 1e-290) {
    std::fill(d_log, d_log + n_engine_rows * n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
      const double F = first_passage_with_gradient<wanted::distribution>(accumulators[k], rt - t0[k]).F;
      g *= 1.0 - (F < 0.0 ? 0.0 : (F > 1.0 ? 1.0 : F));
    }
    return std::isnan(g) ? 0.0 : g;
  }
  const double inverse_f = 1.0 / responder.f;
  d_log[row_A * n] = responder.df[d_A] * inverse_f;
  d_log[row_b * n] = responder.df[d_b] * inverse_f;
  d_log[row_mean_v * n] = responder.df[d_mean_v] * inverse_f;
  d_log[row_sd_v * n] = responder.df[d_sd_v] * inverse_f;
  d_log[row_t0 * n] = -responder.df[d_t] * inverse_f;
  for (std::size_t k = 1; k < n; ++k) {
    const first_passage_gradient other =
        first_passage_with_gradient<wanted::distribution>(accumulators[k], rt - t0[k]);
    const double F = other.F;
    const bool clamped = F < 0.0 || F > 1.0;
    g *= 1.0 - (F < 0.0 ? 0.0 : (F > 1.0 ? 1.0 : F));
    // d log(1 - F) = -dF / (1 - F).
    const double scale = clamped ? 0.0 : -1.0 / (1.0 - F);
    d_log[row_A * n + k] = other.dF[d_A] * scale;
    d_log[row_b * n + k] = other.dF[d_b] * scale;
    d_log[row_mean_v * n + k] = other.dF[d_mean_v] * scale;
    d_log[row_sd_v * n + k] = other.dF[d_sd_v] * scale;
    d_log[row_t0 * n + k] = -other.dF[d_t] * scale;
  }
  for (std::size_t k = 0; k < n; ++k) d_log[row_st0 * n + k] = 0.5 * d_log[row_t0 * n + k];
  return std::isnan(g) ? 0.0 : g;
}

}  // namespace likelihood

#endif
