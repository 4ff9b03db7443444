// A sum of weight * log(density) over many densities that takes one log per
// run of densities rather than one per density: densities of weight 1
// multiply into a running product, logged when it nears the ends of the
// double range. A log costs as much as a first passage; the product moves
// the sum by rounding only.
#ifndef TEVRANE_LIKELIHOOD_LOG_SUM_H
#define TEVRANE_LIKELIHOOD_LOG_SUM_H

#include <cmath>

namespace likelihood {

class log_sum {
 public:
  void add(double density, double weight) {
    // A factor in [1e-100, 1e100] keeps a product in [1e-200, 1e200] within
    // [1e-300, 1e300]; anything else (0, infinite, NaN, a count) is logged
    // on its own, with the same result as a plain sum of logs.
    if (weight == 1.0 && density >= 1e-100 && density <= 1e100) {
      product_ *= density;
      if (!(product_ >= 1e-200 && product_ <= 1e200)) {
        sum_ += std::log(product_);
        product_ = 1.0;
      }
    } else {
      sum_ += weight * std::log(density);
    }
  }

  double value() const { return sum_ + std::log(product_); }

 private:
  double sum_ = 0.0;
  double product_ = 1.0;
};

}  // namespace likelihood

#endif
