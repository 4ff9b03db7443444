// The Stan program's participant_log_likelihood: Tevrane's compiled value
// and exact gradient, looked up once through R_GetCCallable, so that one copy
// of the likelihood serves R and Stan and no evaluation calls R.
#include <R_ext/Rdynload.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tevrane {

typedef int (*participant_log_likelihood_type)(int, const double*, int, double*, double*);

inline participant_log_likelihood_type participant_log_likelihood_function() {
  static participant_log_likelihood_type f = reinterpret_cast<participant_log_likelihood_type>(
      R_GetCCallable("Tevrane", "participant_log_likelihood"));
  return f;
}

// The value at theta, with the derivatives in `gradient`. Invalid parameters
// give -Inf, which Stan rejects; a participant unknown to this process is a
// fault of the caller and stops the chain.
inline double participant_value(int participant, const std::vector<double>& theta, std::vector<double>& gradient) {
  gradient.assign(theta.size(), 0.0);
  double value = 0.0;
  const int status = participant_log_likelihood_function()(participant, theta.data(), static_cast<int>(theta.size()),
                                                           &value, gradient.data());
  if (status == 1 || status == 2)
    throw std::invalid_argument("Tevrane: participant " + std::to_string(participant) +
                                (status == 1 ? " is not registered in this process" : " has another number of free parameters"));
  if (status != 0) throw std::domain_error("Tevrane: the likelihood failed");
  return value;
}

}  // namespace tevrane

inline double participant_log_likelihood(const int& participant, const Eigen::Matrix<double, Eigen::Dynamic, 1>& theta,
                                         std::ostream* pstream__) {
  std::vector<double> values(theta.data(), theta.data() + theta.size()), gradient;
  return tevrane::participant_value(participant, values, gradient);
}

inline stan::math::var participant_log_likelihood(const int& participant,
                                                  const Eigen::Matrix<stan::math::var, Eigen::Dynamic, 1>& theta,
                                                  std::ostream* pstream__) {
  std::vector<double> values(theta.size()), gradient;
  for (int k = 0; k < theta.size(); ++k) values[k] = theta(k).val();
  const double value = tevrane::participant_value(participant, values, gradient);
  std::vector<stan::math::var> operands(theta.data(), theta.data() + theta.size());
  return stan::math::precomputed_gradients(value, operands, gradient);
}
