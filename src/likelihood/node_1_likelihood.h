// Log-likelihood of observed trials for one parameter matrix whose first
// column is the responding accumulator (node 1), and over a design whose
// cells hold such matrices.
#ifndef TEVRANE_LIKELIHOOD_NODE_1_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_NODE_1_LIKELIHOOD_H

#include <cstddef>
#include <vector>

#include "design/design_class.h"
#include "engine/lba_class.h"
#include "likelihood/density_over_t0.h"
#include "likelihood/gauss_kronrod.h"

namespace likelihood {

// The density of node 1 winning at observed time rt with the non-decision
// time integrated out: one uniform U on [0, 1] shared by the accumulators,
// accumulator k's non-decision time t0_k + st0_k * U. The integrand is the
// race density without the engine's floors (0 where node 1 cannot have
// finished, a NaN taken as 0), on the C library's normal functions
// (lba::fast_normal). The engine must hold its parameters with
// t0_sampled = t0 (set_parameters_at_t0). The integral is density_over_t0's,
// given new_st0_quadrature().
double node_1_density_over_t0(const lba::lba_class& engine, double rt, gauss_kronrod& quadrature);

// Sum over the n times of log(max(density, min_density)), the density that of
// node 1 winning at that time: with st0 = 0 for every accumulator the engine's
// node-1 density (as n1PDF gives it, with its floors), with one st0 shared
// by all accumulators shared_st0_log_likelihood (one running integral
// for all trials), otherwise node_1_density_over_t0 per trial. scratch must
// hold n doubles.
double node_1_log_likelihood(const lba::lba_class& engine, const double* rt, std::size_t n, double min_density,
                             gauss_kronrod& quadrature, double* scratch);

// The log-likelihood of trials under a design of type "lba" and a
// free-parameter vector: trial i responded in cell cell[i] (0-based, below
// design.n_cells) at time rt[i]. Each cell with trials is filled once (fill
// rule), loaded without draws with the positive-drift flags put in the cell's
// slot order, checked by the engine's validate_parameters (any failure, and
// any parameter value that is not finite, gives -Inf), and its trials
// evaluated in one pass by node_1_log_likelihood. Draws no random numbers.
double design_log_likelihood(design::design_class& design, const std::vector<bool>& is_positive_drift,
                             const std::vector<double>& parameters, const int* cell, const double* rt,
                             std::size_t n, double min_density);

}  // namespace likelihood

#endif
