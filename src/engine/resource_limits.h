// Limits that keep a call within what the machine can hold and let the user
// interrupt the loops that can run for seconds.
#ifndef TEVRANE_ENGINE_RESOURCE_LIMITS_H
#define TEVRANE_ENGINE_RESOURCE_LIMITS_H

#include <Rcpp.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace lba {

// Throws std::runtime_error when a call would hold `bytes` bytes at once and
// that exceeds the machine's physical memory; `what` names the tables, as in
// "a time grid of 2147483649 points for 1 accumulator".
void check_memory(double bytes, const std::string& what);

// "1 accumulator", "2 accumulators": counts in messages.
inline std::string counted(double n, const char* noun) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f ", n);
  return buffer + std::string(noun) + (n == 1 ? "" : "s");
}

// Lets R handle a pending user interrupt once every 65536 iterations of a
// long loop (checking is not free, so not on every iteration).
inline void interrupt_point(std::size_t iteration) {
  if ((iteration & 0xFFFF) == 0xFFFF) Rcpp::checkUserInterrupt();
}

}  // namespace lba

#endif
