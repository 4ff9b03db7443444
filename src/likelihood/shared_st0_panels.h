// The race density h of node 1 at st0 = 0 over the windows [rt - st0, rt]
// of a cell's ascending times, as Chebyshev panels: the shared-st0
// likelihood and its gradient read every window's integral from the
// panels' antiderivatives instead of integrating h window by window.
#ifndef TEVRANE_LIKELIHOOD_SHARED_ST0_PANELS_H
#define TEVRANE_LIKELIHOOD_SHARED_ST0_PANELS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernels/chebyshev_panel.h"
#include "kernels/gauss_kronrod.h"

namespace likelihood {

// Degree of the panels' interpolants.
constexpr int st0_panel_degree = 24;
using st0_panel_rule = kernels::chebyshev_panel_rule<st0_panel_degree>;
static_assert(st0_panel_rule::n_terms <= kernels::chebyshev_most_terms, "too many terms for the differences");

// The rule's points and transform, built on first use.
const st0_panel_rule& st0_panels_rule();

// One panel [a, c] of h: resolved, h is its Chebyshev series there (the
// antiderivative's coefficients from `series`); unresolved (h too steep or
// 0 at some point, as just after node 1's non-decision time), h is
// integrated over its parts by adaptive quadrature (neighbours joined).
struct st0_panel {
  double a, c;
  // The integral of h over [a, c].
  double integral;
  bool resolved;
  // Index of the panel's first series coefficient (resolved panels).
  std::size_t series;
};

// The panels of one cell's times and the scratch that builds them, kept by
// a thread from cell to cell so that building allocates nothing once the
// vectors have grown.
struct st0_panel_set {
  std::vector<st0_panel> panels;
  // Antiderivative coefficients of h, st0_panel_rule::n_terms per resolved
  // panel, anchored at 0 at the panel's start.
  std::vector<double> series;
  // The sum of the panels' integrals before each panel (and after the last).
  std::vector<double> running;
  // The points of the current panel, h there, its coefficients.
  double times[st0_panel_rule::n_points], values[st0_panel_rule::n_points], coefficients[st0_panel_rule::n_points];

  // Covers the windows [max(rt_i - st0, start), rt_i] of the ascending
  // finite times with panels cut at the bends (ascending), h(tau) given by
  // `h`; windows further apart than a panel's widest get panels of their
  // own, the gaps none. Unresolved panels' integrals by `quadrature`.
  template <class H>
  void build(H& h, double start, const std::vector<double>& bends, const double* rt, std::size_t n, double st0,
             kernels::gauss_kronrod& quadrature);

  // The integral of h over [from, to] inside resolved panel p: the
  // difference of its antiderivative's values.
  double part(const st0_panel& p, double from, double to) const {
    return kernels::chebyshev_difference(series.data() + p.series, st0_panel_rule::n_terms,
                                         kernels::panel_coordinate(p.a, p.c, from),
                                         kernels::panel_coordinate(p.a, p.c, to));
  }

