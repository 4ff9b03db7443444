// The standard LBA's density, distribution and quantile over a range of
// trials [begin, end): plain loops over trial indices that call nothing of
// R's interpreter, allocate nothing and write only out[begin, end) and the
// caller's workspace, so that ranges can run on threads of their own (one
// workspace each). Normal chooses the normal functions (kernels::fast_normal
// for the family). response holds accumulator numbers from 1, or
// NA_INTEGER; a missing time, probability or response gives NA.
#ifndef TEVRANE_STANDARD_TRIAL_LOOPS_H
#define TEVRANE_STANDARD_TRIAL_LOOPS_H

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/standard_race.h"
#include "standard/trial_distribution.h"

namespace standard {

// A trial without a time (or probability) x or without a response; its
// value is x itself when x is NaN (NA stays NA, NaN NaN), NA otherwise.
inline bool is_missing(double x, int response) { return std::isnan(x) || response == NA_INTEGER; }
inline double missing_value(double x) { return std::isnan(x) ? x : NA_REAL; }

// What one function asks of trial i, its race loaded: the value for x.
template <class Normal, class Value>
void over_trials(const kernels::standard_race_parameters& p, const double* x, const int* response, std::size_t begin,
                 std::size_t end, double* out, trial_workspace& w, Value value) {
  for (std::size_t i = begin; i < end; ++i) {
    if (is_missing(x[i], response[i])) {
      out[i] = missing_value(x[i]);
      continue;
    }
    w.race.load<Normal>(p, i);
    out[i] = value(static_cast<std::size_t>(response[i] - 1), x[i]);
  }
}

template <class Normal>
void density_of_trials(const kernels::standard_race_parameters& p, const double* rt, const int* response,
                       std::size_t begin, std::size_t end, double* out, trial_workspace& w) {
  kernels::with_drift_kernel<Normal>(p.distribution, [&](auto kernel) {
    using Kernel = decltype(kernel);
    over_trials<Normal>(p, rt, response, begin, end, out, w, [&](std::size_t r, double t) {
      return trial_density<Kernel>(w, r, t);
    });
  });
}

template <class Normal>
void distribution_of_trials(const kernels::standard_race_parameters& p, const double* rt, const int* response,
                            std::size_t begin, std::size_t end, double* out, trial_workspace& w) {
  kernels::with_drift_kernel<Normal>(p.distribution, [&](auto kernel) {
    using Kernel = decltype(kernel);
    over_trials<Normal>(p, rt, response, begin, end, out, w,
                        [&](std::size_t r, double t) { return trial_distribution<Kernel>(w, r, t); });
  });
}

// distribution_of_trials over all n trials of a race whose parameters are
// the same in every trial: per response, the trials in order of time, each
// distribution the previous one plus the integral between the two times.
// Allocates one index array per call.
template <class Normal>
void distribution_of_same_race_trials(const kernels::standard_race_parameters& p, const double* rt, const int* response,
                                      std::size_t n, double* out, trial_workspace& w) {
  std::vector<std::size_t> order;
  order.reserve(n);
  w.race.load<Normal>(p, 0);
  kernels::with_drift_kernel<Normal>(p.distribution, [&](auto kernel) {
    using Kernel = decltype(kernel);
    for (std::size_t r = 0; r < p.n_accumulators; ++r) {
      order.clear();
      for (std::size_t i = 0; i < n; ++i)
        if (response[i] == static_cast<int>(r) + 1 && !std::isnan(rt[i])) order.push_back(i);
      std::sort(order.begin(), order.end(), [rt](std::size_t a, std::size_t b) { return rt[a] < rt[b]; });
      distribution_by_increments<Kernel>(w, r, rt, order.data(), order.size(), out);
    }
  });
  for (std::size_t i = 0; i < n; ++i)
    if (is_missing(rt[i], response[i])) out[i] = missing_value(rt[i]);
}

// The quantile of each trial's probability, over trials [begin, end).
//
// @param p the trials' race parameters.
// @param prob each trial's probability.
// @param response each trial's responder, from 1 (or NA_INTEGER).
// @param begin, end the run of trials.
// @param lower, upper the range searched.
// @param scale_p whether prob[i] is a share of the response's probability
//   of finishing by scale_max rather than a probability itself.
// @param scale_max the time that probability is taken at.
// @param out room for a quantile per trial, NaN where the distribution
//   stays below the target in the range.
// @param w the thread's workspace.
template <class Normal>
void quantile_of_trials(const kernels::standard_race_parameters& p, const double* prob, const int* response,
                        std::size_t begin, std::size_t end, double lower, double upper, bool scale_p,
                        double scale_max, double* out, trial_workspace& w) {
  kernels::with_drift_kernel<Normal>(p.distribution, [&](auto kernel) {
    using Kernel = decltype(kernel);
    over_trials<Normal>(p, prob, response, begin, end, out, w, [&](std::size_t r, double q) {
      const double target = scale_p ? q * trial_distribution<Kernel>(w, r, scale_max) : q;
      const double t = trial_quantile<Kernel>(w, r, target, lower, upper);
      return std::isnan(t) ? NA_REAL : t;
    });
  });
}

}  // namespace standard

#endif
