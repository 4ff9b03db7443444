#include "likelihood/shared_st0_gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/chebyshev_panel.h"
#include "kernels/drift_span.h"
#include "kernels/gauss_kronrod.h"
#include "kernels/gauss_legendre_3.h"
#include "kernels/gauss_legendre_4.h"
#include "kernels/vector_gauss_kronrod.h"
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
  // relative (or `absolute`; at most 10 halvings deep), the derivatives
  // added by the 4-point rule on every piece kept.
  void adaptive(double a, double b, double* sum, int depth, double absolute) {
    const double middle = 0.5 * (a + b);
    std::fill(g.scratch.begin(), g.scratch.end(), 0.0);
    const double fine = gauss_4(a, b, g.scratch.data());
    const double coarse = kernels::gauss_legendre_3(h, a, b);
    if (depth >= 10 || std::fabs(fine - coarse) <= 1e-9 * std::fabs(fine) + absolute) {
      for (std::size_t m = 0; m < g.scratch.size(); ++m) sum[m] += g.scratch[m];
      return;
    }
    adaptive(a, middle, sum, depth + 1, absolute);
    adaptive(middle, b, sum, depth + 1, absolute);
  }
};

// The absolute error allowed in h's integral over a piece or panel that
// windows of total weight share / W take: 1e-16, or less where a window's
// integral W is so small (a time just after t0) that 1e-16 would be much of
// it; each window then keeps its derivatives to about 1e-12 of its share.
double absolute_tolerance(double weight) { return std::min(1e-16, 1e-12 / std::fabs(weight)); }

// Where a finishing time steps within a sliver of the window (nearly fixed
// drifts), the 4- and 3-point rules over a wide unresolved part agree on h
// with no node on the step (h is 0 at all of them) and miss the
// derivatives' lobes there, large and of both signs. In a race with such
// steps every unresolved part is cut at the steps inside it and each piece
// halved until, for h and every derivative, the Gauss-Kronrod error
// estimate is within step_tolerance of the piece's own integral of the
// value's size: a piece whose mass sits in a sliver at one end (a tail just
// past a cut) shows it to the node nearest that end only, which makes the
// estimate's error as large as the estimate. Where h falls so fast from an
// end that even that node reads a tiny share of it (a window starting in a
// step's far tail), the estimate is as blind as the rule: a piece is also
// halved while h at an end times its width exceeds its integral's size by
// more than step_end_ratio. A piece is done when its errors are below
// `floor` (h's integral over the windows that take it times step_floor,
// far below anything their derivatives could notice); the halving stops
// after step_depth halvings of a piece or step_rules rules in all.
constexpr double step_end_ratio = 1e3;
constexpr double step_tolerance = 1e-11;
constexpr double step_floor = 1e-20;
constexpr int step_depth = 48;
constexpr long step_rules = 4000;

// QK21 of the n values of f (f(x, out) writes them) over [a, b], halved as
// above, added to sum; points holds 23 * n values; `rules` counts down.
template <class F>
void stepped_integral(F& f, double a, double b, std::size_t n, double floor, double* points, double* sum, int depth,
                      long& rules) {
  --rules;
  const double centre = 0.5 * (a + b), half = 0.5 * (b - a);
  kernels::qk21_points(f, a, b, n, points);
  f(a, points + 21 * n);
  f(b, points + 22 * n);
  const double end = std::max(std::fabs(points[21 * n]), std::fabs(points[22 * n])) * (b - a);
  bool converged = true;
  for (std::size_t m = 0; m < n && converged; ++m) {
    const kernels::qk21_sums sums = kernels::qk21_sums_of(points, n, m);
    const double error = std::fabs(sums.kronrod - sums.gauss) * half;
    converged = error <= step_tolerance * sums.absolute * half || error <= floor;
    if (m == 0 && end > floor && end > step_end_ratio * sums.absolute * half) converged = false;
  }
  if (converged || depth >= step_depth || rules <= 0 || !(centre > a && centre < b)) {
    for (std::size_t m = 0; m < n; ++m) sum[m] += half * kernels::qk21_sums_of(points, n, m).kronrod;
    return;
  }
  stepped_integral(f, a, centre, n, floor, points, sum, depth + 1, rules);
  stepped_integral(f, centre, b, n, floor, points, sum, depth + 1, rules);
}

