/*
 * Turns R's race list into the kernels' parameter struct without copying its numeric vectors,
 * stopping with an R error on a wrong type, length or code. The accumulator count is read first,
 * since it fixes how long each per-accumulator list must be. The same count bounds the responses.
 */
#include "standard/race_from_r.h"

#include <string>

namespace standard {

namespace {

// Integer vectors are refused, not coerced: the result points into x, and a converted copy could
// be freed while still in use.
kernels::recycled column(SEXP x, const std::string& name) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) < 1) Rcpp::stop("%s must be a numeric vector with at least one value", name);
  return {REAL(x), static_cast<std::size_t>(XLENGTH(x))};
}

std::vector<kernels::recycled> columns(const Rcpp::List& race, const char* name, std::size_t n_accumulators) {
  const Rcpp::List per_accumulator = race[name];
  if (static_cast<std::size_t>(per_accumulator.size()) != n_accumulators)
    Rcpp::stop("%s must hold one vector per accumulator", name);
  std::vector<kernels::recycled> out;
  out.reserve(n_accumulators);
  for (std::size_t k = 0; k < n_accumulators; ++k) out.push_back(column(per_accumulator[k], name));
  return out;
}

}  // namespace

kernels::standard_race_parameters race_from_r(const Rcpp::List& race) {
  const int n = Rcpp::as<int>(race["n_accumulators"]);
  const int distribution = Rcpp::as<int>(race["distribution"]);
  // Tested before the casts, where a negative count would become huge. NA is the smallest int, so
  // both tests catch it.
  if (n < 1) Rcpp::stop("a race needs at least one accumulator");
  if (distribution < 0 || distribution > 3) Rcpp::stop("distribution must be 0 to 3");
  const std::size_t n_accumulators = static_cast<std::size_t>(n);
  return {n_accumulators,
          static_cast<kernels::drift_distribution>(distribution),
          Rcpp::as<bool>(race["posdrift"]),
          columns(race, "A", n_accumulators),
          columns(race, "b", n_accumulators),
          columns(race, "t0", n_accumulators),
          columns(race, "drift_1", n_accumulators),
          columns(race, "drift_2", n_accumulators),
          column(race["st0"], "st0")};
}

// NA is tested first because it would fail the lower bound. With 2 accumulators, 1, 2 and NA pass;
// 0 and 3 stop.
void check_responses(const Rcpp::IntegerVector& response, std::size_t n_accumulators) {
  for (R_xlen_t i = 0; i < response.size(); ++i)
    if (response[i] != NA_INTEGER && (response[i] < 1 || static_cast<std::size_t>(response[i]) > n_accumulators))
      Rcpp::stop("response must be an accumulator number from 1 to %d", static_cast<int>(n_accumulators));
}

}  // namespace standard
