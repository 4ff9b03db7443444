// Reading the model object built in R: its R values as ordinary containers,
// and the design they describe.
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

void check_string_lists(const Rcpp::List& list) {
  const Rcpp::CharacterVector names = names_of(list);
  for (R_xlen_t i = 0; i < names.size(); ++i) Rcpp::as<std::vector<std::string>>(VECTOR_ELT(list, i));
}

void check_nested_strings(const Rcpp::List& list) {
  const Rcpp::CharacterVector names = names_of(list);
  for (R_xlen_t i = 0; i < names.size(); ++i) {
    const Rcpp::List inner_list(VECTOR_ELT(list, i));
    const Rcpp::CharacterVector inner_names = names_of(inner_list);
    for (R_xlen_t j = 0; j < inner_names.size(); ++j) Rcpp::as<std::string>(VECTOR_ELT(inner_list, j));
  }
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

std::shared_ptr<design_class> new_design_light_rt_model(const Rcpp::S4& model_object) {
  // Slot access and every conversion below are Rcpp's, with its messages; the
  // order of the reads decides which error a malformed object reports first.
  const Rcpp::S4 model = model_object.slot("model");

  const Rcpp::List parameter_map_r = model.slot("parameter_map");
  const Rcpp::CharacterVector accumulators_r = model.slot("accumulators");
  const Rcpp::List factors_r = model.slot("factors");
  const Rcpp::List match_map_r = model.slot("match_map");
  const Rcpp::List constants_r = model.slot("constants");
  std::string type = Rcpp::as<std::string>(model.slot("type"));

  std::map<std::string, std::vector<std::string>> parameter_map = list_to_map<std::string>(parameter_map_r);
  std::vector<std::string> accumulators = Rcpp::as<std::vector<std::string>>(accumulators_r);
  check_string_lists(factors_r);
  check_nested_strings(match_map_r);
  std::map<std::string, double> constants = constants_to_map(constants_r);

  const Rcpp::LogicalVector model_boolean_r = model.slot("model_boolean");
  ucube model_boolean = R_ucube_to_std_ucube(model_boolean_r);

  std::vector<std::string> cell_names = Rcpp::as<std::vector<std::string>>(model.slot("cell_names"));
  std::vector<std::string> parameter_x_condition_names =
      Rcpp::as<std::vector<std::string>>(model.slot("parameter_x_condition_names"));

  return std::make_shared<design_class>(parameter_map, accumulators, cell_names, parameter_x_condition_names,
                                        constants, model_boolean, type);
}

std::vector<bool> read_is_positive_drift(const Rcpp::S4& model_object, const design_class& design) {
  std::vector<bool> flags = Rcpp::as<std::vector<bool>>(model_object.slot("is_positive_drift"));
  if (flags.size() < design.n_accumulators)
    Rcpp::stop("is_positive_drift of the model must have one flag per accumulator (%d); it has %d",
               static_cast<unsigned long long>(design.n_accumulators),
               static_cast<unsigned long long>(flags.size()));
  return flags;
}

}  // namespace design
