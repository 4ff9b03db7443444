#include "simulation/data_frame.h"

namespace simulation {

Rcpp::DataFrame new_DataFrame(const SimulationResults& results) {
  const std::size_t n = results.rts.size();
  Rcpp::NumericVector rt(results.rts.begin(), results.rts.end());
  Rcpp::NumericVector response(n);
  for (std::size_t k = 0; k < n; ++k) response[k] = static_cast<double>(results.responses[k]);

  Rcpp::CharacterVector condition(n);
  // Trials come grouped by condition: a run of equal labels shares one string,
  // kept alive by the column it was first stored in.
  SEXP last = R_NilValue;
  const std::string* last_label = nullptr;
  for (std::size_t k = 0; k < n; ++k) {
    const std::optional<std::string>& label = results.conditions[k];
    if (!label) {
      SET_STRING_ELT(condition, k, NA_STRING);
      continue;
    }
    if (last_label == nullptr || *last_label != *label) {
      last = Rf_mkCharLenCE(label->data(), static_cast<int>(label->size()), CE_NATIVE);
      last_label = &*label;
    }
    SET_STRING_ELT(condition, k, last);
  }

  return Rcpp::DataFrame::create(Rcpp::Named("RT") = rt, Rcpp::Named("R") = response,
                                 Rcpp::Named("Condition") = condition, Rcpp::Named("stringsAsFactors") = false);
}

}  // namespace simulation
