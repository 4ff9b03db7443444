// A model as the compiled routines keep it: its design with the model type
// and the positive-drift flags, read once from the model object. The
// likelihood keeps one between calls; validating a parameter vector for
// simulation builds one too.
#ifndef TEVRANE_DESIGN_COMPILED_MODEL_H
#define TEVRANE_DESIGN_COMPILED_MODEL_H

#include <Rcpp.h>

#include <memory>
#include <string>
#include <vector>

#include "design/design_class.h"

namespace design {

class compiled_model {
 public:
  std::shared_ptr<design_class> design;
  std::string model_type;               // slot "type" of the model description
  std::vector<bool> is_positive_drift;  // one flag per accumulator

  compiled_model(std::shared_ptr<design_class> design, std::string model_type, std::vector<bool> is_positive_drift)
      : design(std::move(design)), model_type(std::move(model_type)), is_positive_drift(std::move(is_positive_drift)) {}
};

// Builds a design from the model object, then reads the model description's type
// and the object's is_positive_drift; the result is the design's only owner.
std::shared_ptr<compiled_model> read_compiled_model(const Rcpp::S4& rt_model);

}  // namespace design

#endif