// Each time's weight share_i / W_i (W_i its window's integral of h), and
// that times rt_i (for the st0 rows), gathered where its window meets each
// series, panel and piece: moments of the Chebyshev differences on the
// resolved panels' parts, and weights of the whole panels and of the pieces
// (as differences: a run of them adds at its first, takes away one past its
// last). The rt halves of g.moments, g.panel_weights and g.piece_weights
// follow the plain halves.
void gather_window_weights(const std::vector<st0_panel>& panels, const st0_steep_pieces& s, const double* rt,
                           std::size_t n, const double* density, const double* share, double st0, double start,
                           shared_st0_gradient_workspace& g) {
  constexpr int n_terms = st0_panel_rule::n_terms;
  const std::size_t n_panels = panels.size(), n_pieces = s.value.size();
  g.moments.assign(2 * n_panels * n_terms, 0.0);
  g.panel_weights.assign(2 * (n_panels + 1), compensated_sum{});
  g.piece_weights.assign(2 * (n_pieces + 1), compensated_sum{});
  g.panel_counts.assign(n_panels + 1, 0);
  g.piece_counts.assign(n_pieces + 1, 0);
  double* moments_rt = g.moments.data() + n_panels * n_terms;
  std::size_t first = 0, last = 0;
  for (std::size_t m = 0; m < n; ++m) {
    const double W = density[m] * st0;
    double lo;
    if (share[m] == 0.0 || !(W > 0) || !st0_window(rt[m], st0, start, lo)) continue;
    const double a = share[m] / W, a_rt = a * rt[m];
    // The run [from, to) of pieces or panels taken whole.
    auto add_run = [&](std::vector<compensated_sum>& weights, std::vector<long>& counts, std::size_t from,
                       std::size_t to) {
      const std::size_t half = counts.size();
      weights[from].add(a);
      weights[to].add(-a);
      weights[half + from].add(a_rt);
      weights[half + to].add(-a_rt);
      ++counts[from];
      --counts[to];
    };
    auto add_pieces = [&](std::size_t from, std::size_t to) { add_run(g.piece_weights, g.piece_counts, from, to); };
    auto whole = [&](std::size_t from, std::size_t to) { add_run(g.panel_weights, g.panel_counts, from, to); };
    auto part = [&](const st0_panel& panel, double from, double to) {
      const std::size_t p = static_cast<std::size_t>(&panel - panels.data());
      if (panel.resolved) {
        double d[kernels::chebyshev_most_terms];
        kernels::chebyshev_differences(n_terms, kernels::panel_coordinate(panel.a, panel.c, from),
                                       kernels::panel_coordinate(panel.a, panel.c, to), d);
        double* moment = g.moments.data() + p * n_terms;
        double* moment_rt = moments_rt + p * n_terms;
        for (int k = 1; k < n_terms; ++k) {
          moment[k] += a * d[k];
          moment_rt[k] += a_rt * d[k];
        }
      } else if (from == panel.a) {
        add_pieces(s.panel_first[s.upper[m] - 1], s.upper[m]);
      } else if (to == panel.c) {
        if (s.lower[m] != st0_steep_pieces::negligible) add_pieces(s.lower[m], s.panel_end[s.lower[m]]);
      } else {
        add_pieces(s.lower[m], s.upper[m]);
      }
    };
    for_each_window_part(panels, first, last, lo, rt[m], part, whole);
  }
}

// The times at which the race's finishing times step sharply beside st0,
// ascending (none in an ordinary race, whose unresolved parts keep the 4-
// and 3-point halving).
void sharp_steps(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                 std::vector<double>& steps) {
  steps.clear();
  for (std::size_t k = 0; k < n_accumulators; ++k) {
    double bends[6];
    const std::size_t n_bends = race.sharp_bends(k, t0[k], kernels::sharp_beside_spread{st0}, bends);
    steps.insert(steps.end(), bends, bends + n_bends);
  }
  std::sort(steps.begin(), steps.end());
}

