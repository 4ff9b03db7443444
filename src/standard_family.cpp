// dLBA, pLBA, qLBA, rLBA: the standard LBA's defective density, distribution
// and quantile of a response, and random trials, with parameters per trial.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>

#include "engine/resource_limits.h"
#include "parallel/for_each_task.h"
#include "parallel/thread_count.h"
#include "standard/standard_race_sampler.h"
#include "standard/race_from_r.h"
#include "standard/trial_loops.h"

using namespace Rcpp;

namespace {

// A trial's work in units of one closed-form density (threads_for): the
// integrals over st0, time and the quantile's root search cost more.
double density_work(const kernels::standard_race_parameters& p) {
  const bool has_st0 = std::any_of(p.st0.values, p.st0.values + p.st0.length, [](double s) { return s > 0; });
  return has_st0 ? 16 : 1;
}
constexpr double distribution_work = 32;
constexpr double quantile_work = 512;

// Runs body(begin, end) over [0, n) in blocks, letting the user interrupt
// between blocks, so that the loops inside stay free of R calls.
template <class Body>
void in_blocks(std::size_t n, Body body) {
  constexpr std::size_t block = 8192;
  for (std::size_t begin = 0; begin < n; begin += block) {
    body(begin, std::min(n, begin + block));
    Rcpp::checkUserInterrupt();
  }
}

// The race of a call, its lengths and responses checked.
kernels::standard_race_parameters checked_race(const NumericVector& x, const IntegerVector& response, const List& race,
                                           const char* x_name) {
  kernels::standard_race_parameters p = standard::race_from_r(race);
  if (response.size() != x.size()) stop("%s and response must have one element per trial", x_name);
  standard::check_responses(response, p.n_accumulators);
  return p;
}

// out[i] for each of the n trials of the checked race p: loop(p, begin, end,
// out, workspace) run over blocks of trials on the threads of lba_threads(),
// each thread with a
// workspace of its own. Every trial's value is its own, so the result does
// not depend on the number of threads; loop must not call into R on more
// than one thread.
template <class Loop>
NumericVector over_all_trials(const kernels::standard_race_parameters& p, R_xlen_t n_trials, Loop loop,
                              double work_per_trial, std::size_t block = 512) {
  NumericVector out(no_init(n_trials));
  double* values = out.begin();
  // The gamma and Frechet kernels use R's gamma functions, which may warn
  // (an R call): they stay on R's thread.
  const bool uses_r_math =
      p.distribution == kernels::drift_distribution::gamma || p.distribution == kernels::drift_distribution::frechet;
  const int threads = uses_r_math ? 1 : parallel::threads_for(work_per_trial * static_cast<double>(n_trials));
  std::vector<standard::trial_workspace> workspaces(static_cast<std::size_t>(threads),
                                                    standard::trial_workspace(p.n_accumulators));
  const std::size_t n = static_cast<std::size_t>(n_trials);
  parallel::for_each_task((n + block - 1) / block, threads, [&](std::size_t k, int thread) {
    loop(p, k * block, std::min(n, (k + 1) * block), values, workspaces[static_cast<std::size_t>(thread)]);
  });
  return out;
}

}  // namespace

// rt: response times (seconds); response: accumulator numbers from 1 (or
// NA), one per trial; race: the parameters as the R front end builds them.
// The closed forms and quadratures run on the engine's fast normal
// functions, as log_likelihood does: within 1e-13 relative of R's, at about
// half the cost. The trials are spread over the threads of lba_threads().
// [[Rcpp::export(name = ".dLBA", rng = false)]]
NumericVector dLBA(const NumericVector& rt, const IntegerVector& response, const List& race) {
  const kernels::standard_race_parameters p = checked_race(rt, response, race, "rt");
  const double* times = rt.begin();
  const int* responses = response.begin();
  return over_all_trials(p, rt.size(), [=](const kernels::standard_race_parameters& p, std::size_t begin,
                                           std::size_t end, double* out, standard::trial_workspace& w) {
    standard::density_of_trials<kernels::fast_normal>(p, times, responses, begin, end, out, w);
  }, density_work(p));
}

// With the same parameters in every trial, the trials are taken in order of
// time and integrated between neighbours; otherwise each on its own, on the
// threads of lba_threads().
// [[Rcpp::export(name = ".pLBA", rng = false)]]
NumericVector pLBA(const NumericVector& rt, const IntegerVector& response, const List& race) {
  const kernels::standard_race_parameters p = checked_race(rt, response, race, "rt");
  const double* times = rt.begin();
  const int* responses = response.begin();
  if (!p.same_in_every_trial())
    return over_all_trials(p, rt.size(), [=](const kernels::standard_race_parameters& p, std::size_t begin,
                                             std::size_t end, double* out, standard::trial_workspace& w) {
      standard::distribution_of_trials<kernels::fast_normal>(p, times, responses, begin, end, out, w);
    }, distribution_work);
  // Each distribution builds on the previous time's: one thread.
  NumericVector out(no_init(rt.size()));
  standard::trial_workspace w(p.n_accumulators);
  standard::distribution_of_same_race_trials<kernels::fast_normal>(p, rt.begin(), response.begin(),
                                                               static_cast<std::size_t>(rt.size()), out.begin(), w);
  return out;
}

// p: probabilities; lower, upper: the interval searched; scale_p, scale_max:
// quantiles of p times the probability of finishing by scale_max.
// A quantile costs a root search over quadratures (up to a millisecond), so
// its blocks are short enough for the user to interrupt a long call within
// seconds.
constexpr std::size_t quantile_block = 8;

// [[Rcpp::export(name = ".qLBA", rng = false)]]
NumericVector qLBA(const NumericVector& p, const IntegerVector& response, const List& race, double lower,
                   double upper, bool scale_p, double scale_max) {
  const kernels::standard_race_parameters checked = checked_race(p, response, race, "p");
  const double* probabilities = p.begin();
  const int* responses = response.begin();
  return over_all_trials(checked, p.size(), [=](const kernels::standard_race_parameters& parameters,
                                                std::size_t begin, std::size_t end, double* out,
                                                standard::trial_workspace& w) {
    standard::quantile_of_trials<kernels::fast_normal>(parameters, probabilities, responses, begin, end, lower, upper,
                                                   scale_p, scale_max, out, w);
  }, quantile_work, quantile_block);
}

// n: the number of trials (checked by the front end: a whole number from 0
// to the largest integer). A data frame rt, response.
// [[Rcpp::export(name = ".rLBA")]]
List rLBA(double n, const List& race) {
  const kernels::standard_race_parameters p = standard::race_from_r(race);
  if (!(n >= 0 && n <= R_LEN_T_MAX && n == std::floor(n))) stop("n must be a whole number from 0 to %d", R_LEN_T_MAX);
  engine::check_memory(n, sizeof(double) + sizeof(int), "n = " + engine::counted(n, "trial"));
  const R_xlen_t trials = static_cast<R_xlen_t>(n);
  NumericVector rt(no_init(trials));
  IntegerVector response(no_init(trials));
  in_blocks(trials, [&](std::size_t begin, std::size_t end) {
    standard::sample_standard_race(p, begin, end, rt.begin(), response.begin());
  });
  List out = List::create(Named("rt") = rt, Named("response") = response);
  out.attr("class") = "data.frame";
  out.attr("row.names") = IntegerVector::create(NA_INTEGER, -static_cast<int>(trials));
  return out;
}
