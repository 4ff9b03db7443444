/*
 * Guards that a routine runs on a design before filling cells, each stopping with an R error. The
 * routine argument only names the caller in the message.
 */
#include "design/design_checks.h"

namespace design {

std::string parameter_length_message(uint64_t expected, uint64_t length) {
  return "Invalid parameter vector: Expected length " + std::to_string(expected) + ", but got " +
         std::to_string(length);
}

void check_parameter_length(const design::design_class& design, R_xlen_t length) {
  if (static_cast<uint64_t>(length) != design.n_free_parameters)
    Rcpp::stop(parameter_length_message(design.n_free_parameters, static_cast<uint64_t>(length)));
}

void check_engine_design(const design::design_class& design, const char* routine) {
  // The type is tested by itself because a hyper design still has its parameter count set, so the
  // row test below could let it through.
  if (design.model_type == "hyper")
    Rcpp::stop("%s needs a model of type lba or fastdm; a hyper model has no parameter matrices", routine);
  if (design.n_parameters < 6)
    Rcpp::stop("%s needs at least six model parameters (A, B or b, mean_v, sd_v, st0, t0); the model has %d",
               routine, static_cast<int>(design.n_parameters));
}

void check_conditions(const design::design_class& design, const char* routine) {
  // Zero needs its own test: the unsigned comparison below can never be true against zero
  // accumulators. Callers may read accumulators[0] once this has passed.
  if (design.n_accumulators == 0) Rcpp::stop("%s needs a model with accumulators; it has none", routine);
  // With two accumulators, one cell is refused and two are enough.
  if (design.n_cells < design.n_accumulators)
    Rcpp::stop("%s needs at least one cell per accumulator; the model has %d cells and %d accumulators", routine,
               static_cast<unsigned long long>(design.n_cells),
               static_cast<unsigned long long>(design.n_accumulators));
}

}  // namespace design
