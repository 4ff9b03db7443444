// The Linear Ballistic Accumulator engine: one race of accumulators, its
// parameters, densities, distributions and samplers.
#ifndef TEVRANE_ENGINE_LBA_CLASS_H
#define TEVRANE_ENGINE_LBA_CLASS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernels/first_passage_formula.h"

namespace engine {

// One simulated trial: (winning accumulator position from 0, response time).
using trial = std::pair<uint32_t, double>;

class lba_class {
 public:
  uint32_t n_accumulators;
  uint32_t n_time_points;
  std::vector<double> A;
  std::vector<double> b;
  std::vector<double> mean_v;
  std::vector<double> sd_v;
  std::vector<double> st0;
  std::vector<double> t0;
  std::vector<double> denom;
  std::vector<double> t0_sampled;
  std::vector<bool> is_positive_drift;
  double tmin;
  double tmax;
  double dt;
  double decision_time;
  double pdf_value;
  double cdf_value;
  std::vector<std::vector<double>> time_grid;

  lba_class(const std::vector<std::vector<double>>& parameters,
            const std::vector<bool>& is_positive_drift,
            const std::vector<double>& time_parameter);

  // Loads a parameter set: copies the six rows and the flags, computes the
  // truncation denominators and draws one non-decision time per accumulator.
  void set_parameters(const std::vector<std::vector<double>>& parameters,
                      const std::vector<bool>& is_positive_drift);
  // Loads a parameter set as set_parameters does but draws nothing: every
  // accumulator's non-decision time is the lower end of its range
  // (t0_sampled = t0). For callers that integrate st0 out rather than sample it.
  void set_parameters_at_t0(const std::vector<std::vector<double>>& parameters,
                            const std::vector<bool>& is_positive_drift);
  bool validate_parameters(bool debug);
  void print_parameters(std::string title);

  // Call-then-read queries: results land in pdf_value / cdf_value.
  void d(double x);
  void d(double x, unsigned long long i);
  void p(double x, unsigned long long i);
  void p(double x);  // survivor product over accumulators 1..n-1

  // Density and distribution of accumulator i at observed time x in one pass.
  kernels::first_passage evaluate(double x, std::size_t i) const;
  // The same without the floors and clamps: both 0 before t0_sampled, the
  // density as computed (it may be NaN or round below 0) and F / denom
  // unclamped. For integrals of the density, where a floor would add mass.
  kernels::first_passage evaluate_unfloored(double x, std::size_t i) const;

  // Defective densities of every accumulator winning, at the times x.
  std::vector<std::vector<double>> dlba_all(const std::vector<double>& x);
  // The same written straight into caller-owned rows: rows[k][i] is the
  // density of accumulator k winning at x[i] (n_accumulators rows of n_x).
  void dlba_all(const double* x, std::size_t n_x, double* const* rows) const;
  // Node-1 density at every x: d(x) then p(x), without the per-call memo.
  void node_1_density(const double* x, std::size_t n, double* out) const;
  // Builds time_grid and returns the defective densities on it.
  std::vector<std::vector<double>> theoretical_dlba();

  void r(std::vector<trial>& trials);
  void r_inverse(std::vector<trial>& trials);
  // The same trials written straight into two caller-owned columns of
  // n_trials entries: response times and winning positions (as doubles).
  void r(std::size_t n_trials, double* rt, double* response);
  void r_inverse(std::size_t n_trials, double* rt, double* response);

 private:
  // pdf times the survivor 1 - F_i(x) of every accumulator i >= 1, in order,
  // each F_i floored at 1e-10 and a NaN product set to 1e-10 after every
  // factor. `last` receives the last accumulator's first passage.
  double node_1_survivor_product(double x, double pdf, kernels::first_passage& last) const;

  // What both loads share: the six rows, one flag per accumulator (missing
  // flags false, extra ones dropped), the truncation denominators, and
  // t0_sampled sized to the accumulators but left for the caller to set.
  // Draws nothing.
  void load_rows(const std::vector<std::vector<double>>& parameters, const std::vector<bool>& flags);
};

// Number of grid points trunc((tmax - tmin) / dt) + 1 as a 32-bit count.
uint32_t count_time_points(double tmin, double tmax, double dt);

}  // namespace engine

#endif
