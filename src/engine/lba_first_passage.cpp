// First-passage density and distribution of one accumulator, and the
// survivor product that turns accumulator 1's density into its race density.
#include <Rcpp.h>

#include <cmath>

#include "engine/lba_class.h"
#include "engine/resource_limits.h"

namespace engine {

using kernels::first_passage;
using kernels::first_passage_at;
using kernels::r_normal;

namespace {

constexpr double density_floor = 1e-10;

// min(1, max(0, q)) in a form that lets NaN through.
inline double clamp_probability(double q) {
  if (q < 0.0) return 0.0;
  if (q > 1.0) return 1.0;
  return q;
}

}  // namespace

first_passage lba_class::evaluate_unfloored(double x, std::size_t i) const {
  return first_passage_at<r_normal>(x - t0_sampled[i], A[i], b[i], mean_v[i], sd_v[i], denom[i]);
}

first_passage lba_class::evaluate(double x, std::size_t i) const {
  // Before the non-decision time both values sit at the floor.
  if (x - t0_sampled[i] < 0) return {density_floor, density_floor};
  const first_passage raw = evaluate_unfloored(x, i);
  // fmax ignores NaN, so an undefined density becomes the floor.
  return {std::fmax(raw.density, density_floor), clamp_probability(raw.distribution)};
}

void lba_class::d(double x) { d(x, 0); }

void lba_class::d(double x, unsigned long long i) {
  decision_time = x - t0_sampled[i];
  pdf_value = evaluate(x, i).density;
}

void lba_class::p(double x, unsigned long long i) {
  decision_time = x - t0_sampled[i];
  cdf_value = evaluate(x, i).distribution;
}

// The distribution of accumulator i as the node-1 product reads it: floored
// at 1e-10 (before t0 that gives the survivor 0.9999999999).
static inline double node_1_distribution(const first_passage& fp) {
  return fp.distribution < density_floor ? density_floor : fp.distribution;
}

double lba_class::node_1_survivor_product(double x, double pdf, first_passage& last) const {
  for (uint32_t i = 1; i < n_accumulators; ++i) {
    last = evaluate(x, i);
    pdf = (1 - node_1_distribution(last)) * pdf;
    if (std::isnan(pdf)) pdf = density_floor;
  }
  return pdf;
}

void lba_class::p(double x) {
  if (n_accumulators < 2) return;
  first_passage last;
  pdf_value = node_1_survivor_product(x, pdf_value, last);
  // What the last accumulator of the product leaves in the result slots.
  decision_time = x - t0_sampled[n_accumulators - 1];
  cdf_value = node_1_distribution(last);
}

void lba_class::node_1_density(const double* x, std::size_t n, double* out) const {
  first_passage last;
  for (std::size_t k = 0; k < n; ++k) {
    interrupt_point(k);
    out[k] = node_1_survivor_product(x[k], evaluate(x[k], 0).density, last);
  }
}

}  // namespace engine
