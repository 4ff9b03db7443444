// Checks that a design and a free-parameter vector can feed the engine,
// made before anything is filled or drawn.
#ifndef TEVRANE_DESIGN_DESIGN_CHECKS_H
#define TEVRANE_DESIGN_DESIGN_CHECKS_H

#include <Rcpp.h>

#include <cstdint>
#include <string>

#include "design/design_class.h"

namespace design {

// "Invalid parameter vector: Expected length <expected>, but got <length>": the
// one wording of a parameter vector of the wrong length, which the R front
// end takes too (.parameter_length_message).
std::string parameter_length_message(uint64_t expected, uint64_t length);

// Stops with parameter_length_message(n_free_parameters, length) when they differ.
void check_parameter_length(const design::design_class& design, R_xlen_t length);

// A design whose cells can be filled and loaded into the engine: not of type
// "hyper" (it has no parameter matrices), and with at least the six rows A,
// b (or B), mean_v, sd_v, st0, t0 that the engine reads by position.
void check_engine_design(const design::design_class& design, const char* routine);

// A design with a number of conditions: accumulators, and at least one cell
// per accumulator.
void check_conditions(const design::design_class& design, const char* routine);

}  // namespace design

#endif
