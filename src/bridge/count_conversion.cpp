/*
 * Range-checks an R number as a double before casting it to unsigned.
 */
#include <Rcpp.h>

#include "bridge/count_conversion.h"

namespace bridge {

unsigned int as_count(SEXP x, const char* name, const char* what) {
  const double value = Rcpp::internal::primitive_as<double>(x);
  // The negated test also refuses NaN; 4294967295.5 passes and truncates to 4294967295.
  if (!(value >= 0.0 && value < 4294967296.0))
    Rcpp::stop("%s must be a number from 0 to 4294967295 (%s)", name, what);
  return static_cast<unsigned int>(value);
}

}  // namespace bridge

namespace Rcpp {

template <>
unsigned int as<unsigned int>(SEXP x) {
  return bridge::as_count(x, "n", "a count of trials");
}

}  // namespace Rcpp
