// One participant of a formula model as a gradient-based sampler asks for
// it: the formula cells, their design matrices and the trials owned, then a
// vector of free coefficients in, the log-likelihood and its derivatives
// with respect to those coefficients out, through the linear predictors'
// chain rule, with no R object touched per evaluation.
#ifndef TEVRANE_LIKELIHOOD_FORMULA_PARTICIPANT_H
#define TEVRANE_LIKELIHOOD_FORMULA_PARTICIPANT_H

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "design/compiled_model.h"
#include "likelihood/linear_predictor_cells.h"
#include "likelihood/participant_likelihood.h"

namespace likelihood {

// Owned copies of a participant's formula cells: each cell's cell of the
// model and covariate row (0-based), and per row A, B, mean_v, sd_v, st0, t0
// its design matrix (column-major, n_design_rows rows), the offset of its
// coefficients in the full coefficient vector and its link. full holds the
// full vector with the fixed coefficients in place; free[i] is where free
// coefficient i goes in it.
struct owned_formula_cells {
  std::vector<int> cell_base, cell_row;
  std::size_t n_design_rows = 0;
  std::array<std::vector<double>, n_formula_rows> x;
  std::array<std::size_t, n_formula_rows> offset{};
  std::array<link_function, n_formula_rows> link{};
  std::vector<double> full;
  std::vector<int> free;
  // pc's linear predictor, with a contaminant: its design matrix over the
  // covariate rows (column-major), the offset of its coefficients in full,
  // its link (logit or identity) and each formula cell's covariate row.
  std::vector<double> pc_x;
  std::size_t pc_offset = 0;
  bool pc_logit = true;
  std::vector<int> pc_cell_row;
};

class formula_participant : public participant {
 public:
  // model: the model of the formula model's factors.
  formula_participant(std::shared_ptr<design::compiled_model> model, owned_formula_cells cells,
                      std::vector<int> cell_start, std::vector<double> rt, std::vector<double> weight,
                      double min_density, owned_data_terms terms);

  std::size_t n_parameters() const override { return cells_.free.size(); }
  // Not reentrant: the full coefficient vector and the cells' matrices are
  // the object's own.
  double value_and_gradient(const double* parameters, double* gradient) override;

 private:
  std::shared_ptr<design::compiled_model> model_;
  owned_formula_cells cells_;
  std::vector<int> cell_start_;
  std::vector<double> rt_, weight_;
  double min_density_;
  owned_data_terms owned_;
  std::size_t n_row_coefficients_ = 0, n_covariate_rows_ = 0;
  // pc of each formula cell, of each covariate row and its link's slope
  // there, pc's derivatives per cell and per covariate row.
  std::vector<double> pc_, pc_row_, pc_slope_, pc_gradient_, pc_row_gradient_;
  data_terms terms_;
  std::array<linear_predictor, n_formula_rows> predictors_;
  // Rows whose design matrix repeats its first covariate row's rows: they
  // vary with the accumulator alone.
  std::array<bool, n_formula_rows> by_accumulator_{};
  std::vector<double> full_gradient_;
};

}  // namespace likelihood

#endif
