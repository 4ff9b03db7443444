#include "likelihood/shared_st0_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/gauss_kronrod.h"

namespace likelihood {

namespace {

// st0 at least this large: a window is not too small a part of its panels
// (see st0_panel_widths).
constexpr double smallest_shared_st0 = 1e-4;

}  // namespace

bool shares_st0(const double* st0, std::size_t n_accumulators) {
  if (n_accumulators == 0 || !(st0[0] >= smallest_shared_st0)) return false;
  return std::all_of(st0, st0 + n_accumulators, [first = st0[0]](double s) { return s == first; });
}

void shared_st0_densities(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                          const double* rt, std::size_t n, double* density, kernels::gauss_kronrod& quadrature,
                          shared_st0_workspace& w) {
  w.no_st0.assign(n_accumulators, 0.0);
  clock_density h{{race, n_accumulators, 0, t0, w.no_st0.data(), 0.0}};
  // The cuts: node 1 starts at t0_0, the others' distributions bend at t0_k.
  w.bends.assign(t0, t0 + n_accumulators);
  std::sort(w.bends.begin(), w.bends.end());
  const double start = t0[0];
  w.panels.build(h, start, w.bends, rt, n, st0, quadrature);

  std::size_t first = 0;
  for (std::size_t m = 0; m < n; ++m) {
    double lo;
    if (!st0_window(rt[m], st0, start, lo)) {
      density[m] = 0.0;
      continue;
    }
    double window = 0.0;
    for_each_window_part(w.panels.panels, first, lo, rt[m], [&](const st0_panel& p, double from, double to) {
      if (from == p.a && to == p.c) {
        window += p.integral;
      } else if (p.resolved) {
        window += w.panels.antiderivative(p, to) - w.panels.antiderivative(p, from);
      } else {
        const double cuts[2] = {from, to};
        window += quadrature.integrate(h, cuts, 2);
      }
    });
    density[m] = window / st0;
  }
}

}  // namespace likelihood
