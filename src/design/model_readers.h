// Reading the model object built in R into a design.
#ifndef TEVRANE_DESIGN_MODEL_READERS_H
#define TEVRANE_DESIGN_MODEL_READERS_H

#include <Rcpp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "design/design_class.h"

namespace design {

// Named list -> ordered map from name to the element's strings. Names must
// exist ("Not compatible with STRSXP: [type=NULL]."); every element must be a
// character vector; a repeated name keeps its last element.
template <typename T>
std::map<std::string, std::vector<T>> list_to_map(const Rcpp::List& list) {
  std::map<std::string, std::vector<T>> map;
  const std::vector<std::string> names = Rcpp::as<std::vector<std::string>>(Rcpp::CharacterVector(list.names()));
  for (std::size_t i = 0; i < names.size(); ++i)
    map[names[i]] = Rcpp::as<std::vector<T>>(VECTOR_ELT(list, static_cast<R_xlen_t>(i)));
  return map;
}

// Named list (or named atomic vector as a list) of single numbers -> map from
// name to double; a repeated name takes the first element of that name.
std::map<std::string, double> constants_to_map(const Rcpp::List& list);

// Refuses, by Rcpp's conversion messages, what list_to_map<std::string>
// refuses: a list without names or with an element that is not strings.
void check_string_lists(const Rcpp::List& list);

// Refuses, by Rcpp's conversion messages, what is not a named list of named
// lists of single strings.
void check_nested_strings(const Rcpp::List& list);

// Logical vector with a three-element dim -> ucube.
ucube R_ucube_to_std_ucube(const Rcpp::LogicalVector& array);

// Reads the model object slot by slot (slot "model": parameter_map,
// accumulators, factors, match_map, constants, type, model_boolean,
// cell_names, parameter_x_condition_names) with Rcpp's conversions and their
// messages, and builds the design. Factors and the match map are checked
// only: the cells, entries and model_boolean already say what they decide.
// Throws on the first malformed slot.
std::shared_ptr<design_class> new_design_light_rt_model(const Rcpp::S4& model_object);

// Slot "is_positive_drift" of the model object, one flag per accumulator of
// the design; refuses fewer flags than accumulators.
std::vector<bool> read_is_positive_drift(const Rcpp::S4& model_object, const design_class& design);

}  // namespace design

#endif
