// The Stan program's participants_log_likelihood: Tevrane's compiled values
// and exact gradients, looked up once through R_GetCCallable, so that one
// copy of the likelihood serves R and Stan and no evaluation calls R.
#include <R_ext/Rdynload.h>

#include <stdexcept>
#include <vector>

namespace tevrane {

typedef int (*participants_log_likelihood_type)(int, const int*, int, const double*, int, double*, double*);

inline participants_log_likelihood_type participants_log_likelihood_function() {
  static participants_log_likelihood_type f = reinterpret_cast<participants_log_likelihood_type>(
      R_GetCCallable("Tevrane", "participants_log_likelihood"));
  return f;
}

// The sum over participants, their parameters in the columns of theta, on
// up to `threads` threads; the derivatives in the columns of `gradient`.
// Invalid parameters give -Inf, which Stan rejects; a participant unknown to
// this process, or given twice, is a fault of the caller and stops the chain.
inline double participants_value(const std::vector<int>& participants, int n_parameters,
                                 const std::vector<double>& theta, int threads, std::vector<double>& gradient) {
  gradient.assign(theta.size(), 0.0);
  double value = 0.0;
  const int status = participants_log_likelihood_function()(static_cast<int>(participants.size()), participants.data(),
                                                            n_parameters, theta.data(), threads, &value,
                                                            gradient.data());
  if (status == 1) throw std::invalid_argument("Tevrane: a participant is not registered in this process");
  if (status == 2) throw std::invalid_argument("Tevrane: a participant has another number of free parameters");
  if (status == 5) throw std::invalid_argument("Tevrane: a participant is given twice");
  if (status != 0) throw std::domain_error("Tevrane: the likelihood failed");
  return value;
}

}  // namespace tevrane

// Column-major, as Eigen stores a matrix: participant s's parameters are
// theta's column s.
inline double participants_log_likelihood(const std::vector<int>& participant,
                                          const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>& theta,
                                          const int& threads, std::ostream* pstream__) {
  std::vector<double> values(theta.data(), theta.data() + theta.size()), gradient;
  return tevrane::participants_value(participant, static_cast<int>(theta.rows()), values, threads, gradient);
}

inline stan::math::var participants_log_likelihood(
    const std::vector<int>& participant, const Eigen::Matrix<stan::math::var, Eigen::Dynamic, Eigen::Dynamic>& theta,
    const int& threads, std::ostream* pstream__) {
  std::vector<double> values(theta.size()), gradient;
  for (int i = 0; i < theta.size(); ++i) values[i] = theta.data()[i].val();
  const double value =
      tevrane::participants_value(participant, static_cast<int>(theta.rows()), values, threads, gradient);
  std::vector<stan::math::var> operands(theta.data(), theta.data() + theta.size());
  return stan::math::precomputed_gradients(value, operands, gradient);
}
