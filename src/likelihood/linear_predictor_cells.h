// The cells of a formula model: one per distinct row of covariates with one
// response, each parameter of each accumulator the inverse link of its linear
// predictor, the design-matrix row of that covariate row and accumulator
// times the parameter's coefficients.
#ifndef TEVRANE_LIKELIHOOD_LINEAR_PREDICTOR_CELLS_H
#define TEVRANE_LIKELIHOOD_LINEAR_PREDICTOR_CELLS_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "design/design_class.h"
#include "likelihood/cell_source.h"

namespace likelihood {

enum class link_function { identity, log };

// One parameter's linear predictor: its design matrix x, column-major with
// n_design_rows rows (covariate row r, accumulator a at r * n_accumulators +
// a) and n_columns columns, whose coefficients stand at offset in the
// coefficient vector.
struct linear_predictor {
  const double* x;
  std::size_t n_columns;
  std::size_t offset;
  link_function link;
};

// The six rows in the design's order A, B, mean_v, sd_v, st0, t0.
constexpr std::size_t n_formula_rows = 6;

class linear_predictor_cells : public cell_source {
 public:
  // base: the model's design, whose cells give each formula cell its slots
  // (node_1_index) and its name; cell_base[c] and cell_row[c] (0-based):
  // formula cell c's cell of the design and covariate row.
  // by_accumulator[p]: row p's design matrix varies with the accumulator
  // alone (A ~ 1, B ~ R), as prepared once with the trials.
  linear_predictor_cells(const design::design_class& base, std::size_t n_cells, const int* cell_base,
                         const int* cell_row, std::size_t n_design_rows,
                         const std::array<linear_predictor, n_formula_rows>& predictors, std::size_t n_coefficients,
                         const std::array<bool, n_formula_rows>& by_accumulator);
  std::size_t n_cells() const override { return n_cells_; }
  std::size_t n_slots() const override { return base_.n_accumulators; }
  std::size_t n_values() const override { return n_coefficients_; }
  const std::vector<std::vector<double>>& fill(std::size_t cell, const double* vector) override;
  unsigned slot_accumulator(std::size_t cell, std::size_t slot) const override {
    return base_.node_1_index[static_cast<std::size_t>(cell_base_[cell])][slot];
  }
  void add_gradient(std::size_t cell, const double* vector, const double* matrix_gradient,
                    double* vector_gradient) const override;
  std::string cell_name(std::size_t cell) const override;
  // A race per covariate row: fast_normal's denominators.
  bool engine_denominators() const override { return false; }

 private:
  // The linear predictor of row p at row `row` of its design matrix.
  double eta(std::size_t p, std::size_t row, const double* vector) const;
  // The values of the rows that vary with the accumulator alone (A ~ 1,
  // B ~ R) under `vector`, worked out once per vector into cached_.
  void cache_accumulator_rows(const double* vector) const;
  // Row p's value for accumulator a of the covariate row whose first design
  // row is first_row.
  double value(std::size_t p, std::size_t first_row, std::size_t a, const double* vector) const;

  const design::design_class& base_;
  std::size_t n_cells_;
  const int *cell_base_, *cell_row_;
  std::size_t n_design_rows_;
  std::array<linear_predictor, n_formula_rows> predictors_;
  std::size_t n_coefficients_;
  std::vector<std::vector<double>> matrix_;
  std::array<bool, n_formula_rows> by_accumulator_;
  // The values of the rows that vary by accumulator alone under the vector
  // they were worked out for ([p * n_accumulators + a]).
  mutable const double* cached_vector_ = nullptr;
  mutable std::vector<double> cached_;
};

}  // namespace likelihood

#endif
