#include "likelihood/formula_participant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace likelihood {

formula_participant::formula_participant(std::shared_ptr<design::compiled_model> model, owned_formula_cells cells,
                                         std::vector<int> cell_start, std::vector<double> rt,
                                         std::vector<double> weight, double min_density, owned_data_terms terms,
                                         std::vector<double> pc)
    : model_(std::move(model)),
      cells_(std::move(cells)),
      cell_start_(std::move(cell_start)),
      rt_(std::move(rt)),
      weight_(std::move(weight)),
      min_density_(min_density),
      owned_(std::move(terms)),
      pc_(std::move(pc)) {
  const design::design_class& base = *model_->design;
  const std::size_t n_cells = cells_.cell_base.size();
  if (cells_.cell_row.size() != n_cells || cell_start_.size() != n_cells + 1 || cell_start_.front() != 0 ||
      rt_.size() != weight_.size() || static_cast<std::size_t>(cell_start_.back()) != rt_.size())
    throw std::invalid_argument("the prepared trials do not match the formula cells");
  if (cells_.n_design_rows % base.n_accumulators != 0)
    throw std::invalid_argument("the design matrices must have one row per covariate row and accumulator");
  const std::size_t n_covariate_rows = cells_.n_design_rows / base.n_accumulators;
  for (std::size_t c = 0; c < n_cells; ++c)
    if (!(cells_.cell_base[c] >= 0 && static_cast<std::size_t>(cells_.cell_base[c]) < base.n_cells &&
          cells_.cell_row[c] >= 0 && static_cast<std::size_t>(cells_.cell_row[c]) < n_covariate_rows))
      throw std::invalid_argument("a formula cell names a cell or covariate row the model does not have");
  for (std::size_t p = 0; p < n_formula_rows; ++p) {
    const std::vector<double>& x = cells_.x[p];
    if (cells_.n_design_rows == 0 || x.size() % cells_.n_design_rows != 0)
      throw std::invalid_argument("each design matrix must have one row per covariate row and accumulator");
    const std::size_t n_columns = x.size() / cells_.n_design_rows;
    if (cells_.offset[p] + n_columns > cells_.full.size())
      throw std::invalid_argument("a design matrix's coefficients lie beyond the coefficient vector");
    predictors_[p] = {x.data(), n_columns, cells_.offset[p], cells_.link[p]};
  }
  for (int i : cells_.free)
    if (i < 0 || static_cast<std::size_t>(i) >= cells_.full.size())
      throw std::invalid_argument("a free coefficient lies beyond the coefficient vector");
  if (owned_.has_contaminant) {
    if (pc_.size() != n_cells) throw std::invalid_argument("a contaminant needs pc in every formula cell");
    terms_.pc = pc_.data();
    terms_.contaminant_lower = owned_.contaminant_lower;
    terms_.contaminant_upper = owned_.contaminant_upper;
  }
  // The terms and the predictors point into the owned copies, which stay
  // where they are: the object lives behind one pointer and is never moved.
  point_to_owned_terms(owned_, n_cells, terms_);
  full_gradient_.assign(cells_.full.size(), 0.0);
}

double formula_participant::value_and_gradient(const double* parameters, double* gradient) {
  const std::size_t n = cells_.free.size();
  for (std::size_t i = 0; i < n; ++i) cells_.full[static_cast<std::size_t>(cells_.free[i])] = parameters[i];
  const prepared_trials trials{cell_start_.data(), rt_.data(), weight_.data()};
  std::fill(full_gradient_.begin(), full_gradient_.end(), 0.0);
  // The cells are made afresh for each vector: they keep values worked out
  // for the vector at one address, and the full vector stays at one address.
  linear_predictor_cells cells(*model_->design, cells_.cell_base.size(), cells_.cell_base.data(),
                               cells_.cell_row.data(), cells_.n_design_rows, predictors_, cells_.full.size());
  const double value = cell_log_likelihoods(cells, model_->is_positive_drift, cells_.full.data(), 1, trials,
                                            min_density_, terms_, nullptr, full_gradient_.data(), nullptr)[0];
  if (!std::isfinite(value)) {
    std::fill(gradient, gradient + n, 0.0);
    return -std::numeric_limits<double>::infinity();
  }
  for (std::size_t i = 0; i < n; ++i) gradient[i] = full_gradient_[static_cast<std::size_t>(cells_.free[i])];
  return value;
}

}  // namespace likelihood
