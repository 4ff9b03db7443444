// The log-likelihood of node 1's trials when every accumulator shares one
// st0 > 0: the st0 integral of all trials of a cell through one running
// integral of the race density.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_LIKELIHOOD_H

#include <cstddef>

#include "engine/lba_class.h"
#include "likelihood/gauss_kronrod.h"

namespace likelihood {

// With non-decision times t0_k + st0 * U and one st0 for all accumulators,
// the density of node 1 winning at rt is (H(rt) - H(rt - st0)) / st0, where
// H is the running integral of h(tau), the race density of node 1 with
// accumulator k at decision time tau - t0_k. H is accumulated once over the
// sorted times rt_i and rt_i - st0 of all n trials, cut at every t0_k, each
// short piece by 4-point Gauss-Legendre and each long one by `quadrature`.
// Returns the sum over the trials of log(max(density, min_density)). The
// engine must hold its parameters with t0_sampled = t0. Allocates three
// blocks of n values per call, none per trial.
double node_1_log_likelihood_shared_st0(const lba::lba_class& engine, const double* rt, std::size_t n,
                                        double min_density, gauss_kronrod& quadrature);

// True when every accumulator of the engine has the same st0 and it is large
// enough for the difference of running integrals to keep its precision.
bool shares_st0(const lba::lba_class& engine);

}  // namespace likelihood

#endif
