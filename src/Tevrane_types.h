// Included by the generated RcppExports.cpp before the routine wrappers.
#ifndef TEVRANE_TYPES_H
#define TEVRANE_TYPES_H

#include <RcppCommon.h>

namespace Rcpp {
// Counts arrive as R numbers. Casting a negative, missing or too large
// double to unsigned is undefined, so they are refused while converting.
template <>
unsigned int as<unsigned int>(SEXP x);
}  // namespace Rcpp

#endif
