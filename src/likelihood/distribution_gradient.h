// The derivatives of the probability that node 1 wins its race by a time
// (the distribution the censoring and truncation terms need) with respect
// to every accumulator's engine rows.
#ifndef TEVRANE_LIKELIHOOD_DISTRIBUTION_GRADIENT_H
#define TEVRANE_LIKELIHOOD_DISTRIBUTION_GRADIENT_H

#include <cstddef>
#include <vector>

#include "kernels/race_view.h"
#include "kernels/vector_gauss_kronrod.h"

namespace likelihood {

// The scratch of distribution_gradient for races of up to n_accumulators.
struct distribution_gradient_workspace {
  kernels::vector_gauss_kronrod quadrature;
  std::vector<double> d_log, region, window, bends, cuts;

  explicit distribution_gradient_workspace(std::size_t n_accumulators);
};

// The derivatives of P(x) at each of a run of times, P(x) the probability
// that node 1 (accumulator 0) wins by time x, when every accumulator's
// non-decision time is t0_k + st0 * U with one st0 and U uniform on [0, 1].
//
// @param accumulators the race's accumulators, node 1 first.
// @param n_accumulators their number.
// @param t0 each accumulator's lower end of its non-decision time.
// @param st0 the one st0 of all accumulators (0: no variability).
// @param x n_x ascending times; the last may be Inf.
// @param n_x the number of times.
// @param dP room for n_x * n_values derivatives (n_values = n_engine_rows *
//   n_accumulators), those of P(x[i]) at dP + i * n_values, laid out as
//   race_gradient.h lays them out.
// @param w the scratch, for races of up to n_accumulators.
//
// With P0 and g the distribution and density at st0 = 0 and a = x - st0,
//   P(x) = P0(a) + (1 / st0) int_a^x (x - u) g(u) du,
// linear in g, so a kernel row's derivative (and t0_k's for k > 0, whose
// race starts at t0_0 whatever t0_k is) is the same expression in dg / d(row).
// Moving every t0 together moves the race, so the t0 derivatives sum to
// minus node 1's density at x; that gives t0_0's. The st0 of accumulator k
// shifts it by st0 U: its derivative is E[U D_k(x - st0 U)], D_k = dP0 /
// dt0_k, which by parts is D_k(a) / 2 + int_a^x (x - u)^2 dg/dt0_k du /
// (2 st0^2); at st0 = 0 the derivative from above, D_k(x) / 2. The
// integrals are taken together over the same pieces, cut at the race's
// kinks (kernels::race_kinks),
// with infinite ranges mapped onto [0, 1) as the distribution's own
// integrals are; P0's integral runs once over all the times.
void distribution_gradients(const kernels::normal_accumulator* accumulators, std::size_t n_accumulators,
                            const double* t0, double st0, const double* x, std::size_t n_x, double* dP,
                            distribution_gradient_workspace& w);

}  // namespace likelihood

#endif
