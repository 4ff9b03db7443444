// Conversions of the model specification's R values into ordinary containers.
#include <Rcpp.h>

#include <cstdint>

#include "design/model_readers.h"

namespace design {

namespace {

// The names attribute by the text conversion: a list without names fails
// with "Not compatible with STRSXP: [type=NULL]." even when it is empty.
Rcpp::CharacterVector names_of(const Rcpp::List& list) { return Rcpp::CharacterVector(list.names()); }

}  // namespace

std::map<std::string, double> constants_to_map(const Rcpp::List& list) {
  std::map<std::string, double> map;
  const Rcpp::CharacterVector names = names_of(list);
  if (names.size() == 0) return map;
  for (R_xlen_t i = 0; i < names.size(); ++i) {
    const std::string key = Rcpp::as<std::string>(names[i]);
    // Looked up by name: a repeated name resolves to its first element.
    SEXP element = list[key];
    map[key] = Rcpp::as<double>(element);
  }
  return map;
}

std::map<std::string, std::map<std::string, std::string>> nested_list_to_map(const Rcpp::List& list) {
  std::map<std::string, std::map<std::string, std::string>> map;
  const Rcpp::CharacterVector names = names_of(list);
  for (R_xlen_t i = 0; i < names.size(); ++i) {
    const std::string key = Rcpp::as<std::string>(names[i]);
    const Rcpp::List inner_list(VECTOR_ELT(list, i));
    const Rcpp::CharacterVector inner_names = names_of(inner_list);
    std::map<std::string, std::string> inner;
    for (R_xlen_t j = 0; j < inner_names.size(); ++j)
      inner[Rcpp::as<std::string>(inner_names[j])] = Rcpp::as<std::string>(VECTOR_ELT(inner_list, j));
    map[key] = std::move(inner);
  }
  return map;
}

ucube R_ucube_to_std_ucube(const Rcpp::LogicalVector& array) {
  const Rcpp::IntegerVector dim = array.attr("dim");
  if (dim.size() != 3) Rcpp::stop("Input must be a 3D array.");
  const uint64_t d1 = static_cast<uint64_t>(static_cast<int64_t>(dim[0]));
  const uint64_t d2 = static_cast<uint64_t>(static_cast<int64_t>(dim[1]));
  const uint64_t d3 = static_cast<uint64_t>(static_cast<int64_t>(dim[2]));
  // A negative or missing extent wraps to a huge one and cannot match.
  if (dim[0] < 0 || dim[1] < 0 || dim[2] < 0 ||
      static_cast<uint64_t>(array.size()) != d1 * d2 * d3)
    Rcpp::stop("Input size does not match specified dimensions.");

  ucube cube(d1, std::vector<std::vector<bool>>(d2, std::vector<bool>(d3, false)));
  const int* values = array.begin();
  for (uint64_t k = 0; k < d3; ++k)
    for (uint64_t j = 0; j < d2; ++j)
      for (uint64_t i = 0; i < d1; ++i)
        if (values[i + d1 * j + d1 * d2 * k] != 0) cube[i][j][k] = true;
  return cube;
}

}  // namespace design
