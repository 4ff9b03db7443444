#include "standard/standard_race_sampler.h"

#include <Rcpp.h>

#include <cmath>

#include "engine/tnorm_class.h"

namespace standard {

namespace {

// One drift of accumulator k in trial i, from its distribution.
double draw_drift(const kernels::standard_race_parameters& p, std::size_t k, std::size_t i) {
  const double d1 = p.drift_1[k][i], d2 = p.drift_2[k][i];
  switch (p.distribution) {
    case kernels::drift_distribution::norm:
      // Without spread the drift is its mean (a mean <= 0 never finishes,
      // the limit of the truncated normal too).
      if (d2 == 0) return d1;
      if (p.posdrift) return engine::tnorm_class(d1, d2, 0.0, R_PosInf).r();
      return d1 + d2 * norm_rand();
    case kernels::drift_distribution::gamma: return Rf_rgamma(d1, 1.0 / d2);
    // Frechet by inversion of an exponential: scale * E^(-1 / shape).
    case kernels::drift_distribution::frechet: return d2 * std::pow(exp_rand(), -1.0 / d1);
    case kernels::drift_distribution::lnorm: return std::exp(d1 + d2 * norm_rand());
  }
  return R_NaN;
}

}  // namespace

void sample_standard_race(const kernels::standard_race_parameters& p, std::size_t begin, std::size_t end, double* rt,
                          int* response) {
  const std::size_t n = p.n_accumulators;
  for (std::size_t i = begin; i < end; ++i) {
    double first = R_PosInf;
    int winner = NA_INTEGER;
    for (std::size_t k = 0; k < n; ++k) {
      const double start = p.A[k][i] * unif_rand();
      const double v = draw_drift(p, k, i);
      if (!(v > 0)) continue;
      const double finish = (p.b[k][i] - start) / v + p.t0[k][i];
      if (finish < first) {
        first = finish;
        winner = static_cast<int>(k) + 1;
      }
    }
    rt[i] = first + p.st0[i] * unif_rand();
    response[i] = winner;
  }
}

}  // namespace standard
