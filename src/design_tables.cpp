// What the R front end reads of the compiled design instead of working it out
// again: which entry feeds each row of each accumulator in each cell, and the
// wording of a parameter vector of the wrong length.
#include <Rcpp.h>

#include <map>
#include <memory>
#include <string>

#include "design/design_checks.h"
#include "design/model_readers.h"

using namespace Rcpp;

// rt_model: the model object. Returns an integer array of dim (cells,
// parameters, accumulators), cells in the order of cell_names, parameters
// (rows) in the design's order, accumulators in the order of accumulators
// (not the cells' slots): element [c, k, a] is the position (from 1) among
// parameter_x_condition_names of the entry that gives accumulator a's
// parameter k in cell c, as the design's sources say. Its dimnames name the
// cells, parameters and accumulators. NULL for a model of type hyper, which
// has no parameter matrices.
// [[Rcpp::export(name = ".design_tables", rng = false)]]
SEXP design_tables(const S4& rt_model) {
  const std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  if (design->model_type == "hyper") return R_NilValue;  // no sources, no matrices
  const design::design_class& d = *design;

  // A source names a free entry or a constant; either is the first entry of
  // that name, as the design's sources are made.
  std::map<std::string, int> first_free;
  std::map<std::string, int> first_constant;
  for (uint64_t x = d.n_parameter_x_conditions; x-- > 0;)
    (d.is_free_parameter[x] ? first_free : first_constant)[d.parameter_x_condition_names[x]] = static_cast<int>(x) + 1;

  const R_xlen_t n_cells = static_cast<R_xlen_t>(d.n_cells);
  const R_xlen_t n_rows = static_cast<R_xlen_t>(d.n_parameters);
  const R_xlen_t n_accumulators = static_cast<R_xlen_t>(d.n_accumulators);
  IntegerVector entry(n_cells * n_rows * n_accumulators, NA_INTEGER);
  const bool by_node_1 = d.model_type == "lba";
  for (R_xlen_t slot = 0; slot < n_accumulators; ++slot)
    for (R_xlen_t c = 0; c < n_cells; ++c) {
      const R_xlen_t a = by_node_1 ? static_cast<R_xlen_t>(d.node_1_index[c][slot]) : slot;
      for (R_xlen_t k = 0; k < n_rows; ++k) {
        const design::parameter_source& source = d.parameter2condition[slot][c][k];
        const std::string& name = source[1] ? d.free_parameter_names[source[0]] : d.constant_names[source[0]];
        const std::map<std::string, int>& first = source[1] ? first_free : first_constant;
        entry[c + n_cells * (k + n_rows * a)] = first.at(name);
      }
    }
  entry.attr("dim") = Dimension(n_cells, n_rows, n_accumulators);
  entry.attr("dimnames") = List::create(wrap(d.cell_names), wrap(d.parameter_names), wrap(d.accumulators));
  return entry;
}

// "Invalid parameter vector: Expected length <expected>, but got <length>",
// as the compiled routines word it.
// [[Rcpp::export(name = ".parameter_length_message", rng = false)]]
std::string parameter_length_message(double expected, double length) {
  return design::parameter_length_message(static_cast<uint64_t>(expected), static_cast<uint64_t>(length));
}
