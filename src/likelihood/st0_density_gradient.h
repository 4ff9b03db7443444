// The derivatives of node 1's density at an observed time when the
// non-decision times t0_k + st0_k U differ in st0 between accumulators (or
// share an st0 too small for the panels of shared_st0_likelihood.h): the integral over U of
// the race density's derivatives, trial by trial.
#ifndef TEVRANE_LIKELIHOOD_ST0_DENSITY_GRADIENT_H
#define TEVRANE_LIKELIHOOD_ST0_DENSITY_GRADIENT_H

#include <cstddef>
#include <vector>

#include "kernels/race_view.h"
#include "kernels/vector_gauss_kronrod.h"

namespace likelihood {

// The scratch of st0_density_gradient for races of up to n_accumulators.
struct st0_density_gradient_workspace {
  kernels::vector_gauss_kronrod quadrature;
  std::vector<double> d_log, shifted_t0, sum, cuts;

  explicit st0_density_gradient_workspace(std::size_t n_accumulators);
};

// Writes to d_log (n_engine_rows * n_accumulators values, laid out as
// race_gradient.h lays them out) the derivatives of the log of node 1's
// density at rt, the mean over U uniform on [0, 1] of the race density g
// with non-decision times t0_k + st0_k U: a kernel row's and t0_k's
// derivatives are the means of g's, st0_k's the mean of U dg/dt0_k, all
// over U cut where an accumulator's decision time crosses 0, as the
// density's own integral is, by adaptive Gauss-Kronrod quadrature
// (tolerance 1e-10 relative) divided by that quadrature's mean of g. Where
// the responder's decision time reaches 0 inside [0, 1] the limit of U moves
// with t0_0 and st0_0; g is 0 there (a start-point range A > 0 below the
// threshold), so that adds nothing. Zeros when the density is 0.
void st0_density_gradient(const kernels::normal_accumulator* accumulators, std::size_t n_accumulators, const double* t0,
                          const double* st0, double rt, double* d_log, st0_density_gradient_workspace& w);

}  // namespace likelihood

#endif
