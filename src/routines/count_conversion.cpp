#include <Rcpp.h>

#include <cmath>

#include "Tevrane_types.h"

namespace Rcpp {

template <>
unsigned int as<unsigned int>(SEXP x) {
  // Length and type are checked with Rcpp's own messages.
  const double value = internal::primitive_as<double>(x);
  if (!(value >= 0.0 && value < 4294967296.0))
    stop("n must be a number from 0 to 4294967295 (a count of trials)");
  return static_cast<unsigned int>(value);
}

}  // namespace Rcpp
