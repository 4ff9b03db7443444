// log_likelihood: the log-likelihood of observed trials under a model, for
// one free-parameter vector or for each column of a matrix of them.
#include <Rcpp.h>

#include <cmath>

#include "design/design_checks.h"
#include "design/model_readers.h"
#include "likelihood/design_log_likelihood.h"

using namespace Rcpp;

namespace {

// The trials as the R side prepares them: distinct response times grouped by
// cell, each with its count. Checked whole, since the object can be edited.
likelihood::prepared_trials check_prepared_trials(const IntegerVector& cell_start, const NumericVector& rt,
                                                  const NumericVector& weight, R_xlen_t n_cells) {
  const R_xlen_t n = rt.size();
  if (weight.size() != n)
    stop("weight must have one element per distinct response time; it has %.0f, rt has %.0f",
         static_cast<double>(weight.size()), static_cast<double>(n));
  if (cell_start.size() != n_cells + 1 || cell_start[0] != 0 || cell_start[n_cells] != n)
    stop("cell_start must have one element per cell of the model plus one (%.0f), rising from 0 to the length of rt "
         "(%.0f)", static_cast<double>(n_cells + 1), static_cast<double>(n));
  for (R_xlen_t c = 0; c < n_cells; ++c)
    if (!(cell_start[c + 1] >= cell_start[c]))
      stop("cell_start must not decrease; it falls at element %.0f", static_cast<double>(c + 2));
  for (R_xlen_t i = 0; i < n; ++i) {
    if (std::isnan(rt[i])) stop("rt of distinct response time %.0f is missing", static_cast<double>(i + 1));
    if (!(weight[i] > 0 && std::isfinite(weight[i])))
      stop("weight %.0f must be a count > 0; it is %f", static_cast<double>(i + 1), weight[i]);
  }
  // A cell's times are walked in ascending order (one running integral of
  // the density serves them all), so they must rise within every cell.
  for (R_xlen_t c = 0; c < n_cells; ++c)
    for (R_xlen_t i = cell_start[c] + 1; i < cell_start[c + 1]; ++i)
      if (!(rt[i] >= rt[i - 1]))
        stop("rt must rise within each cell; it falls at distinct response time %.0f", static_cast<double>(i + 1));
  return {cell_start.begin(), rt.begin(), weight.begin()};
}

}  // namespace

// rt_model: the model object; parameters: a free-parameter vector, or a
// matrix with one in each column; cell_start, rt, weight: the prepared
// trials (distinct response times grouped by cell in the order of the
// model's cell_names, cell c's from cell_start[c] up to cell_start[c + 1] - 1
// counted from 0, each standing for weight trials); min_density: the floor of
// every trial's density. One log-likelihood per parameter vector. Draws no
// random numbers, so R's generator state is not touched either.
// [[Rcpp::export(name = ".log_likelihood", rng = false)]]
NumericVector log_likelihood(const S4& rt_model, const NumericVector& parameters, const IntegerVector& cell_start,
                             const NumericVector& rt, const NumericVector& weight, double min_density) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  const bool is_matrix = Rf_isMatrix(parameters);
  const R_xlen_t length = is_matrix ? Rf_nrows(parameters) : parameters.size();
  const R_xlen_t n_vectors = is_matrix ? Rf_ncols(parameters) : 1;
  simulation::check_parameter_length(*design, length);
  simulation::check_engine_design(*design, "log_likelihood");
  if (design->model_type != "lba")
    stop("log_likelihood needs a model of type lba, whose cells put the responding accumulator first; "
         "this model is of type %s", design->model_type);
  const std::vector<bool> is_positive_drift = design::read_is_positive_drift(rt_model, *design);
  if (!(min_density >= 0 && std::isfinite(min_density))) stop("min_density must be a finite number >= 0");
  const likelihood::prepared_trials trials =
      check_prepared_trials(cell_start, rt, weight, static_cast<R_xlen_t>(design->n_cells));

  const std::vector<double> result = likelihood::design_log_likelihoods(
      *design, is_positive_drift, parameters.begin(), static_cast<std::size_t>(n_vectors), trials, min_density);
  return NumericVector(result.begin(), result.end());
}
