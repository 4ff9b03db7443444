// fptpdf and fptcdf: density and distribution of the first accumulator alone.
#include <Rcpp.h>

#include "bridge/engine_setup.h"
#include "engine/lba_class.h"
#include "engine/resource_limits.h"

using namespace Rcpp;

// [[Rcpp::export(.fptpdf)]]
NumericVector fptpdf(NumericVector x, NumericMatrix parameter_r, LogicalVector is_positive_drift, bool debug) {
  engine::lba_class engine = bridge::load_engine(parameter_r, is_positive_drift);
  if (debug) engine.print_parameters("");
  NumericVector out(x.size());
  for (R_xlen_t k = 0; k < x.size(); ++k) {
    engine::interrupt_point(k);
    out[k] = engine.evaluate(x[k], 0).density;
  }
  return out;
}

// [[Rcpp::export(.fptcdf)]]
NumericVector fptcdf(NumericVector x, NumericMatrix parameter_r, LogicalVector is_positive_drift, bool debug) {
  engine::lba_class engine = bridge::load_engine(parameter_r, is_positive_drift);
  if (debug) engine.print_parameters("");
  NumericVector out(x.size());
  const double t0 = engine.t0_sampled[0];
  // Unlike the race survivors, nothing finished before t0 counts as 0 here.
  for (R_xlen_t k = 0; k < x.size(); ++k) {
    engine::interrupt_point(k);
    out[k] = x[k] - t0 < 0 ? 0.0 : engine.evaluate(x[k], 0).distribution;
  }
  return out;
}