// The derivatives' integrals over a part [a, b] of an unresolved panel, or
// a piece, whose windows weigh `weight`, into g.integral: without sharp
// steps by the 4- and 3-point halving, with them cut at the steps inside
// and each piece by stepped_integral, h in the first value (its lobes set
// the derivatives' scale too).
struct unresolved_derivatives {
  const node_1_race& race;
  std::size_t n_accumulators;
  const double* t0;
  derivative_integrand& halving;
  shared_st0_gradient_workspace& g;

  void integrate(double a, double b, double weight) {
    const std::size_t n_values = n_engine_rows * n_accumulators;
    std::fill(g.integral.begin(), g.integral.end(), 0.0);
    if (g.steps.empty()) {
      halving.adaptive(a, b, g.integral.data(), 0, absolute_tolerance(weight));
      return;
    }
    const auto first_step = std::upper_bound(g.steps.begin(), g.steps.end(), a);
    const auto last_step = std::lower_bound(first_step, g.steps.end(), b);
    g.cuts.assign(1, a);
    g.cuts.insert(g.cuts.end(), first_step, last_step);
    g.cuts.push_back(b);
    auto f = [&](double tau, double* out) {
      out[0] = derivatives_at(race.accumulators, n_accumulators, t0, tau, g.d_log.data(), out + 1);
    };
    g.stepped.assign(n_values + 1, 0.0);
    long rules = step_rules;
    for (std::size_t k = 0; k + 1 < g.cuts.size(); ++k)
      stepped_integral(f, g.cuts[k], g.cuts[k + 1], n_values + 1, step_floor / std::fabs(weight), g.points.data(),
                       g.stepped.data(), 0, rules);
    std::copy(g.stepped.begin() + 1, g.stepped.end(), g.integral.begin());
  }
};

// The weights of the windows open at each of a run of panels or pieces in
// turn, from the differences gather_window_weights left: exactly 0 where
// no window is open.
struct open_weights {
  long open = 0;
  compensated_sum running, running_rt;
  double weight = 0.0, weight_rt = 0.0;

  void advance(long count, const compensated_sum& step, const compensated_sum& step_rt) {
    open += count;
    running.add(step);
    running_rt.add(step_rt);
    if (open == 0) running = running_rt = compensated_sum{};
    weight = running.value();
    weight_rt = running_rt.value();
  }
};

// total[v] += weight * integral[v] and total_rt[v] += weight_rt * integral[v].
void add_weighted(const open_weights& at, const std::vector<double>& integral, double* total, double* total_rt) {
  for (std::size_t v = 0; v < integral.size(); ++v) {
    total[v] += at.weight * integral[v];
    total_rt[v] += at.weight_rt * integral[v];
  }
}

// A resolved panel's share of the totals: its derivatives expanded on the
// panel's points, the whole panel's integral times the weight of the
// windows taking it whole, and its series' terms times the moments of the
// windows' parts in it.
void add_resolved_panel(const st0_panel& panel, const open_weights& at, const double* moment,
                        const double* moment_rt, bool has_moments, const node_1_race& race,
                        std::size_t n_accumulators, const double* t0, shared_st0_gradient_workspace& g,
                        double* total, double* total_rt) {
  constexpr int n_points = st0_panel_rule::n_points, n_terms = st0_panel_rule::n_terms;
  const std::size_t n_values = n_engine_rows * n_accumulators;
  const st0_panel_rule& rule = st0_panels_rule();
  double times[n_points];
  rule.times(panel.a, panel.c, times);
  for (int j = 0; j < n_points; ++j)
    derivatives_at(race.accumulators, n_accumulators, t0, times[j], g.d_log.data(), g.values.data() + j * n_values);
  rule.coefficients(g.values.data(), n_values, g.coefficients.data());
  double* series = g.series.data();
  rule.antiderivative(g.coefficients.data(), n_values, 0.5 * (panel.c - panel.a), series);
  // The whole panel: the antiderivative at its end.
  kernels::chebyshev_values(series, n_terms, n_values, 1.0, g.integral.data(), g.b1.data(), g.b2.data());
  add_weighted(at, g.integral, total, total_rt);
  if (!has_moments) return;
  for (int k = 1; k < n_terms; ++k) {
    const double* Ck = series + k * n_values;
    for (std::size_t v = 0; v < n_values; ++v) {
      total[v] += moment[k] * Ck[v];
      total_rt[v] += moment_rt[k] * Ck[v];
    }
  }
}

