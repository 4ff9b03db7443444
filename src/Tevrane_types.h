// Included by the generated RcppExports.cpp before the routine wrappers.
#ifndef TEVRANE_TYPES_H
#define TEVRANE_TYPES_H

#include "bridge/count_conversion.h"

#endif
