#include <Rcpp.h>

#include <cmath>
#include <stdexcept>

#include "engine/tnorm_class.h"

namespace engine {

namespace {

constexpr double two_sqrt_e = 3.2974425414002564;
constexpr double sqrt_two_pi = 2.5066282746310007;

// Above these bounds the exponential proposal beats the uniform one. The
// exponent takes twice the bound, not its square.
double lower_tail_threshold(double l) {
  const double root = std::sqrt(l * l + 4);
  return l + (two_sqrt_e / (l + root)) * std::exp((2 * l - l * root) / 4);
}

double upper_tail_threshold(double u) {
  const double root = std::sqrt(u * u + 4);
  return -u + (two_sqrt_e / (root - u)) * std::exp((2 * u + u * root) / 4);
}

}  // namespace

tnorm_class::tnorm_class(double mean, double sd, double lower, double upper)
    : mean(mean), sd(sd), lower(lower), upper(upper) {
  if (lower > upper) {
    Rcpp::Rcout << "upper = " << upper << ", lower = " << lower << std::endl;
    throw std::runtime_error("'upper' must be greater than 'lower'.");
  }
  if (!std::isfinite(sd) || sd <= 0)
    throw std::runtime_error("The standard deviation must be a finite value, gretaer than 0");
  if (!std::isfinite(mean)) throw std::runtime_error("The mean must have a finite value.");
  // No rejection scheme ends on an interval without a finite point.
  if (std::isnan(lower) || std::isnan(upper) || lower == INFINITY || upper == -INFINITY)
    throw std::runtime_error("The interval [lower, upper] must contain a finite value.");

  l = (lower - mean) / sd;
  u = (upper - mean) / sd;
  if ((l < 0 && u == INFINITY) || (l == -INFINITY && u > 0) ||
      (std::isfinite(l) && std::isfinite(u) && l < 0 && u > 0 && u - l > sqrt_two_pi)) {
    chosen = method::normal;
    rate = 0;
  } else if (l >= 0 && u > lower_tail_threshold(l)) {
    chosen = method::lower_tail;
    rate = (l + std::sqrt(l * l + 4)) / 2;
  } else if (u <= 0 && -l > upper_tail_threshold(u)) {
    chosen = method::upper_tail;
    rate = (std::sqrt(u * u + 4) - u) / 2;
  } else {
    chosen = method::uniform;
    rate = 0;
  }
  // Far enough in a tail, the squares of the bounds overflow: the proposal
  // rate becomes infinite or the acceptance ratio NaN, and the rejection
  // loop would never accept a draw.
  const bool samplable = chosen == method::normal ? true
                         : chosen == method::uniform ? std::isfinite(l * l) && std::isfinite(u * u)
                                                     : std::isfinite(rate);
  if (!samplable)
    throw std::runtime_error("The interval [lower, upper] lies too far in the tail of the normal distribution "
                             "to be sampled.");
}

double tnorm_class::r() const {
  switch (chosen) {
    case method::normal: return normal_rejection();
    case method::lower_tail: return lower_tail_rejection();
    case method::upper_tail: return upper_tail_rejection();
    default: return uniform_rejection();
  }
}

double tnorm_class::normal_rejection() const {
  for (;;) {
    const double z = Rf_rnorm(0.0, 1.0);
    if (l <= z && z <= u) return z * sd + mean;
  }
}

// Robert's exponential proposal above `from`, accepted below `to`: the lower
// tail draws on [l, u]; the upper tail draws its mirror image -X on [-u, -l].
double tnorm_class::tail_rejection(double from, double to) const {
  const double k = -1 / rate;
  for (;;) {
    const double u1 = Rf_runif(0.0, 1.0);
    const double u2 = Rf_runif(0.0, 1.0);
    const double x = std::log(u1) * k + from;
    const double rho = std::exp((x - rate) * (-0.5) * (x - rate));
    if (rho >= u2 && x <= to) return x;
  }
}

double tnorm_class::lower_tail_rejection() const { return tail_rejection(l, u) * sd + mean; }

double tnorm_class::upper_tail_rejection() const { return (-tail_rejection(-u, -l)) * sd + mean; }

double tnorm_class::uniform_rejection() const {
  for (;;) {
    const double x = Rf_runif(l, u);
    const double rho = l > 0 ? std::exp((l * l - x * x) * 0.5)
                             : (u < 0 ? std::exp((u * u - x * x) * 0.5) : std::exp(x * (-0.5) * x));
    const double accept = Rf_runif(0.0, 1.0);
    if (rho >= accept) return x * sd + mean;
  }
}

}  // namespace engine
