#include "likelihood/likelihood_class.h"

#include "design/model_readers.h"

namespace likelihood {

std::shared_ptr<likelihood_class> new_likelihood_for_simulation(const Rcpp::S4& rt_model) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  const Rcpp::S4 model = rt_model.slot("model");
  std::string type = Rcpp::as<std::string>(model.slot("type"));
  std::vector<bool> flags = design::read_is_positive_drift(rt_model, *design);
  return std::make_shared<likelihood_class>(std::move(design), std::move(type), std::move(flags));
}

}  // namespace likelihood
