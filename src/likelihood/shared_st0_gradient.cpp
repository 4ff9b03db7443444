#include "likelihood/shared_st0_gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/chebyshev_panel.h"
#include "kernels/gauss_legendre_3.h"
#include "kernels/gauss_legendre_4.h"
#include "likelihood/race_gradient.h"

namespace likelihood {

namespace {

// dh / d(row) at one time, into out[0 .. n_values); the st0 rows hold
// tau * dh / dt0_k, whose integral the st0 derivatives need. Returns h;
// where h is 0 the derivatives are 0.
double derivatives_at(const kernels::normal_accumulator* accumulators, std::size_t n_accumulators,
                      const double* t0, double tau, double* d_log, double* out) {
  const std::size_t n = n_accumulators, n_values = n_engine_rows * n;
  const double h = node_1_density_gradient(accumulators, n, t0, tau, d_log);
  if (!(h > 0)) {
    std::fill(out, out + n_values, 0.0);
    return 0.0;
  }
  for (std::size_t m = 0; m < n_values; ++m) {
    const bool st0_row = m >= row_st0 * n && m < (row_st0 + 1) * n;
    out[m] = h * (st0_row ? tau * d_log[m + n] : d_log[m]);
  }
  return h;
}

// The derivatives' integral over a part of an unresolved panel: halving
// until the 4- and 3-point rules agree on h.
struct derivative_integrand {
  const kernels::normal_accumulator* accumulators;
  std::size_t n_accumulators;
  const double* t0;
  clock_density& h;
  shared_st0_gradient_workspace& g;

  // The 4-point rule over [a, b], adding the derivatives to sum; returns
  // the rule's value of h.
  double gauss_4(double a, double b, double* sum) {
    const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
    const std::size_t n_values = n_engine_rows * n_accumulators;
    double value = 0.0;
    for (int j = 0; j < 4; ++j) {
      const double node = (j % 2 ? 1.0 : -1.0) * kernels::gauss_legendre_4::node[j / 2];
      const double weight = half * kernels::gauss_legendre_4::weight[j / 2];
      value += weight * derivatives_at(accumulators, n_accumulators, t0, middle + half * node, g.d_log.data(),
                                       g.b1.data());
      for (std::size_t m = 0; m < n_values; ++m) sum[m] += weight * g.b1[m];
    }
    return value;
  }

  // Halving [a, b] until the 4- and 3-point rules agree on h to 1e-9
  // relative (or 1e-16 absolute; at most 10 halvings deep), the
  // derivatives added by the 4-point rule on every piece kept.
  void adaptive(double a, double b, double* sum, int depth) {
    const double middle = 0.5 * (a + b);
    std::fill(g.scratch.begin(), g.scratch.end(), 0.0);
    const double fine = gauss_4(a, b, g.scratch.data());
    const double coarse = kernels::gauss_legendre_3(h, a, b);
    if (depth >= 10 || std::fabs(fine - coarse) <= 1e-9 * std::fabs(fine) + 1e-16) {
      for (std::size_t m = 0; m < g.scratch.size(); ++m) sum[m] += g.scratch[m];
      return;
    }
    adaptive(a, middle, sum, depth + 1);
    adaptive(middle, b, sum, depth + 1);
  }
};

}  // namespace

void shared_st0_densities_with_gradient(const node_1_race& race, std::size_t n_accumulators, const double* t0,
                                        double st0, const double* rt, std::size_t n, double* density,
                                        double* d_log, kernels::gauss_kronrod& quadrature,
                                        shared_st0_workspace& w, shared_st0_gradient_workspace& g) {
  // The values and h's panels, as the likelihood computes them without
  // derivatives.
  shared_st0_densities(race, n_accumulators, t0, st0, rt, n, density, quadrature, w);

  const std::size_t n_values = n_engine_rows * n_accumulators;
  constexpr int n_points = st0_panel_rule::n_points, n_terms = st0_panel_rule::n_terms;
  const st0_panel_rule& rule = st0_panels_rule();
  const std::vector<st0_panel>& panels = w.panels.panels;
  g.series.resize(panels.size() * n_terms * n_values);
  g.integrals.resize(panels.size() * n_values);
  g.values.resize(n_points * n_values);
  g.coefficients.resize(n_points * n_values);
  for (std::vector<double>* v : {&g.window, &g.b1, &g.b2, &g.scratch, &g.d_log})
    v->resize(n_values);
  clock_density h{{race, n_accumulators, 0, t0, w.no_st0.data(), 0.0}};
  derivative_integrand unresolved{race.accumulators, n_accumulators, t0, h, g};

  // The derivatives on every panel: expanded on the resolved ones, their
  // whole integrals on the others.
  double times[n_points];
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const st0_panel& panel = panels[p];
    double* integral = g.integrals.data() + p * n_values;
    if (!panel.resolved) {
      std::fill(integral, integral + n_values, 0.0);
      unresolved.adaptive(panel.a, panel.c, integral, 0);
      continue;
    }
    rule.times(panel.a, panel.c, times);
    for (int j = 0; j < n_points; ++j)
      derivatives_at(race.accumulators, n_accumulators, t0, times[j], g.d_log.data(), g.values.data() + j * n_values);
    rule.coefficients(g.values.data(), n_values, g.coefficients.data());
    double* series = g.series.data() + p * n_terms * n_values;
    rule.antiderivative(g.coefficients.data(), n_values, 0.5 * (panel.c - panel.a), series);
    kernels::chebyshev_values(series, n_terms, n_values, 1.0, integral, g.b1.data(), g.b2.data());
  }

