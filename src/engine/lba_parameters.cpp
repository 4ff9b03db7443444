// Construction, loading, checking and printing of an engine's parameters.
#include <Rcpp.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <stdexcept>

#include "engine/lba_class.h"
#include "engine/random_number_contract.h"

namespace engine {

// The body loads the rows through set_parameters, so building an engine moves R's stream by one
// uniform per accumulator. parameters must hold six rows of equal length and time_parameter three
// values; the lengths are not checked here.
lba_class::lba_class(const std::vector<std::vector<double>>& parameters,
                     const std::vector<bool>& is_positive_drift,
                     const std::vector<double>& time_parameter)
    : n_accumulators(static_cast<uint32_t>(parameters[0].size())),
      denom(n_accumulators, 0.0),
      t0_sampled(n_accumulators, 0.0),
      pdf_value(NA_REAL),
      cdf_value(NA_REAL) {
  set_parameters(parameters, is_positive_drift);
  tmin = time_parameter[0];
  tmax = time_parameter[1];
  dt = time_parameter[2];
}

// Rows are taken by position: A, b, mean_v, sd_v, st0, t0. The first row's length sets the
// accumulator count. t0_sampled is only sized here, so each caller must fill it afterwards.
void lba_class::load_rows(const std::vector<std::vector<double>>& parameters, const std::vector<bool>& flags) {
  n_accumulators = static_cast<uint32_t>(parameters[0].size());
  A = parameters[0];
  b = parameters[1];
  mean_v = parameters[2];
  sd_v = parameters[3];
  st0 = parameters[4];
  t0 = parameters[5];
  // One flag per accumulator whatever the caller passed: the loops below and
  // every query read n_accumulators of them.
  is_positive_drift = flags;
  // Must come before the denom loop, which reads a flag per accumulator. With two accumulators,
  // flags {true} become {true, false}: the second drift is untruncated and its denom is 1.
  is_positive_drift.resize(n_accumulators, false);
  denom.resize(n_accumulators);
  for (uint32_t i = 0; i < n_accumulators; ++i)
    denom[i] = is_positive_drift[i] ? kernels::truncation_denominator<kernels::r_normal>(mean_v[i], sd_v[i]) : 1.0;
  // draw_non_decision_times loops over this size, so it also fixes how many uniforms
  // set_parameters draws.
  t0_sampled.resize(n_accumulators);
}

void lba_class::set_parameters(const std::vector<std::vector<double>>& parameters,
                               const std::vector<bool>& flags) {
  load_rows(parameters, flags);
  draw_non_decision_times(t0, st0, t0_sampled);
}

// st0 is still loaded, so validation and printing see it, but it does not shift the times:
// t0_sampled equals t0 exactly.
void lba_class::set_parameters_at_t0(const std::vector<std::vector<double>>& parameters,
                                     const std::vector<bool>& flags) {
  load_rows(parameters, flags);
  t0_sampled = t0;
}

namespace {

// Returns false without debug and throws with it, so a caller can hand the result straight back.
// snprintf cuts a value longer than 63 characters instead of overrunning the buffer.
bool fail_parameter(const char* name, double value, bool debug) {
  if (!debug) return false;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  throw std::runtime_error(std::string("invalid parameter ") + name + " = " + buffer);
}

}  // namespace

bool lba_class::validate_parameters(bool debug) {
  // Each test fails only on a value strictly below 0 (or A strictly above b),
  // so NaN passes every check.
  for (uint32_t i = 0; i < n_accumulators; ++i) {
    if (A[i] < 0) return fail_parameter("A", A[i], debug);
    if (b[i] < 0) return fail_parameter("b", b[i], debug);
    // Equality passes: A = b = 1 is accepted, A = 1.2 with b = 1 is not. With debug this check
    // prints both values and returns false; it does not throw.
    if (A[i] > b[i]) {
      if (debug) Rcpp::Rcout << "b must be greater than A. b = " << b[i] << ", A = " << A[i] << "\n";
      return false;
    }
    if (sd_v[i] < 0) return fail_parameter("sd_v", sd_v[i], debug);
    if (st0[i] < 0) return fail_parameter("st0", st0[i], debug);
    if (t0[i] < 0) return fail_parameter("t0", t0[i], debug);
  }
  return true;
}

void lba_class::print_parameters(std::string title) {
  std::ostream& out = Rcpp::Rcout;
  // A stream without a buffer serves purely as a holder for Rcout's format settings.
  std::ios saved(nullptr);
  saved.copyfmt(out);

  out << title << std::endl;
  out << std::fixed << std::setprecision(2);
  out << std::setw(6) << "Accu";
  // The t0+st0 column shows t0_sampled, the time actually in use: with t0 = 0.1 and st0 = 0.2 it
  // lies between 0.1 and 0.3 after a draw.
  for (const char* name : {"A", "b", "mean_v", "sd_v", "st0", "t0", "t0+st0", "+drift?", "denom"})
    out << std::setw(8) << name;
  out << std::endl;
  for (uint32_t i = 0; i < n_accumulators; ++i) {
    out << std::setw(6) << i << std::setw(8) << A[i] << std::setw(8) << b[i]
        << std::setw(8) << mean_v[i] << std::setw(8) << sd_v[i] << std::setw(8) << st0[i]
        << std::setw(8) << t0[i] << std::setw(8) << t0_sampled[i]
        << std::setw(8) << (is_positive_drift[i] ? 1 : 0) << std::setw(8) << denom[i]
        << std::endl;
  }
  out << "[min, max, time_step]: [" << tmin << ", " << tmax << ", " << dt << "]" << std::endl;

  // Without this, fixed notation with two decimals would stay on for whatever prints to Rcout
  // next.
  out.copyfmt(saved);
  out << std::endl;
}

}  // namespace engine
