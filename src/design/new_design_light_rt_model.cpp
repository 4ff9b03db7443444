// Reading the model object built in R into a design.
#include <Rcpp.h>

#include "design/model_readers.h"

namespace design {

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
  // Factors and the match map are checked by their conversion only.
  const std::map<std::string, std::vector<std::string>> factors = list_to_map<std::string>(factors_r);
  const std::map<std::string, std::map<std::string, std::string>> match_map = nested_list_to_map(match_map_r);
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
