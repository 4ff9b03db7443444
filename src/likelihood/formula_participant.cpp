/*
 * Evaluates the log-likelihood of one participant's trials, and its gradient, for a vector of free
 * coefficients. The constructor checks the owned cells, matrices and trials against each other
 * once, so that an evaluation can index them without further tests. An evaluation writes the free
 * coefficients into the full vector, works out pc for the cells where there is a contaminant, runs
 * the likelihood over newly made linear predictor cells and picks the free coefficients'
 * derivatives out of the full gradient. The working buffers are members that the next call
 * overwrites.
 */
#include "likelihood/formula_participant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace likelihood {

formula_participant::formula_participant(std::shared_ptr<design::compiled_model> model, owned_formula_cells cells,
                                         std::vector<int> cell_start, std::vector<double> rt,
                                         std::vector<double> weight, double min_density, owned_data_terms terms)
    : model_(std::move(model)),
      cells_(std::move(cells)),
      cell_start_(std::move(cell_start)),
      rt_(std::move(rt)),
      weight_(std::move(weight)),
      min_density_(min_density),
      owned_(std::move(terms)) {
  const design::design_class& base = *model_->design;
  const std::size_t n_cells = cells_.cell_base.size();
  // cell_start holds one offset more than there are cells, so with offsets 0, 3, 5 the first cell
  // has trials 0 to 2 and the second trials 3 and 4. The size is tested first, which makes front()
  // and back() valid.
  if (cells_.cell_row.size() != n_cells || cell_start_.size() != n_cells + 1 || cell_start_.front() != 0 ||
      rt_.size() != weight_.size() || static_cast<std::size_t>(cell_start_.back()) != rt_.size())
    throw std::invalid_argument("the prepared trials do not match the formula cells");
  // With 3 accumulators, 12 design rows make 4 covariate rows; a remainder would leave a covariate
  // row without some of its accumulators.
  if (cells_.n_design_rows % base.n_accumulators != 0)
    throw std::invalid_argument("the design matrices must have one row per covariate row and accumulator");
  const std::size_t n_covariate_rows = cells_.n_design_rows / base.n_accumulators;
  n_covariate_rows_ = n_covariate_rows;
  for (std::size_t c = 0; c < n_cells; ++c)
    if (!(cells_.cell_base[c] >= 0 && static_cast<std::size_t>(cells_.cell_base[c]) < base.n_cells &&
          cells_.cell_row[c] >= 0 && static_cast<std::size_t>(cells_.cell_row[c]) < n_covariate_rows))
      throw std::invalid_argument("a formula cell names a cell or covariate row the model does not have");
  for (std::size_t p = 0; p < n_formula_rows; ++p) {
    const std::vector<double>& x = cells_.x[p];
    // The zero test must come first, as the remainder by zero is undefined. An empty matrix passes
    // with no columns: its linear predictor is 0, so the value is 0 under the identity link and 1
    // under the log link.
    if (cells_.n_design_rows == 0 || x.size() % cells_.n_design_rows != 0)
      throw std::invalid_argument("each design matrix must have one row per covariate row and accumulator");
    const std::size_t n_columns = x.size() / cells_.n_design_rows;
    if (cells_.offset[p] + n_columns > cells_.full.size())
      throw std::invalid_argument("a design matrix's coefficients lie beyond the coefficient vector");
    predictors_[p] = {x.data(), n_columns, cells_.offset[p], cells_.link[p]};
    bool repeats = true;
    // Compares each design row with the first covariate row's row for the same accumulator: with 2
    // accumulators, rows 2 and 4 against row 0, rows 3 and 5 against row 1. The comparison is
    // exact, since the cells then read the first covariate row in place of the others. One
    // mismatch ends both loops, and a single covariate row counts as repeating.
    for (std::size_t j = 0; j < n_columns && repeats; ++j)
      for (std::size_t i = base.n_accumulators; i < cells_.n_design_rows && repeats; ++i)
        repeats = x[j * cells_.n_design_rows + i] == x[j * cells_.n_design_rows + i % base.n_accumulators];
    by_accumulator_[p] = repeats;
    // The furthest end of the six rows' coefficient blocks; pc's block is not counted.
    n_row_coefficients_ = std::max(n_row_coefficients_, cells_.offset[p] + n_columns);
  }
  for (int i : cells_.free)
    if (i < 0 || static_cast<std::size_t>(i) >= cells_.full.size())
      throw std::invalid_argument("a free coefficient lies beyond the coefficient vector");
  if (owned_.has_contaminant) {
    if (cells_.pc_cell_row.size() != n_cells || cells_.pc_x.empty() || cells_.pc_x.size() % n_covariate_rows != 0 ||
        cells_.pc_offset + cells_.pc_x.size() / n_covariate_rows > cells_.full.size())
      throw std::invalid_argument("a contaminant needs pc's design matrix and each formula cell's covariate row");
    for (int r : cells_.pc_cell_row)
      if (r < 0 || static_cast<std::size_t>(r) >= n_covariate_rows)
        throw std::invalid_argument("a formula cell names a covariate row the model does not have");
    pc_.assign(n_cells, 0.0);
    pc_gradient_.assign(n_cells, 0.0);
    pc_row_.assign(n_covariate_rows, 0.0);
    pc_slope_.assign(n_covariate_rows, 0.0);
    pc_row_gradient_.assign(n_covariate_rows, 0.0);
    // A non-null pc is also what value_and_gradient takes as the sign of a contaminant. pc_ keeps
    // its size from here on, so the pointer stays valid.
    terms_.pc = pc_.data();
    terms_.contaminant_lower = owned_.contaminant_lower;
    terms_.contaminant_upper = owned_.contaminant_upper;
  }
  // The terms and the predictors point into the owned copies, which stay
  // where they are: the object lives behind one pointer and is never moved.
  point_to_owned_terms(owned_, n_cells, terms_);
  // As long as the full vector, so that fixed coefficients and pc's have a place too.
  full_gradient_.assign(cells_.full.size(), 0.0);
}

