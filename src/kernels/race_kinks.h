// Where the density of a race bends or jumps on the scale of an integral
// over time: the cuts every integral of a race over time is taken between.
#ifndef TEVRANE_KERNELS_RACE_KINKS_H
#define TEVRANE_KERNELS_RACE_KINKS_H

#include <algorithm>
#include <cstddef>

#include "kernels/drift_span.h"

namespace kernels {

// The most kinks race_kinks lists for one accumulator: its t0 and at most
// 6 sharp bends (kernels::sharp_bends).
constexpr std::size_t most_kinks_per_accumulator = 7;

// The times at which the density of a race of n accumulators (Race: any
// view with sharp_bends, as race_view and normal_race), accumulator k with
// its non-decision time at t0[k], is not smooth for an integral over time
// from the earliest t0 on: each t0[k], where another accumulator starts to
// finish, and where accumulator k's finishing time steps sharply (for a
// fixed positive drift the ends of its uniform finishing interval, where its
// density jumps; for a drift of narrow spread the steps around them).
// With `spread` (each accumulator's st0), every kink of accumulator k is
// listed again at kink + spread[k], where its non-decision time's spread
// moves it last.
//
// Writes the kinks unsorted to `kinks`, which holds most_kinks_per_accumulator
// * n doubles (twice that with spread), and returns their number; without
// spread that is n exactly when no accumulator steps sharply.
template <class Race>
std::size_t race_kinks(const Race& race, std::size_t n, const double* t0, double* kinks,
                       const double* spread = nullptr) {
  const double origin = *std::min_element(t0, t0 + n);
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t first = count;
    kinks[count++] = t0[k];
    count += race.sharp_bends(k, t0[k], sharp_in_time{origin}, kinks + count);
    if (spread)
      for (std::size_t i = first, end = count; i < end; ++i) kinks[count++] = kinks[i] + spread[k];
  }
  return count;
}

}  // namespace kernels

#endif
