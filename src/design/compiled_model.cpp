/*
 * Builds the design first, because the drift flags are checked against its accumulator count, then
 * hands everything to one shared object.
 */
#include "design/compiled_model.h"

#include "design/model_readers.h"

namespace design {

std::shared_ptr<compiled_model> read_compiled_model(const Rcpp::S4& rt_model) {
  std::shared_ptr<design_class> design = new_design_light_rt_model(rt_model);
  const Rcpp::S4 model = rt_model.slot("model");
  std::string type = Rcpp::as<std::string>(model.slot("type"));
  std::vector<bool> flags = read_is_positive_drift(rt_model, *design);
  // The move leaves the local design pointer null, so the flags must be read before it.
  return std::make_shared<compiled_model>(std::move(design), std::move(type), std::move(flags));
}

}  // namespace design
