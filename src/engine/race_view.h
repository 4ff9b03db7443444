// A race of accumulators seen through plain arrays of its parameters: the
// view the quadratures and the standard distribution functions take of one
// trial's race, whatever the distribution of the drift rates.
#ifndef TEVRANE_ENGINE_RACE_VIEW_H
#define TEVRANE_ENGINE_RACE_VIEW_H

#include <cstddef>

#include "engine/first_passage_formula.h"

namespace lba {

// The normal drift of the engine as a drift kernel: drift_1 is the mean,
// drift_2 the standard deviation, denom the truncation denominator (1 when
// the drift is not truncated at 0).
template <class Normal>
struct normal_drift {
  static first_passage at(double t, double A, double b, double mean_v, double sd_v, double denom) {
    return first_passage_at<Normal>(t, A, b, mean_v, sd_v, denom);
  }
};

// Accumulator k has start-point range A[k], threshold b[k], drift parameters
// drift_1[k] and drift_2[k] as Kernel reads them, and truncation denominator
// denom[k]. at(k, t) is its unfloored first passage at decision time t.
template <class Kernel>
struct race_view {
  const double *A, *b, *drift_1, *drift_2, *denom;

  first_passage at(std::size_t k, double t) const {
    return Kernel::at(t, A[k], b[k], drift_1[k], drift_2[k], denom[k]);
  }
};

}  // namespace lba

#endif
