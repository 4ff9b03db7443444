// Distributions read off the race densities on the engine's time grid.
#ifndef TEVRANE_ROUTINES_GRID_DISTRIBUTION_H
#define TEVRANE_ROUTINES_GRID_DISTRIBUTION_H

#include <cstddef>
#include <vector>

#include "engine/lba_class.h"

namespace routines {

// Rectangle rule with step dt: F[0] = D[0] dt (uncapped, 0 unless finite and
// positive), then non-finite increments skipped and the sum kept in [0, 1].
std::vector<double> grid_cumulative(const std::vector<double>& density, double dt);

// Grid cumulative distribution of every accumulator, from the engine's
// current grid densities.
std::vector<std::vector<double>> grid_cumulative_all(engine::lba_class& engine);

// Probability that each accumulator has won by each of the n times x: the
// grid distributions, rescaled when their totals exceed 1 by more than 1e-4,
// interpolated on each accumulator's own grid of observed times. Written
// into caller-owned rows: rows[j][i] for accumulator j at x[i].
void plba_at(engine::lba_class& engine, const double* x, std::size_t n, bool debug, double* const* rows);

// Grid density of the responding accumulator at each observed trial.
void grid_density_at(engine::lba_class& engine, const double* x, const int* response, std::size_t n, double* out);

}  // namespace routines

#endif
