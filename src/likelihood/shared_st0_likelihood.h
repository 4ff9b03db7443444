// The log-likelihood of node 1's trials in one cell when every accumulator
// shares one st0 > 0: the st0 integral of all the cell's trials through one
// running integral of the race density.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H

#include <cstddef>

#include "engine/race_view.h"
#include "likelihood/gauss_kronrod.h"

namespace likelihood {

// The race of node 1 on the engine's fast normal functions, its
// accumulators' reciprocals computed once per cell.
using node_1_race = lba::normal_race<lba::fast_normal>;

// True when the n_accumulators values of st0 are all the same and large
// enough for the difference of running integrals below to keep its
// precision (at least 1e-4).
bool shares_st0(const double* st0, std::size_t n_accumulators);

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
                          const double* rt, std::size_t n, double* density, gauss_kronrod& quadrature);

}  // namespace likelihood

#endif