  // The derivatives' running sums over the panels.
  g.running.assign((panels.size() + 1) * n_values, 0.0);
  for (std::size_t p = 0; p < panels.size(); ++p)
    for (std::size_t v = 0; v < n_values; ++v)
      g.running[(p + 1) * n_values + v] = g.running[p * n_values + v] + g.integrals[p * n_values + v];

  // The derivatives over the unresolved panels' pieces, and their running
  // sums within each panel both ways.
  const st0_steep_pieces& s = w.steep;
  const std::size_t n_pieces = s.value.size();
  g.pieces.assign(n_pieces * n_values, 0.0);
  g.before.resize(n_pieces * n_values);
  g.after.resize(n_pieces * n_values);
  for (std::size_t k = 0; k < n_pieces; ++k) {
    unresolved.adaptive(s.from[k], s.to[k], g.pieces.data() + k * n_values, 0);
    // A panel's first piece: its running sum below starts again.
    const bool first_piece = s.panel_first[k] == k;
    for (std::size_t v = 0; v < n_values; ++v)
      g.before[k * n_values + v] = first_piece ? 0.0 : g.before[(k - 1) * n_values + v] + g.pieces[(k - 1) * n_values + v];
  }
  for (std::size_t k = n_pieces; k-- > 0;) {
    const bool last_piece = k + 1 == n_pieces || s.panel_first[k + 1] == k + 1;
    for (std::size_t v = 0; v < n_values; ++v)
      g.after[k * n_values + v] = g.pieces[k * n_values + v] + (last_piece ? 0.0 : g.after[(k + 1) * n_values + v]);
  }

  const double start = t0[0];
  const std::size_t n_rows_k = n_accumulators;
  std::size_t first = 0;
  for (std::size_t m = 0; m < n; ++m) {
    double* out = d_log + m * n_values;
    const double W = density[m] * st0;
    double lo;
    if (!(W > 0) || !st0_window(rt[m], st0, start, lo)) {
      std::fill(out, out + n_values, 0.0);
      continue;
    }
    std::fill(g.window.begin(), g.window.end(), 0.0);
    // As the value sums them.
    auto whole = [&](std::size_t from, std::size_t to) {
      if (st0_sum_by_running(w.panels.running, from, to)) {
        const double *above = g.running.data() + to * n_values, *below = g.running.data() + from * n_values;
        for (std::size_t v = 0; v < n_values; ++v) g.window[v] += above[v] - below[v];
      } else {
        for (std::size_t p = from; p < to; ++p) {
          const double* integral = g.integrals.data() + p * n_values;
          for (std::size_t v = 0; v < n_values; ++v) g.window[v] += integral[v];
        }
      }
    };
    auto part = [&](const st0_panel& panel, double from, double to) {
      const std::size_t p = static_cast<std::size_t>(&panel - panels.data());
      if (panel.resolved) {
        kernels::add_chebyshev_differences(g.series.data() + p * n_terms * n_values, n_terms, n_values,
                                           kernels::panel_coordinate(panel.a, panel.c, from),
                                           kernels::panel_coordinate(panel.a, panel.c, to), g.window.data());
      } else if (from == panel.a) {
        const double* below = g.before.data() + s.upper[m] * n_values;
        for (std::size_t v = 0; v < n_values; ++v) g.window[v] += below[v];
      } else if (to == panel.c) {
        if (s.lower[m] == st0_steep_pieces::negligible) return;
        const double* above = g.after.data() + s.lower[m] * n_values;
        for (std::size_t v = 0; v < n_values; ++v) g.window[v] += above[v];
      } else {
        // As the value takes it: a difference of running sums, or the sum
        // of its pieces where that would lose the value's digits.
        const std::size_t k_from = s.lower[m], k_to = s.upper[m];
        if (s.before[k_to] - s.before[k_from] < cancelling_share * s.before[k_to]) {
          for (std::size_t k = k_from; k < k_to; ++k)
            for (std::size_t v = 0; v < n_values; ++v) g.window[v] += g.pieces[k * n_values + v];
        } else {
          for (std::size_t v = 0; v < n_values; ++v)
            g.window[v] += g.before[k_to * n_values + v] - g.before[k_from * n_values + v];
        }
      }
    };
    for_each_window_part(panels, first, lo, rt[m], part, whole);
    for (std::size_t v = 0; v < n_values; ++v) out[v] = g.window[v] / W;
    // st0 rows: (rt int dh/dt0_k - int tau dh/dt0_k) / st0, over W.
    for (std::size_t a = 0; a < n_rows_k; ++a)
      out[row_st0 * n_rows_k + a] = (rt[m] * out[row_t0 * n_rows_k + a] - out[row_st0 * n_rows_k + a]) / st0;
  }
}

}  // namespace likelihood