 private:
  template <class H>
  void add_panel(H& h, double a, double c, int depth);
  template <class H>
  void cover(H& h, double lo, double hi, const std::vector<double>& bends, double widest);
};

// The parts of the window [lo, up] (start <= lo < up, inside the panels) in
// the panels, in ascending order: part(p, from, to) for a panel p that
// holds only [from, to] of it, whole(first, last) for the panels [first,
// last) it covers whole. `first` and `last` are the searches' positions
// (start both at 0), which only move forward: lo and up must not decrease
// between calls.
template <class Part, class Whole>
void for_each_window_part(const std::vector<st0_panel>& panels, std::size_t& first, std::size_t& last, double lo,
                          double up, Part part, Whole whole) {
  while (first + 1 < panels.size() && panels[first].c <= lo) ++first;
  if (last < first) last = first;
  while (last + 1 < panels.size() && panels[last].c < up) ++last;
  const std::size_t p = first, q = last;
  const bool whole_p = lo <= panels[p].a, whole_q = up >= panels[q].c;
  if (p == q) {
    if (whole_p && whole_q) {
      whole(p, p + 1);
    } else {
      part(panels[p], std::max(lo, panels[p].a), std::min(up, panels[p].c));
    }
    return;
  }
  if (!whole_p) part(panels[p], lo, panels[p].c);
  const std::size_t from = whole_p ? p : p + 1, to = whole_q ? q + 1 : q;
  if (to > from) whole(from, to);
  if (!whole_q) part(panels[q], panels[q].a, up);
}

// Whole panels [first, last) are summed one by one unless there are more
// than a few and those before them hold at most this share of their sum:
// then their sum is the difference of the running sums, which loses
// nothing there.
constexpr std::size_t st0_few_panels = 4;
constexpr double st0_running_share = 1e-3;

inline bool st0_sum_by_running(const std::vector<double>& running, std::size_t first, std::size_t last) {
  return last - first > st0_few_panels && running[first] <= st0_running_share * (running[last] - running[first]);
}

// Bisection stops after this many halvings of a panel: the part then left
// is unresolved.
constexpr int st0_panel_depth = 8;

// A panel is resolved when h at its points is finite and > 0, varies by at
// most this factor (so an error relative to the panel's scale is still
// small relative to h anywhere in it), ...
constexpr double st0_panel_spread = 100.0;
// ... and the series' last three coefficients are below this share of the
// sum of all coefficients' sizes.
constexpr double st0_panel_tail = 1e-14;

// The widest panel, in units of st0: a window's integral as a difference of
// a panel's antiderivative keeps its digits when the window is not too
// small a part of the panel.
constexpr double st0_panel_widths = 256.0;
// And in seconds: wider panels would mostly be bisected anyway.
constexpr double st0_widest_panel = 0.25;

template <class H>
void st0_panel_set::add_panel(H& h, double a, double c, int depth) {
  constexpr int N = st0_panel_degree;
  const st0_panel_rule& rule = st0_panels_rule();
  rule.times(a, c, times);
  double smallest = INFINITY, largest = 0.0;
  bool resolved = true;
  auto take = [&](int j) {
    values[j] = h(times[j]);
    if (!(values[j] > 0.0) || !std::isfinite(values[j])) resolved = false;
    smallest = std::min(smallest, values[j]);
    largest = std::max(largest, values[j]);
    return resolved && largest <= st0_panel_spread * smallest;
  };
  // The ends and the middle first: most panels too steep show it there.
  resolved = take(0) && take(N) && take(N / 2);
  for (int j = 1; j < N && resolved; ++j)
    if (j != N / 2) resolved = take(j);
  if (resolved) {
    rule.coefficients(values, 1, coefficients);
    resolved = st0_panel_rule::tail_share(coefficients, 3) <= st0_panel_tail;
  }
  if (!resolved && depth < st0_panel_depth) {
    const double middle = 0.5 * (a + c);
    add_panel(h, a, middle, depth + 1);
    add_panel(h, middle, c, depth + 1);
    return;
  }
  if (!resolved) {
    // Integrated once build() has joined it to its unresolved neighbours.
    if (!panels.empty() && !panels.back().resolved && panels.back().c == a) {
      panels.back().c = c;
    } else {
      panels.push_back({a, c, 0.0, false, 0});
    }
    return;
  }
  st0_panel panel{a, c, 0.0, true, series.size()};
  series.resize(series.size() + st0_panel_rule::n_terms);
  double* C = series.data() + panel.series;
  rule.antiderivative(coefficients, 1, 0.5 * (c - a), C);
  panel.integral = kernels::chebyshev_value(C, st0_panel_rule::n_terms, 1.0);
  panels.push_back(panel);
}

template <class H>
void st0_panel_set::cover(H& h, double lo, double hi, const std::vector<double>& bends, double widest) {
  double from = lo;
  for (std::size_t k = 0; k <= bends.size(); ++k) {
    const double to = k < bends.size() ? bends[k] : hi;
    if (!(to > from)) continue;
    const double end = std::min(to, hi);
    const double pieces = std::ceil((end - from) / widest);
    const double width = (end - from) / pieces;
    for (double i = 0; i < pieces; ++i)
      add_panel(h, i == 0 ? from : from + i * width, i + 1 == pieces ? end : from + (i + 1) * width, 0);
    from = end;
    if (from >= hi) return;
  }
}

template <class H>
void st0_panel_set::build(H& h, double start, const std::vector<double>& bends, const double* rt, std::size_t n,
                          double st0, kernels::gauss_kronrod& quadrature) {
  panels.clear();
  series.clear();
  const double widest = std::min(st0_panel_widths * st0, st0_widest_panel);
  double lo = 0.0, hi = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(rt[i]) || !(rt[i] > start)) continue;
    const double window_lo = std::max(rt[i] - st0, start);
    if (window_lo > hi + widest) {
      if (hi > lo) cover(h, lo, hi, bends, widest);
      lo = window_lo;
    }
    hi = std::max(hi, rt[i]);
  }
  if (hi > lo) cover(h, lo, hi, bends, widest);
  running.assign(1, 0.0);
  for (st0_panel& panel : panels) {
    if (!panel.resolved) {
      const double cuts[2] = {panel.a, panel.c};
      panel.integral = quadrature.integrate(h, cuts, 2);
    }
    running.push_back(running.back() + panel.integral);
  }
}

}  // namespace likelihood

#endif
