#include "likelihood/shared_st0_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernels/gauss_kronrod.h"
#include "kernels/gauss_legendre_3.h"
#include "kernels/gauss_legendre_4.h"

namespace likelihood {

namespace {

// Below this width a piece is taken by the 4-point Gauss-Legendre rule when
// the 3-point rule agrees with it; wider pieces, and pieces where the two
// rules disagree, are integrated adaptively.
constexpr double short_piece = 0.005;

// The rules must agree to this relative difference, which bounds the
// 3-point rule's error; the 4-point rule's is far smaller still.
constexpr double rule_agreement = 1e-11;

// The integral of h over one piece.
double piece_integral(clock_density& h, double from, double to, kernels::gauss_kronrod& quadrature) {
  if (to - from <= short_piece) {
    const double fine = kernels::gauss_legendre_4::integrate(h, from, to);
    const double coarse = kernels::gauss_legendre_3(h, from, to);
    if (std::fabs(fine - coarse) <= rule_agreement * std::fabs(fine)) return fine;
  }
  const double cuts[2] = {from, to};
  return quadrature.integrate(h, cuts, 2);
}

// The walk over the window ends that steep_pieces makes: the pieces so far,
// the unresolved panel open (none when none is), its first piece, the end
// of the last piece, and the panel in which the last end was found.
struct steep_walk {
  const std::vector<st0_panel>& panels;
  clock_density& h;
  kernels::gauss_kronrod& quadrature;
  st0_steep_pieces& s;
  std::size_t open = st0_steep_pieces::none, first = 0, q = 0;
  double at = 0.0;

  // The piece from the last end to `to`, when it is not empty.
  void add(double to) {
    if (!(to > at)) return;
    s.from.push_back(at);
    s.to.push_back(to);
    s.value.push_back(piece_integral(h, at, to, quadrature));
    s.panel_first.push_back(first);
    at = to;
  }

  // The open panel's last piece, then its running sums both ways.
  void close() {
    if (open == st0_steep_pieces::none) return;
    add(panels[open].c);
    const std::size_t end = s.value.size();
    s.before.resize(end);
    s.after.resize(end);
    s.panel_end.resize(end, end);
    double sum = 0.0;
    for (std::size_t k = first; k < end; ++k) {
      s.before[k] = sum;
      sum += s.value[k];
    }
    sum = 0.0;
    for (std::size_t k = end; k-- > first;) {
      sum += s.value[k];
      s.after[k] = sum;
    }
    open = st0_steep_pieces::none;
  }

  // Whether end t is inside an unresolved panel (then panels[q]).
  bool inside(double t) {
    while (q + 1 < panels.size() && panels[q].c <= t) ++q;
    const st0_panel& p = panels[q];
    return !p.resolved && t > p.a && t < p.c;
  }

  // The piece index of end t inside unresolved panel q.
  std::size_t reach(double t) {
    if (open != q) {
      close();
      open = q;
      first = s.value.size();
      at = panels[q].a;
    }
    add(t);
    return s.value.size();
  }

  // Whether the part of a window with upper end `up` whose lower end lies
  // in panel q is negligible: the panel's integral below negligible_share
  // of the whole panels between it and up (a bound from below of the rest of
  // the window), `running` the panels' running integrals.
  bool negligible(double up, const std::vector<double>& running) const {
    const st0_panel& p = panels[q];
    if (p.resolved || !(up > p.c)) return false;
    const std::size_t last = static_cast<std::size_t>(
        std::lower_bound(panels.begin() + static_cast<std::ptrdiff_t>(q), panels.end(), up,
                         [](const st0_panel& panel, double t) { return panel.c < t; }) -
        panels.begin());
    return last > q + 1 && p.integral <= negligible_share * (running[last] - running[q + 1]);
  }
};

// The pieces of h between the window ends inside unresolved panels: the
// ascending lower and upper ends of the windows walked in one pass, each
// unresolved panel's running integral from its start to every end in it
// and on to its end.
void steep_pieces(const std::vector<st0_panel>& panels, const std::vector<double>& w_running, const double* rt,
                  std::size_t n, double st0, double start, clock_density& h, kernels::gauss_kronrod& quadrature,
                  st0_steep_pieces& s) {
  constexpr std::size_t none = st0_steep_pieces::none;
  for (std::vector<double>* v : {&s.from, &s.to, &s.value, &s.before, &s.after}) v->clear();
  s.panel_first.clear();
  s.panel_end.clear();
  s.lower.assign(n, none);
  s.upper.assign(n, none);
  steep_walk walk{panels, h, quadrature, s};
  std::size_t i = 0, j = 0;
  double lo_i = 0.0, lo_j = 0.0;
  auto valid = [&](std::size_t m, double& lo) { return m >= n || st0_window(rt[m], st0, start, lo); };
  while (i < n && !valid(i, lo_i)) ++i;
  while (j < n && !valid(j, lo_j)) ++j;
  while (i < n || j < n) {
    if (i < n && (j == n || lo_i <= rt[j])) {
      if (walk.inside(lo_i))
        s.lower[i] = walk.negligible(rt[i], w_running) ? st0_steep_pieces::negligible : walk.reach(lo_i);
      for (++i; i < n && !valid(i, lo_i);) ++i;
    } else {
      if (walk.inside(rt[j])) s.upper[j] = walk.reach(rt[j]);
      for (++j; j < n && !valid(j, lo_j);) ++j;
    }
  }
  walk.close();
}

}  // namespace

bool same_st0(const double* st0, std::size_t n_accumulators) {
  return std::all_of(st0, st0 + n_accumulators, [st0](double s) { return s == st0[0]; });
}

bool shares_st0(const double* st0, std::size_t n_accumulators) {
  return n_accumulators > 0 && st0[0] >= smallest_shared_st0 && same_st0(st0, n_accumulators);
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
  steep_pieces(w.panels.panels, w.panels.running, rt, n, st0, start, h, quadrature, w.steep);
  const st0_steep_pieces& s = w.steep;

  std::size_t first = 0, last = 0;
  for (std::size_t m = 0; m < n; ++m) {
    double lo;
    if (!st0_window(rt[m], st0, start, lo)) {
      density[m] = 0.0;
      continue;
    }
    double window = 0.0;
    auto whole = [&](std::size_t from, std::size_t to) {
      const std::vector<double>& running = w.panels.running;
      if (st0_sum_by_running(running, from, to)) {
        window += running[to] - running[from];
      } else {
        for (std::size_t p = from; p < to; ++p) window += w.panels.panels[p].integral;
      }
    };
    auto part = [&](const st0_panel& p, double from, double to) {
      if (p.resolved) {
        window += w.panels.part(p, from, to);
      } else if (from == p.a) {
        window += s.before[s.upper[m]];
      } else if (to == p.c) {
        if (s.lower[m] != st0_steep_pieces::negligible) window += s.after[s.lower[m]];
      } else {
        const std::size_t k_from = s.lower[m], k_to = s.upper[m];
        double part = s.before[k_to] - s.before[k_from];
        if (part < cancelling_share * s.before[k_to]) {
          part = 0.0;
          for (std::size_t k = k_from; k < k_to; ++k) part += s.value[k];
        }
        window += part;
      }
    };
    for_each_window_part(w.panels.panels, first, last, lo, rt[m], part, whole);
    density[m] = window / st0;
  }
}

}  // namespace likelihood
