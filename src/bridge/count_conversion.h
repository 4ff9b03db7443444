// The conversion of R numbers to unsigned 32-bit counts, with the argument's
// name in its message. Included by the generated wrappers through
// Tevrane_types.h, before their arguments are converted.
#ifndef TEVRANE_BRIDGE_COUNT_CONVERSION_H
#define TEVRANE_BRIDGE_COUNT_CONVERSION_H

#include <RcppCommon.h>

namespace bridge {

// Converts an R number to an unsigned 32-bit count. Length and type are
// checked with Rcpp's own messages; a negative, missing or too large value
// (casting it to unsigned would be undefined) is refused with a message that
// names the argument: "<name> must be a number from 0 to 4294967295 (<what>)".
unsigned int as_count(SEXP x, const char* name, const char* what);

}  // namespace bridge

namespace Rcpp {
// The generated wrappers convert every unsigned argument through this
// specialisation, which sees only the R object. The exported signatures are
// fixed, and their only unsigned argument is the trial count n (rlba_r,
// simulate_lba_trials), so this is where the type is mapped to that name.
template <>
unsigned int as<unsigned int>(SEXP x);
}  // namespace Rcpp

#endif
