// The log-likelihood of node 1's trials in one cell when every accumulator
// shares one st0 > 0: the st0 integral of all the cell's trials from one
// set of Chebyshev panels of the race density.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H

#include <cstddef>
#include <vector>

#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"
#include "kernels/race_view.h"
#include "likelihood/shared_st0_panels.h"

namespace likelihood {

// The race of node 1 on the engine's fast normal functions, its
// accumulators' reciprocals computed once per cell.
using node_1_race = kernels::normal_race<kernels::fast_normal>;

// The smallest st0 for which a window's integral as a difference of a
// panel's antiderivative keeps its precision: below it a window is too
// small a part of its panels (see st0_panel_widths).
constexpr double smallest_shared_st0 = 1e-4;

// True when the n_accumulators values of st0 are all the same (0 included):
// then one shift st0 * U moves the whole race.
bool same_st0(const double* st0, std::size_t n_accumulators);

// True when the race takes the shared-st0 likelihood: one st0 (same_st0)
// of at least smallest_shared_st0.
bool shares_st0(const double* st0, std::size_t n_accumulators);

// h(tau): the race density of node 1 at an observed time tau when st0 = 0
// (accumulator k at decision time tau - t0_k), as race_density_at_u
// computes it at U = 0.
struct clock_density {
  kernels::race_density_at_u<node_1_race> at;
  double operator()(double tau) {
    at.rt = tau;
    return at(0.0);
  }
};

// Inside the unresolved panels, the integral of h between successive
// window ends, piece by piece: a window end at piece index k (the number of
// pieces before it) has before[k] of its panel's integral below it and
// after[k] above it.
struct st0_steep_pieces {
  std::vector<double> from, to, value, before, after;
  // Per piece, the index of its panel's first piece and one past its last.
  std::vector<std::size_t> panel_first, panel_end;
  // Per time, the piece index of its lower and upper end, or `none` where
  // the end is not inside an unresolved panel; a lower end `negligible`
  // where the whole panel's integral is below the rounding of the window's
  // integral beyond it (the steep rise just after t0_0, seen from a window
  // reaching well past it): its part counts 0.
  std::vector<std::size_t> lower, upper;
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  static constexpr std::size_t negligible = static_cast<std::size_t>(-2);
};

// The scratch of the shared-st0 likelihood, kept by a thread from block to
// block: the panels, the pieces, the accumulators' st0 = 0 and the sorted
// bends.
struct shared_st0_workspace {
  st0_panel_set panels;
  st0_steep_pieces steep;
  std::vector<double> no_st0, bends;
};

// A window whose part inside one unresolved panel is below this share of
// the panel's integral below its upper end is summed from its pieces rather
// than taken as a difference, which would lose its digits.
constexpr double cancelling_share = 1e-6;

// An unresolved panel's part of a window is negligible when the panel's
// whole integral is below this share of the window's integral beyond it.
constexpr double negligible_share = 1e-17;

// With non-decision times t0_k + st0 * U and one st0 for all accumulators,
// the density of node 1 (accumulator 0) winning at rt is the integral of h
// over the window [rt - st0, rt], over st0 (h is 0 before t0_0). h is
// expanded once in Chebyshev panels over the block's windows, cut at every
// t0_k; each window's integral is the sum of its parts in the panels, a
// difference of a panel's antiderivative, or, in a panel where h is too
// steep to expand (just after t0_0), a sum of the pieces between successive
// window ends, each by the 4-point Gauss-Legendre rule where the 3-point
// rule agrees with it to 1e-11 and otherwise by `quadrature`. Allocates
// nothing once the workspace has grown.
//
// @param race node 1's race (accumulator 0 the responder).
// @param n_accumulators its accumulators.
// @param t0 each accumulator's lower end of its non-decision time.
// @param st0 the one st0 of all accumulators (shares_st0).
// @param rt n ascending times; an infinite one gets density 0.
// @param n the number of times.
// @param density room for the n densities.
// @param quadrature the integral of a steep piece too wide or too bent for
//   the Gauss-Legendre rules.
// @param w the panels and pieces, left there for add_shared_st0_gradient.
void shared_st0_densities(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                          const double* rt, std::size_t n, double* density, kernels::gauss_kronrod& quadrature,
                          shared_st0_workspace& w);

// The window of time rt: [max(rt - st0, start), rt]; false (density 0)
// for an infinite time or one not beyond start.
inline bool st0_window(double rt, double st0, double start, double& lo) {
  if (!std::isfinite(rt) || !(rt > start)) return false;
  lo = rt - st0 > start ? rt - st0 : start;
  return true;
}

}  // namespace likelihood

#endif
