/*
 * Turns a coefficient vector into the parameter matrix of a formula cell, and carries derivatives
 * with respect to that matrix back to the coefficients. Filling multiplies design rows by
 * coefficients and applies the inverse link; the gradient takes the same path backwards. Both
 * first refresh a cache of the rows that depend on the accumulator alone. The cache is keyed by
 * the vector's address, so new values written at the same address go unnoticed and need a new
 * object.
 */
#include "likelihood/linear_predictor_cells.h"

#include <cmath>

namespace likelihood {

namespace {

constexpr std::size_t a_row = 0, b_row = 1;

double inverse_link(link_function link, double eta) { return link == link_function::log ? std::exp(eta) : eta; }

// d value / d eta, from the value.
double inverse_link_slope(link_function link, double value) { return link == link_function::log ? value : 1.0; }

}  // namespace

// The predictors are copied, but their matrices, the design and the two index arrays are only
// pointed to and must outlive the object.
linear_predictor_cells::linear_predictor_cells(const design::design_class& base, std::size_t n_cells,
                                               const int* cell_base, const int* cell_row, std::size_t n_design_rows,
                                               const std::array<linear_predictor, n_formula_rows>& predictors,
                                               std::size_t n_coefficients,
                                               const std::array<bool, n_formula_rows>& by_accumulator)
    : base_(base), n_cells_(n_cells), cell_base_(cell_base), cell_row_(cell_row), n_design_rows_(n_design_rows),
      predictors_(predictors), n_coefficients_(n_coefficients),
      matrix_(n_formula_rows, std::vector<double>(base.n_accumulators)), by_accumulator_(by_accumulator),
      cached_(n_formula_rows * base.n_accumulators) {}

double linear_predictor_cells::eta(std::size_t p, std::size_t row, const double* vector) const {
  const linear_predictor& predictor = predictors_[p];
  // Starts at the row's entry in the first column; the next column lies n_design_rows_ further.
  // With 4 design rows, row 1 reads entries 1, 5, 9.
  const double* x = predictor.x + row;
  const double* beta = vector + predictor.offset;
  double sum = 0.0;
  for (std::size_t k = 0; k < predictor.n_columns; ++k) sum += x[k * n_design_rows_] * beta[k];
  return sum;
}

void linear_predictor_cells::cache_accumulator_rows(const double* vector) const {
  if (cached_vector_ == vector) return;
  const std::size_t n_accumulators = base_.n_accumulators;
  // Design rows 0 to n_accumulators - 1 belong to the first covariate row, which stands for all of
  // them where the flag is set.
  for (std::size_t p = 0; p < n_formula_rows; ++p)
    if (by_accumulator_[p])
      for (std::size_t a = 0; a < n_accumulators; ++a)
        cached_[p * n_accumulators + a] = inverse_link(predictors_[p].link, eta(p, a, vector));
  cached_vector_ = vector;
}

double linear_predictor_cells::value(std::size_t p, std::size_t first_row, std::size_t a, const double* vector) const {
  // Holds only after cache_accumulator_rows has run for the same vector, as both callers see to.
  if (by_accumulator_[p]) return cached_[p * base_.n_accumulators + a];
  return inverse_link(predictors_[p].link, eta(p, first_row + a, vector));
}

// The returned matrix is the object's one buffer, overwritten by the next fill.
const std::vector<std::vector<double>>& linear_predictor_cells::fill(std::size_t cell, const double* vector) {
  cache_accumulator_rows(vector);
  const std::size_t n_slots = base_.n_accumulators;
  // With 3 accumulators, covariate row 2 starts at design row 6.
  const std::size_t first_row = static_cast<std::size_t>(cell_row_[cell]) * n_slots;
  const std::vector<unsigned>& slots = base_.node_1_index[static_cast<std::size_t>(cell_base_[cell])];
  for (std::size_t j = 0; j < n_slots; ++j)
    for (std::size_t p = 0; p < n_formula_rows; ++p) matrix_[p][j] = value(p, first_row, slots[j], vector);
  // Row B holds the distance from A to the threshold: b = A + B.
  for (std::size_t j = 0; j < n_slots; ++j) matrix_[b_row][j] += matrix_[a_row][j];
  return matrix_;
}

void linear_predictor_cells::add_gradient(std::size_t cell, const double* vector, const double* matrix_gradient,
                                          double* vector_gradient) const {
  cache_accumulator_rows(vector);
  const std::size_t n_slots = base_.n_accumulators;
  const std::size_t first_row = static_cast<std::size_t>(cell_row_[cell]) * n_slots;
  const std::vector<unsigned>& slots = base_.node_1_index[static_cast<std::size_t>(cell_base_[cell])];
  for (std::size_t j = 0; j < n_slots; ++j) {
    const std::size_t a = slots[j];
    for (std::size_t p = 0; p < n_formula_rows; ++p) {
      const linear_predictor& predictor = predictors_[p];
      // b = A + B: A's value also moves the threshold.
      double d_value = matrix_gradient[p * n_slots + j];
      // For matrix derivatives 0.5 in row A and -0.2 in the threshold row, A's value gets 0.3
      // while B's gets -0.2 alone.
      if (p == a_row) d_value += matrix_gradient[b_row * n_slots + j];
      // Besides saving the column loop, this keeps a zero derivative from becoming NaN when
      // multiplied by an infinite value.
      if (d_value == 0.0) continue;
      // The log link's slope is the value itself, so derivative 3 at value 2 gives 6. For B this
      // must be its own value, not the matrix entry, which already includes A.
      const double d_eta = predictor.link == link_function::identity
                               ? d_value
                               : d_value * inverse_link_slope(predictor.link, value(p, first_row, a, vector));
      // A row that varies with the accumulator alone repeats its first
      // covariate row's design row, which stays in cache.
      const double* x = predictor.x + (by_accumulator_[p] ? a : first_row + a);
      double* gradient = vector_gradient + predictor.offset;
      // Adds, because slots and cells can share coefficients; the caller zeroes the vector
      // beforehand.
      for (std::size_t k = 0; k < predictor.n_columns; ++k) gradient[k] += d_eta * x[k * n_design_rows_];
    }
  }
}

std::string linear_predictor_cells::cell_name(std::size_t cell) const {
  // The stored row is 0-based and the name counts from 1.
  return base_.cell_names[static_cast<std::size_t>(cell_base_[cell])] + " at covariate row " +
         std::to_string(cell_row_[cell] + 1);
}

}  // namespace likelihood
