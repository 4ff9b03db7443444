// One accumulator's first-passage density f and distribution F (as
// kernels::normal_race gives them, unfloored) together with their derivatives
// with respect to A, b, mean_v, sd_v and the decision time t, from the
// closed form of the uniform-start LBA with a normal drift (Brown &
// Heathcote, 2008), the truncation denominator D = Phi(mean_v / sd_v) of a
// positive drift included. Written for the likelihood's gradient: the
// closed form's values come from kernels::closed_form_terms, as
// normal_drift computes them, so a gradient pass reports the same
// likelihood as a value pass.
#ifndef TEVRANE_LIKELIHOOD_FIRST_PASSAGE_GRADIENT_H
#define TEVRANE_LIKELIHOOD_FIRST_PASSAGE_GRADIENT_H

#include <cmath>
#include <limits>

#include "kernels/fast_normal.h"
#include "kernels/gauss_legendre_4.h"
#include "kernels/race_view.h"

namespace likelihood {

// Positions of the derivatives in first_passage_gradient::df and dF.
enum first_passage_argument { d_A = 0, d_b = 1, d_mean_v = 2, d_sd_v = 3, d_t = 4, n_first_passage_arguments = 5 };

struct first_passage_gradient {
  double f, F;
  double df[n_first_passage_arguments], dF[n_first_passage_arguments];
};

// What a caller reads of a first_passage_gradient: f and its derivatives
// (a race's responder), or F and its derivatives (the other accumulators).
// What is not asked for may be left unset.
enum class wanted { density, distribution };

namespace detail {

// With z1 = (b - A - t v) / (t s) and z2 = (b - t v) / (t s), A f D = N =
// G(z2) - G(z1) with G(z) = v Phi(z) - s phi(z), G'(z) = phi(z) (v + s z), and
// v + s z1 = (b - A) / t, v + s z2 = b / t; A (F D - 1) = M = t s (K(z1) -
// K(z2)) with K(z) = phi(z) + z Phi(z), K'(z) = Phi(z). Differentiating
// through z1 and z2 gives the expressions below; P = Phi(z2) - Phi(z1) and
// Q1 = 1 - Phi(z1) are taken from whichever tails keep their precision.
// Only the derivatives `Wanted` asks for are computed. They are those of f
// and F at a fixed truncation denominator D; D's own dependence on mean_v
// and sd_v is left to the caller.
template <wanted Wanted>
inline first_passage_gradient closed_form_gradient(double t, const kernels::normal_accumulator& a) {
  const double A = a.A, b = a.b, v = a.mean_v, s = a.sd_v;
  // The values as normal_drift computes them, with its intermediate terms.
  const kernels::closed_form_terms<kernels::fast_normal> c(t, A, b, v, s, a.inverse_A_denom, a.inverse_denom);
  const double P = c.mass;
  first_passage_gradient g;
  g.f = c.f;
  // f D and F D differentiated, divided by A D: with 1 / A = denom / (A D),
  // the terms in f and F need no division by D.
  const double scale = a.inverse_A_denom, inverse_A = a.inverse_A_denom * a.denom;
  if constexpr (Wanted == wanted::density) {
    const double phi1 = c.at_z1.density, phi2 = c.at_z2.density;
    const double inverse_t2s = 1.0 / (t * c.ts), inverse_ts = t * inverse_t2s;
    const double b_lower = b - A;
    const double weighted_2 = phi2 * b, weighted_1 = phi1 * b_lower;
    g.df[d_A] = weighted_1 * inverse_t2s * scale - g.f * inverse_A;
    g.df[d_b] = (weighted_2 - weighted_1) * inverse_t2s * scale;
    g.df[d_mean_v] = (P - (weighted_2 - weighted_1) * inverse_ts) * scale;
    g.df[d_sd_v] = (c.density_difference + (weighted_1 * c.z1 - weighted_2 * c.z2) * inverse_ts) * scale;
    g.df[d_t] = (weighted_1 * b_lower - weighted_2 * b) * inverse_t2s * inverse_ts * s * scale;
  } else {
    g.F = c.F;
    g.dF[d_A] = c.at_z1.upper * scale - g.F * inverse_A;
    g.dF[d_b] = -P * scale;
    g.dF[d_mean_v] = t * P * scale;
    g.dF[d_sd_v] = t * c.density_difference * scale;
    g.dF[d_t] = g.f;
  }
  return g;
}

// The derivatives of the point-start first passage (distance d covered at
// rate d / t), f = d / t^2 phi(u) / s and F = 1 - Phi(u) with u = (d / t -
// v) / s, with respect to d, mean_v, sd_v and t, before division by D.
struct point_start_terms {
  double df_dd, df_dv, df_ds, df_dt, dF_dd, dF_dv, dF_ds, dF_dt;
};

inline point_start_terms point_start_gradient(double t, double d, double v, double s) {
  const double u = (d / t - v) / s;
  const double phi = kernels::fast_normal::at(-u).density;
  const double t2s = t * t * s;
  point_start_terms p;
  p.df_dd = phi / t2s * (1.0 - u * d / (t * s));
  p.df_dv = d * u * phi / (t2s * s);
  p.df_ds = d * phi * (u * u - 1.0) / (t2s * s);
  p.df_dt = d * phi / t2s * (-2.0 / t + u * d / (t * t * s));
  p.dF_dd = -phi / (t * s);
  p.dF_dv = phi / s;
  p.dF_ds = phi * u / s;
  p.dF_dt = phi * d / t2s;
  return p;
}

// The derivatives where normal_drift averages the point start over the
// distances of the start range (A small beside t sd_v, and A below
// point_start_range, where the average is the limit A -> 0 from above):
// the same 4-point rule over d in [b - A, b], d' (A) = -1/2 -+ node / 2.
inline void small_range_gradient(first_passage_gradient& g, double t, double A, double b, double v, double s) {
  const double* node = kernels::gauss_legendre_4::node;
  const double* weight = kernels::gauss_legendre_4::weight;
  const double middle = b - 0.5 * A, half = 0.5 * A;
  for (int k = 0; k < n_first_passage_arguments; ++k) g.df[k] = g.dF[k] = 0.0;
  for (int j = 0; j < 2; ++j)
    for (double sign : {-1.0, 1.0}) {
      const double d = middle + sign * half * node[j];
      const double dd_dA = -0.5 + sign * 0.5 * node[j];
      const point_start_terms p = point_start_gradient(t, d, v, s);
      const double w = 0.5 * weight[j];
      g.df[d_A] += w * p.df_dd * dd_dA;
      g.df[d_b] += w * p.df_dd;
      g.df[d_mean_v] += w * p.df_dv;
      g.df[d_sd_v] += w * p.df_ds;
      g.df[d_t] += w * p.df_dt;
      g.dF[d_A] += w * p.dF_dd * dd_dA;
      g.dF[d_b] += w * p.dF_dd;
      g.dF[d_mean_v] += w * p.dF_dv;
      g.dF[d_sd_v] += w * p.dF_ds;
      g.dF[d_t] += w * p.dF_dt;
    }
}

// sd_v = 0: the time (b - a) / v is uniform on [(b - A) / v, b / v] for v >
// 0, f = v / A and F = (t v - (b - A)) / A there. The derivative in sd_v
// at 0 is not given (NaN).
inline void fixed_drift_gradient(first_passage_gradient& g, double t, double A, double b, double v) {
  for (int k = 0; k < n_first_passage_arguments; ++k) g.df[k] = g.dF[k] = 0.0;
  g.df[d_sd_v] = g.dF[d_sd_v] = std::numeric_limits<double>::quiet_NaN();
  if (!(v > 0) || t < (b - A) / v || t > b / v) return;
  g.df[d_A] = -v / (A * A);
  g.df[d_mean_v] = 1.0 / A;
  g.dF[d_A] = (b - t * v) / (A * A);
  g.dF[d_b] = -1.0 / A;
  g.dF[d_mean_v] = t / A;
  g.dF[d_t] = v / A;
}

}  // namespace detail

// Accumulator a at decision time t: the values of kernels::normal_race::at and
// their derivatives (those `Wanted` asks for). Before the start (t <= 0)
// every derivative is 0, the derivative from above at t = 0 (f and F
// vanish to all orders there).
template <wanted Wanted>
inline first_passage_gradient first_passage_with_gradient(const kernels::normal_accumulator& a, double t) {
  using Kernel = kernels::normal_drift<kernels::fast_normal>;
  const bool closed_form = t > 0 && a.sd_v != 0 && a.A >= kernels::point_start_range && !(a.A < 1e-2 * t * a.sd_v);
  first_passage_gradient g;
  if (closed_form) {
    g = detail::closed_form_gradient<Wanted>(t, a);
  } else {
    const kernels::first_passage value =
        Kernel::at(t, a.A, a.b, a.mean_v, a.sd_v, a.denom, a.inverse_A_denom, a.inverse_denom);
    g.f = value.density;
    g.F = value.distribution;
    if (!(t > 0)) {
      for (int k = 0; k < n_first_passage_arguments; ++k) g.df[k] = g.dF[k] = 0.0;
      return g;
    }
    if (a.sd_v == 0) {
      detail::fixed_drift_gradient(g, t, a.A, a.b, a.mean_v);
      return g;
    }
    detail::small_range_gradient(g, t, a.A, a.b, a.mean_v, a.sd_v);
    for (int k = 0; k < n_first_passage_arguments; ++k) {
      g.df[k] *= a.inverse_denom;
      g.dF[k] *= a.inverse_denom;
    }
  }
  // The truncation denominator D = Phi(mean_v / sd_v) of a positive drift
  // divides f and F.
  if constexpr (Wanted == wanted::density) {
    g.df[d_mean_v] -= g.f * a.dlog_denom_dmean_v;
    g.df[d_sd_v] -= g.f * a.dlog_denom_dsd_v;
  } else {
    g.dF[d_mean_v] -= g.F * a.dlog_denom_dmean_v;
    g.dF[d_sd_v] -= g.F * a.dlog_denom_dsd_v;
  }
  return g;
}

}  // namespace likelihood

#endif
