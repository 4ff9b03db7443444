// The shared-st0 likelihood of one cell (see shared_st0_likelihood.h) with
// the derivatives of each time's log density with respect to every
// accumulator's engine rows.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_GRADIENT_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_GRADIENT_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/gauss_kronrod.h"
#include "likelihood/shared_st0_likelihood.h"

namespace likelihood {

// A sum that keeps the rounding of every addition (Neumaier, 1974). The
// windows' weights share / W span many orders of magnitude (a time just
// after t0 has a tiny W) and each is added where its run of panels or
// pieces starts and taken away one past its end: a plain running sum would
// keep only the largest and lose the others' weights with it.
struct compensated_sum {
  double sum = 0.0, carry = 0.0;
  void add(double x) {
    const double t = sum + x;
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  void add(const compensated_sum& x) {
    add(x.sum);
    add(x.carry);
  }
  double value() const { return sum + carry; }
};

// The derivatives' scratch, kept by a thread from cell to cell.
struct shared_st0_gradient_workspace {
  // Per resolved panel, the weighted Chebyshev differences of the windows'
  // parts in it (twice: weighted by share / W and by share / W * rt).
  std::vector<double> moments;
  // Per panel and per piece, the weight of the windows that take it whole
  // (as differences, twice as the moments), and how many windows start
  // there less those that ended before it.
  std::vector<compensated_sum> panel_weights, piece_weights;
  std::vector<long> panel_counts, piece_counts;
  // The derivatives at a panel's points, their coefficients and series, a
  // panel's or piece's integrals, the weighted totals, and scratch.
  std::vector<double> values, coefficients, series, integral, total, b1, b2, scratch, d_log;
  // The times at which the race's finishing times step sharply (ascending),
  // the cuts of an unresolved panel or piece, the values (h, then the
  // derivatives) at a rule's 21 points and the piece's two ends, and the
  // integrals there.
  std::vector<double> steps, cuts, points, stepped;
};

// The derivatives of a shared-st0 cell's log densities, shared out by each
// time's weight. With density = W / st0 and W the integral over the window
// [rt - st0, rt] of the race density h at st0 = 0: a kernel row's derivative
// is the window's integral of dh / d(row) over W; accumulator k's st0 (U
// uniform on [0, 1], its non-decision time t0_k + st0_k U) gets
// int (rt - tau) / st0 dh/dt0_k dtau / W, which summed over the accumulators
// is h(rt - st0) / W - 1 / st0. The sum is linear in the windows' integrals:
// the times' weights are gathered onto the panels' Chebyshev terms, whole
// panels and pieces, and each panel's derivatives are expanded once, on the
// panel h was expanded on (in the unresolved panels, integrated over the
// same pieces as h: by halving until the 4- and 3-point rules agree on h,
// or, in a race whose finishing times step sharply, cut at the steps and
// halved until every derivative converges).
//
// @param race, n_accumulators, t0, st0, rt, n as shared_st0_densities took
//   them.
// @param density the densities shared_st0_densities wrote.
// @param share each time's weight in the sum (its weight, times the race's
//   share of its mixed contribution); a time with share 0 adds nothing.
// @param gradient adds there, for v < n_engine_rows * n_accumulators (laid
//   out as race_gradient.h lays them out), the sum over the times of
//   share[i] * d log(density_i) / d(row v).
// @param w the panels and pieces shared_st0_densities left.
// @param g the derivatives' scratch.
void add_shared_st0_gradient(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                             const double* rt, std::size_t n, const double* density, const double* share,
                             double* gradient, const shared_st0_workspace& w, shared_st0_gradient_workspace& g);

}  // namespace likelihood

#endif
