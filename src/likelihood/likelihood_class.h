// The holder that ties a design to its model type and positive-drift flags.
#ifndef TEVRANE_LIKELIHOOD_LIKELIHOOD_CLASS_H
#define TEVRANE_LIKELIHOOD_LIKELIHOOD_CLASS_H

#include <Rcpp.h>

#include <memory>
#include <string>
#include <vector>

#include "design/design_class.h"

namespace likelihood {

class likelihood_class {
 public:
  std::shared_ptr<design::design_class> design;
  std::string model_type;              // slot "type" of the model description
  std::vector<bool> is_positive_drift;  // one flag per accumulator

  likelihood_class(std::shared_ptr<design::design_class> design, std::string model_type,
                   std::vector<bool> is_positive_drift)
      : design(std::move(design)), model_type(std::move(model_type)), is_positive_drift(std::move(is_positive_drift)) {}
};

// Builds a design from the model object, then reads the model description's type
// and the object's is_positive_drift; the holder is the design's only owner.
std::shared_ptr<likelihood_class> new_likelihood_for_simulation(const Rcpp::S4& rt_model);

}  // namespace likelihood

#endif
