// dlba and n1PDF: race densities at observed times.
#include <Rcpp.h>

#include "bridge/engine_setup.h"
#include "bridge/r_conversions.h"
#include "engine/lba_class.h"
#include "engine/random_number_contract.h"
#include "engine/resource_limits.h"

using namespace Rcpp;

// [[Rcpp::export(.dlba)]]
List dlba(NumericVector x, NumericMatrix parameter_r, LogicalVector is_positive_drift, bool debug) {
  engine::lba_class engine = bridge::load_engine(parameter_r, is_positive_drift);
  if (debug) engine.print_parameters("");
  // One result vector per accumulator, filled in place by the engine.
  const std::size_t n = engine.n_accumulators;
  // The list is allocated up front, one column of x.size() values per accumulator, because the
  // engine writes through raw pointers and cannot grow it.
  List out = engine::new_numeric_columns(
      n, x.size(), "densities at " + engine::counted(x.size(), "time") + " for " + engine::counted(n, "accumulator"));
  const std::vector<double*> rows = bridge::column_pointers(out);
  engine.dlba_all(x.begin(), x.size(), rows.data());
  return out;
}

// [[Rcpp::export(.n1PDF)]]
NumericVector n1PDF(NumericVector x, NumericMatrix parameter_r, LogicalVector is_positive_drift, bool debug) {
  // Both conversions can stop with an error, so they run before the engine below is touched.
  const std::vector<std::vector<double>> rows = bridge::parameter_rows(parameter_r);
  const std::vector<bool> flags = bridge::drift_flags(is_positive_drift, rows[0].size());
  // Bound by reference: set_parameters changes the very object that n1PDF_engine() hands out,
  // unlike the local engine in dlba.
  engine::lba_class& engine = engine::n1PDF_engine();
  engine.set_parameters(rows, flags);
  const bool ok = engine.validate_parameters(debug);
  if (!ok || debug) engine.print_parameters("");
  NumericVector out(x.size());
  // For parameters that fail validation this is skipped, and the caller gets the zeros
  // NumericVector starts with, one per time.
  if (ok) engine.node_1_density(x.begin(), x.size(), out.begin());
  return out;
}
