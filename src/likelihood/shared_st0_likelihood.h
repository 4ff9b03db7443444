// The log-likelihood of node 1's trials in one cell when every accumulator
// shares one st0 > 0: the st0 integral of all the cell's trials through one
// running integral of the race density.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/gauss_kronrod.h"
#include "kernels/race_view.h"

namespace likelihood {

// The race of node 1 on the engine's fast normal functions, its
// accumulators' reciprocals computed once per cell.
using node_1_race = kernels::normal_race<kernels::fast_normal>;

// True when the n_accumulators values of st0 are all the same and large
// enough for the difference of running integrals below to keep its
// precision (at least 1e-4).
bool shares_st0(const double* st0, std::size_t n_accumulators);

// Moves the running integral's position `at` on to `to`, setting `from`
// to the start of the piece [from, to] that this adds (the integral starts
// at `start`); false when it adds none: an end not beyond `at`, an
// infinite time (whose density is 0) or an end before `start`.
inline bool next_piece(double& at, double to, double start, double& from) {
  if (!(to > at) || !std::isfinite(to)) return false;
  from = std::max(at, start);
  at = to;
  return to > from;
}

// The walk of the running integral: the ascending lower window ends rt_i -
// st0, upper ends rt_i and the bends (ascending) in one pass. advance(x)
// moves the integral on to x (bends and ends alike); then lower_end(i) or
// upper_end(j) records the end just reached. An infinite time ties with
// the end of the other sequence: the index decides which one is left.
template <class Advance, class Lower, class Upper>
void walk_window_ends(const double* rt, std::size_t n, double st0, const std::vector<double>& bends,
                      Advance& advance, Lower lower_end, Upper upper_end) {
  std::size_t i = 0, j = 0, k = 0;
  while (i < n || j < n) {
    const double lower_next = i < n ? rt[i] - st0 : INFINITY;
    const double upper_next = j < n ? rt[j] : INFINITY;
    const double next = std::min(lower_next, upper_next);
    while (k < bends.size() && bends[k] < next) advance(bends[k++]);
    advance(next);
    if (i < n && (j == n || lower_next <= upper_next)) {
      lower_end(i++);
    } else {
      // No interrupt check here: this runs on the likelihood's threads, and
      // the caller lets the user interrupt between blocks.
      upper_end(j++);
    }
  }
}

// With non-decision times t0_k + st0 * U and one st0 for all accumulators,
// the density of node 1 (accumulator 0) winning at rt is
// (H(rt) - H(rt - st0)) / st0, where H is the running integral of h(tau),
// the race density of node 1 with accumulator k at decision time tau - t0_k.
// H is accumulated once over the ascending times rt[0..n) and rt[i] - st0,
// cut at every t0_k: each short piece by the 4-point Gauss-Legendre rule
// where the 3-point rule agrees with it to 1e-11, every other piece by
// `quadrature`. A window that is a tiny share of H is summed from its
// pieces. Writes the n densities to `density`. Allocates a few blocks of n
// values per call, none per time.
void shared_st0_densities(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                          const double* rt, std::size_t n, double* density, kernels::gauss_kronrod& quadrature);

}  // namespace likelihood

#endif