double formula_participant::value_and_gradient(const double* parameters, double* gradient) {
  const std::size_t n = cells_.free.size();
  // Only the free places are written; the fixed coefficients keep the values they were given.
  for (std::size_t i = 0; i < n; ++i) cells_.full[static_cast<std::size_t>(cells_.free[i])] = parameters[i];
  const bool has_pc = terms_.pc != nullptr;
  const std::size_t n_pc = has_pc ? cells_.pc_x.size() / n_covariate_rows_ : 0;
  if (has_pc) {
    for (std::size_t r = 0; r < n_covariate_rows_; ++r) {
      double eta = 0.0;
      for (std::size_t k = 0; k < n_pc; ++k) eta += cells_.pc_x[k * n_covariate_rows_ + r] * cells_.full[cells_.pc_offset + k];
      // The logit slope follows from the value: eta = 0 gives pc 0.5 and slope 0.25. For a very
      // negative eta the exponential overflows to infinity, and pc and slope are both 0.
      if (cells_.pc_logit) {
        pc_row_[r] = 1.0 / (1.0 + std::exp(-eta));
        pc_slope_[r] = pc_row_[r] * (1.0 - pc_row_[r]);
      } else {
        pc_row_[r] = eta;
        pc_slope_[r] = 1.0;
      }
    }
    // A pc outside [0, 1] the likelihood answers with -Inf.
    for (std::size_t c = 0; c < pc_.size(); ++c) {
      const double value = pc_row_[static_cast<std::size_t>(cells_.pc_cell_row[c])];
      // NaN becomes -1 so that it falls plainly outside the range, whatever way the range is
      // tested.
      pc_[c] = std::isnan(value) ? -1.0 : value;
    }
  }
  const prepared_trials trials{cell_start_.data(), rt_.data(), weight_.data()};
  // The cells add their derivatives to this buffer, so those of the last call must go first.
  std::fill(full_gradient_.begin(), full_gradient_.end(), 0.0);
  // The cells are made afresh for each vector: they keep values worked out
  // for the vector at one address, and the full vector stays at one address.
  linear_predictor_cells cells(*model_->design, cells_.cell_base.size(), cells_.cell_base.data(),
                               cells_.cell_row.data(), cells_.n_design_rows, predictors_, n_row_coefficients_,
                               by_accumulator_);
  const double value = cell_log_likelihoods(cells, model_->is_positive_drift, cells_.full.data(), 1, trials,
                                            min_density_, terms_, nullptr, full_gradient_.data(),
                                            has_pc ? pc_gradient_.data() : nullptr)[0];
  // NaN and +Inf are turned into -Inf as well, and the gradient is zeroed so that the caller does
  // not read partly summed derivatives.
  if (!std::isfinite(value)) {
    std::fill(gradient, gradient + n, 0.0);
    return -std::numeric_limits<double>::infinity();
  }
  // pc's coefficients: each cell's derivative through its row's link, then
  // through the row's design-matrix entries.
  if (has_pc) {
    // Several formula cells can name one covariate row, so the row sums start from 0.
    std::fill(pc_row_gradient_.begin(), pc_row_gradient_.end(), 0.0);
    for (std::size_t c = 0; c < pc_gradient_.size(); ++c) {
      const std::size_t r = static_cast<std::size_t>(cells_.pc_cell_row[c]);
      // Two cells on one row with derivatives 0.4 and -0.1 and slope 0.25 give the row 0.075.
      pc_row_gradient_[r] += pc_gradient_[c] * pc_slope_[r];
    }
    // Summing over the cells first means that each design-matrix entry is used once, however many
    // cells share its row.
    for (std::size_t k = 0; k < n_pc; ++k)
      for (std::size_t r = 0; r < n_covariate_rows_; ++r)
        full_gradient_[cells_.pc_offset + k] += cells_.pc_x[k * n_covariate_rows_ + r] * pc_row_gradient_[r];
  }
  // Derivatives of fixed coefficients stay behind in full_gradient_.
  for (std::size_t i = 0; i < n; ++i) gradient[i] = full_gradient_[static_cast<std::size_t>(cells_.free[i])];
  return value;
}

}  // namespace likelihood
