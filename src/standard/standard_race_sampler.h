// Trials of the standard LBA race drawn from R's generator.
#ifndef TEVRANE_STANDARD_STANDARD_RACE_SAMPLER_H
#define TEVRANE_STANDARD_STANDARD_RACE_SAMPLER_H

#include <cstddef>

#include "kernels/standard_race.h"

namespace standard {

// Draws trials begin to end - 1 of the race p into rt[i] (seconds) and
// response[i] (the winning accumulator from 1). Per trial, for each
// accumulator in order, a uniform start point on [0, A] and a drift from the
// drift distribution, then one uniform U for the trial's non-decision time
// t0 + st0 * U: a seed set in R reproduces every trial. An accumulator whose
// drift is not positive never finishes; a trial in which none finishes
// (possible only with normal drifts and posdrift false) gets rt = Inf and
// response = NA_INTEGER. Uses R's generator: call it inside R's
// random-number scope (GetRNGstate / PutRNGstate, as Rcpp's exported
// routines do), on R's thread.
void sample_standard_race(const kernels::standard_race_parameters& p, std::size_t begin, std::size_t end, double* rt,
                          int* response);

}  // namespace standard

#endif
