// One draw from a normal distribution truncated to [lower, upper], by the
// mixed rejection scheme of Robert (1995, Statistics and Computing 5:121-125).
#ifndef TEVRANE_ENGINE_TNORM_CLASS_H
#define TEVRANE_ENGINE_TNORM_CLASS_H

namespace engine {

class tnorm_class {
 public:
  double mean;
  double sd;
  double lower;
  double upper;

  // Validates the arguments; throws std::runtime_error on a bad interval,
  // sd or mean.
  tnorm_class(double mean, double sd, double lower, double upper);

  // One draw; consumes at least one draw from R's generator.
  double r() const;

 private:
  enum class method { normal, lower_tail, upper_tail, uniform };
  // Standardised bounds and the proposal chosen for them; they depend only
  // on the constructor's arguments, so they are worked out once.
  double l;
  double u;
  method chosen;
  double rate;  // exponential rate of the tail proposals

  double normal_rejection() const;
  double tail_rejection(double from, double to) const;
  double lower_tail_rejection() const;
  double upper_tail_rejection() const;
  double uniform_rejection() const;
};

}  // namespace engine

#endif
