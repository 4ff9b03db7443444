// Included by the generated RcppExports.cpp before the routine wrappers.
#ifndef TEVRANE_TYPES_H
#define TEVRANE_TYPES_H

#include <RcppCommon.h>

namespace routines {

// Converts an R number to an unsigned 32-bit count. Length and type are
// checked with Rcpp's own messages; a negative, missing or too large value
// (casting it to unsigned would be undefined) is refused with a message that
// names the argument: "<name> must be a number from 0 to 4294967295 (<what>)".
unsigned int as_count(SEXP x, const char* name, const char* what);

// A count argument of an exported routine. Rcpp's generated wrapper hands a
// converter only the R object, so the argument's name and meaning travel in
// the type: Argument has static `name` and `what`. The wrapper converts it
// through the constructor at the point where it converts every argument, so
// the order of conversions (and which error of several is reported) stays
// Rcpp's. The routine reads it as an unsigned int.
template <class Argument>
class count_argument {
 public:
  explicit count_argument(SEXP x) : value(as_count(x, Argument::name, Argument::what)) {}
  operator unsigned int() const { return value; }

 private:
  unsigned int value;
};

// The routines' count arguments.
struct n_trials {
  static constexpr const char* name = "n";
  static constexpr const char* what = "a count of trials";
};

}  // namespace routines

#endif
