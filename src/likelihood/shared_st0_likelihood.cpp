#include "likelihood/shared_st0_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/race_view.h"
#include "engine/resource_limits.h"
#include "likelihood/density_over_t0.h"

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

template <class F>
double gauss_legendre_4(F& f, double a, double b) {
  static const double x[2] = {0.33998104358485626, 0.86113631159405258};
  static const double w[2] = {0.65214515486254614, 0.34785484513745386};
  const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
  double sum = 0.0;
  for (int j = 0; j < 2; ++j) sum += w[j] * (f(middle - half * x[j]) + f(middle + half * x[j]));
  return half * sum;
}

}  // namespace

bool shares_st0(const lba::lba_class& engine) {
  const double st0 = engine.st0[0];
  if (!(st0 >= smallest_shared_st0)) return false;
  return std::all_of(engine.st0.begin(), engine.st0.end(), [st0](double s) { return s == st0; });
}

double node_1_log_likelihood_shared_st0(const lba::lba_class& engine, const double* rt, std::size_t n,
                                        double min_density, gauss_kronrod& quadrature) {
  const std::size_t n_acc = engine.n_accumulators;
  const double st0 = engine.st0[0];
  const lba::race_view<lba::normal_drift<lba::fast_normal>> race{
      engine.A.data(), engine.b.data(), engine.mean_v.data(), engine.sd_v.data(), engine.denom.data()};
  // h(tau): the race density at U = 0 of an observed time tau.
  std::vector<double> no_st0(n_acc, 0.0);
  struct clock_density {
    race_density_at_u<lba::race_view<lba::normal_drift<lba::fast_normal>>> at;
    double operator()(double tau) {
      at.rt = tau;
      return at(0.0);
    }
  } h{{race, n_acc, 0, engine.t0.data(), no_st0.data(), 0.0}};

  std::vector<double> upper(rt, rt + n);
  std::sort(upper.begin(), upper.end());
  // The cuts: node 1 starts at t0_0, the others' distributions bend at t0_k.
  std::vector<double> bends(engine.t0.begin(), engine.t0.end());
  std::sort(bends.begin(), bends.end());
  const double start = engine.t0[0];

  // H at the lower ends rt_i - st0 and at the upper ends rt_i, walking both
  // sorted sequences and the bends in one pass.
  std::vector<long double> H_lower(n), H_upper(n);
  long double H = 0.0L;
  double at = -INFINITY;
  auto advance = [&](double to) {
    // An infinite time adds nothing: its density is 0.
    if (!(to > at) || !std::isfinite(to)) return;
    const double from = std::max(at, start);
    at = to;
    if (!(to > from)) return;
    double piece;
    if (to - from <= short_piece) {
      piece = gauss_legendre_4(h, from, to);
    } else {
      const double cuts[2] = {from, to};
      piece = quadrature.integrate(h, cuts, 2);
    }
    H += piece;
  };
  std::size_t i = 0, j = 0, k = 0;
  while (i < n || j < n) {
    const double lower_next = i < n ? upper[i] - st0 : INFINITY;
    const double upper_next = j < n ? upper[j] : INFINITY;
    const double next = std::min(lower_next, upper_next);
    while (k < bends.size() && bends[k] < next) advance(bends[k++]);
    advance(next);
    if (lower_next <= upper_next) {
      H_lower[i++] = H;
    } else {
      lba::interrupt_point(j);
      H_upper[j++] = H;
    }
  }

  double sum = 0.0;
  for (std::size_t m = 0; m < n; ++m) {
    const double density = static_cast<double>((H_upper[m] - H_lower[m]) / st0);
    sum += std::log(std::max(density, min_density));
  }
  return sum;
}

}  // namespace likelihood
