// likelihood::cell_source: where the likelihood's cells get their parameter
// matrices from a parameter vector, and how the derivatives with respect to
// a matrix go back to that vector. A design's cells fill through the design's
// fill rule (design_cells); a formula model's cells, one per distinct row of
// covariates and response, fill from linear predictors (linear_predictor_cells.h).
#ifndef TEVRANE_LIKELIHOOD_CELL_SOURCE_H
#define TEVRANE_LIKELIHOOD_CELL_SOURCE_H

#include <cstddef>
#include <string>
#include <vector>

#include "design/design_class.h"

namespace likelihood {

class cell_source {
 public:
  virtual ~cell_source() = default;
  virtual std::size_t n_cells() const = 0;
  virtual std::size_t n_slots() const = 0;
  // The length of one parameter vector.
  virtual std::size_t n_values() const = 0;
  // Cell `cell`'s matrix (the engine's six rows, b = A + B, one column per
  // slot) from one parameter vector; the reference stays valid until the
  // next call. Allocates nothing.
  virtual const std::vector<std::vector<double>>& fill(std::size_t cell, const double* vector) = 0;
  // The accumulator in slot k of cell `cell` (slot 0 is node 1).
  virtual unsigned slot_accumulator(std::size_t cell, std::size_t slot) const = 0;
  // Adds to vector_gradient (n_values()) the derivatives that reach the
  // vector from matrix_gradient, the derivatives with respect to the
  // entries of the cell's filled matrix (row * n_slots + slot, six rows),
  // at `vector`, the parameter vector the cell was filled from.
  virtual void add_gradient(std::size_t cell, const double* vector, const double* matrix_gradient,
                            double* vector_gradient) const = 0;
  virtual std::string cell_name(std::size_t cell) const = 0;
  // Whether the truncation denominators are R's pnorm, as the engine's, so
  // that the cells give the distribution routines' values to the last bit;
  // otherwise fast_normal's (within 1e-13 relative), which also serves their
  // derivatives.
  virtual bool engine_denominators() const { return true; }
};

// The cells of a design, filled by design::fill_cell.
class design_cells : public cell_source {
 public:
  explicit design_cells(design::design_class& design) : design_(design), vector_(design.n_free_parameters) {}
  std::size_t n_cells() const override { return design_.n_cells; }
  std::size_t n_slots() const override { return design_.n_accumulators; }
  std::size_t n_values() const override { return design_.n_free_parameters; }
  const std::vector<std::vector<double>>& fill(std::size_t cell, const double* vector) override;
  unsigned slot_accumulator(std::size_t cell, std::size_t slot) const override {
    return design_.node_1_index[cell][slot];
  }
  void add_gradient(std::size_t cell, const double* vector, const double* matrix_gradient,
                    double* vector_gradient) const override;
  std::string cell_name(std::size_t cell) const override { return design_.cell_names[cell]; }

 private:
  design::design_class& design_;
  std::vector<double> vector_;
};

}  // namespace likelihood

#endif
