#include "likelihood/shared_st0_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/gauss_legendre_3.h"
#include "kernels/gauss_legendre_4.h"
#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"

namespace likelihood {

namespace {

// Below this width a piece of H is taken by the 4-point Gauss-Legendre rule
// when the 3-point rule agrees with it; wider pieces, in the sparse tails of
// the data, and pieces where the two rules disagree (the steep rise of the
// density just after a non-decision time when B is small) are integrated
// adaptively.
constexpr double short_piece = 0.005;

// The rules must agree to this relative difference, which bounds the
// 3-point rule's error; the 4-point rule's is far smaller still.
constexpr double rule_agreement = 1e-11;

// st0 at least this large: every trial's window holds its pieces of H.
constexpr double smallest_shared_st0 = 1e-4;

// A window whose integral is below this share of H at its upper end is
// summed from its pieces rather than taken as a difference of H, which would
// lose its digits.
constexpr long double cancelling_share = 1e-6L;

}  // namespace

bool shares_st0(const double* st0, std::size_t n_accumulators) {
  if (n_accumulators == 0 || !(st0[0] >= smallest_shared_st0)) return false;
  return std::all_of(st0, st0 + n_accumulators, [first = st0[0]](double s) { return s == first; });
}

void shared_st0_densities(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                          const double* rt, std::size_t n, double* density, kernels::gauss_kronrod& quadrature) {
  // h(tau): the race density at U = 0 of an observed time tau.
  std::vector<double> no_st0(n_accumulators, 0.0);
  struct clock_density {
    kernels::race_density_at_u<node_1_race> at;
    double operator()(double tau) {
      at.rt = tau;
      return at(0.0);
    }
  } h{{race, n_accumulators, 0, t0, no_st0.data(), 0.0}};

  // The cuts: node 1 starts at t0_0, the others' distributions bend at t0_k.
  std::vector<double> bends(t0, t0 + n_accumulators);
  std::sort(bends.begin(), bends.end());
  const double start = t0[0];

  // The pieces of H between successive ends, walking the ascending lower
  // ends rt_i - st0, the upper ends rt_i and the bends in one pass; H itself
  // at every end, and the number of pieces before it.
  std::vector<long double> pieces;
  pieces.reserve(2 * n + bends.size());
  std::vector<long double> H_lower(n), H_upper(n);
  std::vector<std::size_t> first_piece(n), end_piece(n);
  long double H = 0.0L;
  double at = -INFINITY;
  auto advance = [&](double to) {
    double from;
    if (!next_piece(at, to, start, from)) return;
    double piece = 0.0;
    bool settled = false;
    if (to - from <= short_piece) {
      piece = kernels::gauss_legendre_4::integrate(h, from, to);
      const double coarse = kernels::gauss_legendre_3(h, from, to);
      settled = std::fabs(piece - coarse) <= rule_agreement * std::fabs(piece);
    }
    if (!settled) {
      const double cuts[2] = {from, to};
      piece = quadrature.integrate(h, cuts, 2);
    }
    pieces.push_back(piece);
    H += piece;
  };
  walk_window_ends(
      rt, n, st0, bends, advance,
      [&](std::size_t i) {
        first_piece[i] = pieces.size();
        H_lower[i] = H;
      },
      [&](std::size_t j) {
        end_piece[j] = pieces.size();
        H_upper[j] = H;
      });

  for (std::size_t m = 0; m < n; ++m) {
    long double window = H_upper[m] - H_lower[m];
    if (window < cancelling_share * H_upper[m]) {
      window = 0.0L;
      for (std::size_t p = first_piece[m]; p < end_piece[m]; ++p) window += pieces[p];
    }
    density[m] = static_cast<double>(window / st0);
  }
}

}  // namespace likelihood
