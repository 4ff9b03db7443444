// One participant's log-likelihood and its gradient as a gradient-based
// sampler asks for them: the trials and their terms prepared once, then a
// free-parameter vector in, a value and derivatives out, with no R object
// touched per evaluation.
#ifndef TEVRANE_LIKELIHOOD_PARTICIPANT_LIKELIHOOD_H
#define TEVRANE_LIKELIHOOD_PARTICIPANT_LIKELIHOOD_H

#include <cstddef>
#include <memory>
#include <vector>

#include "design/compiled_model.h"
#include "likelihood/design_log_likelihood.h"

namespace likelihood {

// Owned copies of what data_terms points to, so that a participant outlives
// the R objects it was read from. Empty vectors stand for absent terms.
struct owned_data_terms {
  bool has_contaminant = false;
  double contaminant_lower = 0.0, contaminant_upper = 0.0;
  std::size_t n_responses = 1;
  std::vector<double> censor, truncate, no_response;  // lower bounds first, then upper
  std::vector<int> cell_condition;
  std::size_t n_conditions = 0;
};

// Where each cell's pc comes from: the free parameter at pc_parameter[c]
// (counted from 0) or, when that is negative, the constant pc_constant[c].
struct pc_sources {
  std::vector<int> pc_parameter;
  std::vector<double> pc_constant;
};

// What a sampler asks of one participant, whatever model it was registered
// from: the number of free parameters, and the log-likelihood with its
// derivatives at one vector of them (-Inf with derivatives 0 where the
// vector is invalid).
class participant {
 public:
  virtual ~participant() = default;
  virtual std::size_t n_parameters() const = 0;
  virtual double value_and_gradient(const double* parameters, double* gradient) = 0;
};

// Points `terms` into the owned copies of a participant's terms for n_cells
// cells (all but pc, which each participant sets).
void point_to_owned_terms(const owned_data_terms& owned, std::size_t n_cells, data_terms& terms);

class participant_likelihood : public participant {
 public:
  participant_likelihood(std::shared_ptr<design::compiled_model> model, std::vector<int> cell_start,
                         std::vector<double> rt, std::vector<double> weight, double min_density,
                         owned_data_terms terms, pc_sources pc);

  // The free parameters: the design's free values, then the free pc entries.
  std::size_t n_parameters() const override { return n_parameters_; }

  // The log-likelihood at `parameters` (n_parameters() values on the natural
  // scale), with its derivatives written to `gradient` (as many values).
  // -Inf where the likelihood says a vector is invalid; its derivatives are
  // then 0, not NaN, since a sampler reads them before it rejects the point.
  // Not reentrant: filling the cells writes into the one design it owns.
  double value_and_gradient(const double* parameters, double* gradient) override;

 private:
  std::shared_ptr<design::compiled_model> model_;
  std::vector<int> cell_start_;
  std::vector<double> rt_, weight_;
  double min_density_;
  owned_data_terms owned_;
  pc_sources pc_;
  data_terms terms_;
  std::size_t n_parameters_;
  std::vector<double> pc_values_, pc_gradient_;
};

}  // namespace likelihood

#endif