// The kernel rows as they are; accumulator k's st0 row
// sum_i a_i (rt_i int dh/dt0_k - int tau dh/dt0_k) / st0.
void add_rows(const double* total, const double* total_rt, std::size_t n_accumulators, double st0,
              double* gradient) {
  const std::size_t n = n_accumulators;
  for (std::size_t v = 0; v < n_engine_rows * n; ++v) {
    const bool st0_row = v >= row_st0 * n && v < (row_st0 + 1) * n;
    gradient[v] += st0_row ? (total_rt[v - row_st0 * n + row_t0 * n] - total[v]) / st0 : total[v];
  }
}

}  // namespace

void add_shared_st0_gradient(const node_1_race& race, std::size_t n_accumulators, const double* t0, double st0,
                             const double* rt, std::size_t n, const double* density, const double* share,
                             double* gradient, const shared_st0_workspace& w, shared_st0_gradient_workspace& g) {
  const std::size_t n_values = n_engine_rows * n_accumulators;
  constexpr int n_points = st0_panel_rule::n_points, n_terms = st0_panel_rule::n_terms;
  const std::vector<st0_panel>& panels = w.panels.panels;
  const st0_steep_pieces& s = w.steep;
  const std::size_t n_panels = panels.size(), n_pieces = s.value.size();
  gather_window_weights(panels, s, rt, n, density, share, st0, t0[0], g);

  // The derivatives dh / d(row) (tau dh / dt0_k in the st0 rows) weighed
  // with those moments and weights: total[v], and total_rt[v] with rt_i.
  g.values.resize(n_points * n_values);
  g.coefficients.resize(n_points * n_values);
  g.series.resize(n_terms * n_values);
  for (std::vector<double>* v : {&g.b1, &g.b2, &g.scratch, &g.d_log, &g.integral}) v->resize(n_values);
  g.total.assign(2 * n_values, 0.0);
  g.points.resize(23 * (n_values + 1));
  double* total = g.total.data();
  double* total_rt = total + n_values;
  clock_density h{{race, n_accumulators, 0, t0, w.no_st0.data(), 0.0}};
  derivative_integrand halving{race.accumulators, n_accumulators, t0, h, g};
  sharp_steps(race, n_accumulators, t0, st0, g.steps);
  unresolved_derivatives unresolved{race, n_accumulators, t0, halving, g};

  open_weights at_panel;
  for (std::size_t p = 0; p < n_panels; ++p) {
    const st0_panel& panel = panels[p];
    at_panel.advance(g.panel_counts[p], g.panel_weights[p], g.panel_weights[n_panels + 1 + p]);
    const double* moment = g.moments.data() + p * n_terms;
    const double* moment_rt = g.moments.data() + (n_panels + p) * n_terms;
    const bool has_moments = std::any_of(moment, moment + n_terms, [](double x) { return x != 0.0; });
    const bool weighed = at_panel.weight != 0.0 || at_panel.weight_rt != 0.0;
    if (!panel.resolved && weighed) {
      unresolved.integrate(panel.a, panel.c, at_panel.weight);
      add_weighted(at_panel, g.integral, total, total_rt);
    } else if (panel.resolved && (weighed || has_moments)) {
      add_resolved_panel(panel, at_panel, moment, moment_rt, has_moments, race, n_accumulators, t0, g, total,
                         total_rt);
    }
  }
  // The pieces of the unresolved panels that some window takes.
  open_weights at_piece;
  for (std::size_t k = 0; k < n_pieces; ++k) {
    at_piece.advance(g.piece_counts[k], g.piece_weights[k], g.piece_weights[n_pieces + 1 + k]);
    if (at_piece.weight == 0.0 && at_piece.weight_rt == 0.0) continue;
    unresolved.integrate(s.from[k], s.to[k], at_piece.weight);
    add_weighted(at_piece, g.integral, total, total_rt);
  }
  add_rows(total, total_rt, n_accumulators, st0, gradient);
}

}  // namespace likelihood
