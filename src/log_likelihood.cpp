// log_likelihood: the log-likelihood of observed trials under a model and a
// free-parameter vector.
#include <Rcpp.h>

#include <cmath>

#include "design/model_readers.h"
#include "likelihood/node_1_likelihood.h"
#include "design/design_checks.h"

using namespace Rcpp;

// rt_model: the model object; parameters: the free-parameter vector; cell:
// the cell of every trial, 1-based in the order of the model's cell_names;
// rt: the response times; min_density: the floor of every trial's density.
// Draws no random numbers, so R's generator state is not touched either.
// [[Rcpp::export(name = ".log_likelihood", rng = false)]]
double log_likelihood(const S4& rt_model, const NumericVector& parameters, const IntegerVector& cell,
                      const NumericVector& rt, double min_density) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  simulation::check_parameter_length(*design, parameters.size());
  simulation::check_engine_design(*design, "log_likelihood");
  if (design->model_type != "lba")
    stop("log_likelihood needs a model of type lba, whose cells put the responding accumulator first; "
         "this model is of type %s", design->model_type);
  const std::vector<bool> is_positive_drift = design::read_is_positive_drift(rt_model, *design);

  if (cell.size() != rt.size())
    stop("cell and rt must have one element per trial; they have %d and %d elements",
         static_cast<int>(cell.size()), static_cast<int>(rt.size()));
  if (!(min_density >= 0 && std::isfinite(min_density))) stop("min_density must be a finite number >= 0");
  const int n_cells = static_cast<int>(design->n_cells);
  std::vector<int> cell0(cell.size());
  for (R_xlen_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == NA_INTEGER || cell[i] < 1 || cell[i] > n_cells)
      stop("cell %d of trial %d is not a cell of the model (1 to %d)", cell[i], static_cast<int>(i + 1), n_cells);
    if (std::isnan(rt[i])) stop("rt of trial %d is missing", static_cast<int>(i + 1));
    cell0[i] = cell[i] - 1;
  }

  return likelihood::design_log_likelihood(*design, is_positive_drift, as<std::vector<double>>(parameters),
                                           cell0.data(), rt.begin(), static_cast<std::size_t>(rt.size()),
                                           min_density);
}
