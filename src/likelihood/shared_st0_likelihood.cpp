#include "likelihood/shared_st0_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/gauss_legendre_4.h"
#include "likelihood/density_over_t0.h"
#include "likelihood/log_sum.h"

namespace likelihood {

namespace {

// Below this width a piece of H is one 4-point Gauss-Legendre rule (exact
// for polynomials of degree 7; the race density varies on scales of tens of
// milliseconds); wider pieces, in the sparse tails of the data, are
// integrated adaptively.
constexpr double short_piece = 0.005;

// st0 at least this large: H is accumulated in long double, so the
// difference H(rt) - H(rt - st0) keeps about 1e-12 of relative precision.
constexpr double smallest_shared_st0 = 1e-4;

}  // namespace

bool shares_st0(const double* st0, std::size_t n_accumulators) {
  if (n_accumulators == 0 || !(st0[0] >= smallest_shared_st0)) return false;
  return std::all_of(st0, st0 + n_accumulators, [first = st0[0]](double s) { return s == first; });
}

double shared_st0_log_likelihood(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                                 const double* rt, const double* weight, std::size_t n, double min_density,
                                 gauss_kronrod& quadrature) {
  // h(tau): the race density at U = 0 of an observed time tau.
  std::vector<double> no_st0(n_accumulators, 0.0);
  struct clock_density {
    race_density_at_u<node_1_race> at;
    double operator()(double tau) {
      at.rt = tau;
      return at(0.0);
    }
  } h{{race, n_accumulators, 0, t0, no_st0.data(), 0.0}};

  // The cuts: node 1 starts at t0_0, the others' distributions bend at t0_k.
  std::vector<double> bends(t0, t0 + n_accumulators);
  std::sort(bends.begin(), bends.end());
  const double start = t0[0];

  // H at the lower ends rt_i - st0 and at the upper ends rt_i, walking both
  // ascending sequences and the bends in one pass.
  std::vector<long double> H_lower(n), H_upper(n);
  long double H = 0.0L;
  double at = -INFINITY;
  auto advance = [&](double to) {
    // An infinite time adds nothing: its density is 0.
    if (!(to > at) || !std::isfinite(to)) return;
    const double from = std::max(at, start);
    at = to;
    if (!(to > from)) return;
    if (to - from <= short_piece) {
      H += lba::gauss_legendre_4::integrate(h, from, to);
    } else {
      const double cuts[2] = {from, to};
      H += quadrature.integrate(h, cuts, 2);
    }
  };
  std::size_t i = 0, j = 0, k = 0;
  while (i < n || j < n) {
    const double lower_next = i < n ? rt[i] - st0 : INFINITY;
    const double upper_next = j < n ? rt[j] : INFINITY;
    const double next = std::min(lower_next, upper_next);
    while (k < bends.size() && bends[k] < next) advance(bends[k++]);
    advance(next);
    if (lower_next <= upper_next) {
      H_lower[i++] = H;
    } else {
      // No interrupt check here: this runs on the likelihood's threads, and
      // the caller lets the user interrupt between blocks.
      H_upper[j++] = H;
    }
  }

  log_sum sum;
  for (std::size_t m = 0; m < n; ++m) {
    const double density = static_cast<double>((H_upper[m] - H_lower[m]) / st0);
    sum.add(std::max(density, min_density), weight[m]);
  }
  return sum.value();
}

}  // namespace likelihood
