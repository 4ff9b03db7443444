// condition_matrices: the parameter matrix of every condition of a model, by
// the design's own fill rule, for the R layers that evaluate or simulate the
// standard model condition by condition.
#include <Rcpp.h>

#include "design/cell_names.h"
#include "design/design_checks.h"
#include "design/fill_cell.h"
#include "design/model_readers.h"

using namespace Rcpp;

// One matrix per condition, in the order of the model's cells: the cell of
// the condition whose response is the first accumulator, whose slots are the
// accumulators in the model's order. Rows A, b, mean_v, sd_v, st0, t0 (b =
// A + B where the model has B), one column per accumulator. Draws nothing.
// [[Rcpp::export(name = ".condition_matrices", rng = false)]]
List condition_matrices(const S4& rt_model, const NumericVector& parameters) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  design::check_parameter_length(*design, parameters.size());
  design::check_engine_design(*design, "condition_matrices");
  design::check_conditions(*design, "condition_matrices");
  const std::vector<double> values = as<std::vector<double>>(parameters);
  const std::size_t n_slots = design->n_accumulators;
  const std::string& first = design->accumulators[0];

  std::vector<std::string> conditions;
  std::vector<NumericMatrix> matrices;
  for (uint64_t i = 0; i < design->n_cells; ++i) {
    const design::CellNameParts parts = design::parse_cell_name(design->cell_names[i]);
    if (!parts.found || parts.response != first) continue;
    const std::vector<std::vector<double>>& filled = design::fill_cell(*design, i, values);
    NumericMatrix matrix(6, static_cast<int>(n_slots));
    for (int k = 0; k < 6; ++k)
      for (std::size_t j = 0; j < n_slots; ++j) matrix(k, static_cast<int>(j)) = filled[k][j];
    rownames(matrix) = CharacterVector::create("A", "b", "mean_v", "sd_v", "st0", "t0");
    colnames(matrix) = wrap(design->accumulators);
    conditions.push_back(parts.condition);
    matrices.push_back(matrix);
  }
  List out = wrap(matrices);
  out.names() = wrap(conditions);
  return out;
}
