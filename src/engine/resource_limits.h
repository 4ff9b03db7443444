// Limits that keep a call within what the machine can hold and let the user
// interrupt the loops that can run for seconds.
#ifndef TEVRANE_ENGINE_RESOURCE_LIMITS_H
#define TEVRANE_ENGINE_RESOURCE_LIMITS_H

#include <Rcpp.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace engine {

// The one guard for sizes taken from input. Throws std::runtime_error when
// `count` values of `bytes_each` bytes, held at once, exceed the machine's
// physical memory; `what` names them, as in "a time grid of 2147483649 points
// for 1 accumulator". Checked before the memory is asked for: R and the C++
// allocator hand out blocks that fill the machine only when written.
void check_memory(double count, std::size_t bytes_each, const std::string& what);

// An R result of n_columns numeric vectors of n_rows each, as an unnamed list,
// refused first by check_memory (named `what`) together with the
// `scratch_per_row` doubles per row that the call holds beside it. The
// entries are not set: the caller writes every one.
Rcpp::List new_numeric_columns(std::size_t n_columns, std::size_t n_rows, const std::string& what,
                               std::size_t scratch_per_row = 0);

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

}  // namespace engine

#endif
