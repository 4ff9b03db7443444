/*
 * Evaluates the log-likelihood of one participant's trials, and its gradient, for a vector made of
 * the design's free values followed by free pc entries. The constructor checks the trials and the
 * sources of pc and sets pointers from the likelihood's terms into the owned copies. An evaluation
 * refreshes pc for the cells in place, behind those pointers, calls the design's likelihood, and
 * then adds the pc derivatives to the entries they came from. The pc buffers are shared between
 * calls, so calls on one object must not overlap.
 */
#include "likelihood/participant_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace likelihood {

void point_to_owned_terms(const owned_data_terms& owned, std::size_t n_cells, data_terms& terms) {
  terms.n_responses = owned.n_responses;
  // One vector holds both bounds, all lower ones first: with 3 cells, entries 0 to 2 are lower and
  // 3 to 5 upper. An empty vector leaves the pointers as they were.
  if (!owned.censor.empty()) {
    terms.censor_lower = owned.censor.data();
    terms.censor_upper = owned.censor.data() + n_cells;
  }
  if (!owned.truncate.empty()) {
    terms.truncate_lower = owned.truncate.data();
    terms.truncate_upper = owned.truncate.data() + n_cells;
  }
  if (!owned.cell_condition.empty()) {
    terms.cell_condition = owned.cell_condition.data();
    terms.n_conditions = owned.n_conditions;
  }
  // Split by condition rather than by cell: the first n_conditions entries are for below, the next
  // for above.
  if (!owned.no_response.empty()) {
    terms.no_response_below = owned.no_response.data();
    terms.no_response_above = owned.no_response.data() + owned.n_conditions;
  }
}

participant_likelihood::participant_likelihood(std::shared_ptr<design::compiled_model> model,
                                               std::vector<int> cell_start, std::vector<double> rt,
                                               std::vector<double> weight, double min_density,
                                               owned_data_terms terms, pc_sources pc)
    : model_(std::move(model)),
      cell_start_(std::move(cell_start)),
      rt_(std::move(rt)),
      weight_(std::move(weight)),
      min_density_(min_density),
      owned_(std::move(terms)),
      pc_(std::move(pc)) {
  const std::size_t n_cells = model_->design->n_cells;
  if (cell_start_.size() != n_cells + 1 || cell_start_.front() != 0 || rt_.size() != weight_.size() ||
      static_cast<std::size_t>(cell_start_.back()) != rt_.size())
    throw std::invalid_argument("the prepared trials do not match the model's cells");
  const std::size_t n_design = model_->design->n_free_parameters;
  // Without a contaminant the design's free values are the whole vector.
  n_parameters_ = n_design;
  if (owned_.has_contaminant) {
    if (pc_.pc_parameter.size() != n_cells || pc_.pc_constant.size() != n_cells)
      throw std::invalid_argument("a contaminant needs the source of pc in every cell");
    // The free pc entries follow the design's free values.
    for (int i : pc_.pc_parameter)
      if (i >= 0) n_parameters_ = std::max(n_parameters_, static_cast<std::size_t>(i) + 1);
    // An index below n_design would make pc share an entry with a model parameter. With 5 free
    // values, pc entries 5 and 6 are accepted and the vector has 7 values; a negative index means
    // that the cell takes its constant.
    for (int i : pc_.pc_parameter)
      if (i >= 0 && static_cast<std::size_t>(i) < n_design)
        throw std::invalid_argument("a free pc entry must come after the design's free values");
    pc_.pc_constant.resize(n_cells);
    pc_.pc_parameter.resize(n_cells);
    pc_values_.assign(n_cells, 0.0);
    pc_gradient_.assign(n_cells, 0.0);
    // Set only with a contaminant; value_and_gradient tests this pointer to decide whether pc
    // takes part.
    terms_.pc = pc_values_.data();
    terms_.contaminant_lower = owned_.contaminant_lower;
    terms_.contaminant_upper = owned_.contaminant_upper;
  }
  // The terms point into the owned copies, which stay where they are: the
  // object lives behind one pointer and is never copied or moved.
  point_to_owned_terms(owned_, n_cells, terms_);
}

double participant_likelihood::value_and_gradient(const double* parameters, double* gradient) {
  if (terms_.pc)
    for (std::size_t c = 0; c < pc_values_.size(); ++c) {
      const int i = pc_.pc_parameter[c];
      // A missing constant is an invalid pc, which the likelihood answers
      // with -Inf as it answers one outside [0, 1].
      const double value = i >= 0 ? parameters[i] : pc_.pc_constant[c];
      // A NaN in a free entry is treated in the same way as a missing constant.
      pc_values_[c] = std::isnan(value) ? -1.0 : value;
    }
  const prepared_trials trials{cell_start_.data(), rt_.data(), weight_.data()};
  // Covers the pc entries too, which are only added to further down.
  std::fill(gradient, gradient + n_parameters_, 0.0);
  const double value = design_log_likelihoods(*model_->design, model_->is_positive_drift, parameters, 1, trials,
                                              min_density_, terms_, nullptr, gradient,
                                              terms_.pc ? pc_gradient_.data() : nullptr)[0];
  // NaN and +Inf also end here, with a zero gradient in place of partly summed derivatives.
  if (!std::isfinite(value)) {
    std::fill(gradient, gradient + n_parameters_, 0.0);
    return -std::numeric_limits<double>::infinity();
  }
  // A free pc entry sums the derivatives of the cells that take it.
  if (terms_.pc)
    for (std::size_t c = 0; c < pc_gradient_.size(); ++c)
      if (pc_.pc_parameter[c] >= 0) gradient[pc_.pc_parameter[c]] += pc_gradient_[c];
  // By now a pc entry shared by two cells with derivatives 1.5 and -0.5 holds 1.0, while cells
  // with a constant pc have added nothing.
  return value;
}

}  // namespace likelihood
