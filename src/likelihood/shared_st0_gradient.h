// The shared-st0 likelihood of one cell (see shared_st0_likelihood.h) with
// the derivatives of each time's log density with respect to every
// accumulator's engine rows.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_GRADIENT_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_GRADIENT_H

#include <cstddef>
#include <vector>

#include "kernels/gauss_kronrod.h"
#include "likelihood/shared_st0_likelihood.h"

namespace likelihood {

// The derivatives' panels and scratch, kept by a thread from block to block.
struct shared_st0_gradient_workspace {
  // Per panel: the derivatives' antiderivative coefficients (resolved
  // panels; n_terms * n_values, the functions innermost) and integrals.
  std::vector<double> series, integrals, running;
  // The derivatives' integrals over the pieces of the unresolved panels
  // (st0_steep_pieces), and their running sums both ways.
  std::vector<double> pieces, before, after;
  // The derivatives at a panel's points, their coefficients, a window's
  // integrals, and scratch.
  std::vector<double> values, coefficients, window, b1, b2, scratch, d_log;
};

// The densities of shared_st0_densities (the same numbers, from the same
// panels), and for each time i with a density > 0 the derivatives of its
// log in d_log[i * n_values ...], n_values = n_engine_rows * n_accumulators,
// laid out as race_gradient.h lays them out. With density = W / st0 and W
// the integral over the window [rt - st0, rt] of the race density h at
// st0 = 0: a kernel row's derivative is the window's integral of dh / d(row)
// over W; accumulator k's st0 (U uniform on [0, 1], its non-decision time
// t0_k + st0_k U) gets int (rt - tau) / st0 dh/dt0_k dtau / W, which summed
// over the accumulators is h(rt - st0) / W - 1 / st0. The derivatives are
// expanded on h's resolved panels; in the unresolved ones they are
// integrated over the same pieces as h, each by halving until the 4- and
// 3-point rules agree on h. Times
// whose density is 0 get zeros.
void shared_st0_densities_with_gradient(const node_1_race& race, std::size_t n_accumulators, const double* t0,
                                        double st0, const double* rt, std::size_t n, double* density,
                                        double* d_log, kernels::gauss_kronrod& quadrature,
                                        shared_st0_workspace& w, shared_st0_gradient_workspace& g);

}  // namespace likelihood

#endif
