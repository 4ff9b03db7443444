// The engine every distribution routine starts from: the built-in set, then
// the caller's parameters (two draws, then one per accumulator).
#ifndef TEVRANE_BRIDGE_ENGINE_SETUP_H
#define TEVRANE_BRIDGE_ENGINE_SETUP_H

#include <Rcpp.h>

#include "engine/lba_class.h"

namespace bridge {

engine::lba_class load_engine(const Rcpp::NumericMatrix& parameter_r, const Rcpp::LogicalVector& is_positive_drift);

// As load_engine, with the grid of a time parameter that has been checked.
engine::lba_class load_grid_engine(const Rcpp::NumericMatrix& parameter_r,
                                const Rcpp::LogicalVector& is_positive_drift,
                                const Rcpp::NumericVector& time_parameter_r);

}  // namespace bridge

#endif
