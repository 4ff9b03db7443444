// The standard race's parameters as the R front end hands them over.
#ifndef TEVRANE_STANDARD_RACE_FROM_R_H
#define TEVRANE_STANDARD_RACE_FROM_R_H

#include <Rcpp.h>

#include "kernels/standard_race.h"

namespace standard {

// From the list the R front end builds: n_accumulators, distribution (0
// norm, 1 gamma, 2 frechet, 3 lnorm), posdrift, and A, b, t0, drift_1,
// drift_2 (lists of one numeric vector per accumulator) and st0 (numeric),
// every vector of length >= 1, recycled over the trials. The values have been
// checked there; here only what memory safety needs (types and lengths). The
// result points into the list's vectors: keep the list alive while it is used.
kernels::standard_race_parameters race_from_r(const Rcpp::List& race);

// Throws unless every response is NA or an accumulator number from 1 to
// n_accumulators.
void check_responses(const Rcpp::IntegerVector& response, std::size_t n_accumulators);

}  // namespace standard

#endif
