/*
 * Compares the bytes a call is about to hold with the machine's physical memory and throws before
 * anything is allocated; R result columns are created only after passing that comparison.
 */
#include "engine/resource_limits.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace engine {

namespace {

double physical_memory_bytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<double>(pages) * static_cast<double>(page_size);
#endif
  // When the size cannot be read, no finite request exceeds the limit, so check_memory lets it
  // through.
  return INFINITY;
}

std::string gigabytes(double bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3g GB", bytes / 1e9);
  return buffer;
}

}  // namespace

void check_memory(double count, std::size_t bytes_each, const std::string& what) {
  // Static: the system is asked once, on the first check.
  static const double available = physical_memory_bytes();
  const double bytes = count * static_cast<double>(bytes_each);
  if (bytes > available)
    throw std::runtime_error(what + " would need " + gigabytes(bytes) + " of memory; this machine has " +
                             gigabytes(available));
}

Rcpp::List new_numeric_columns(std::size_t n_columns, std::size_t n_rows, const std::string& what,
                               std::size_t scratch_per_row) {
  // Two columns plus one scratch double per row count as 24 bytes a row.
  check_memory(static_cast<double>(n_rows), (n_columns + scratch_per_row) * sizeof(double), what);
  Rcpp::List columns(n_columns);
  for (std::size_t k = 0; k < n_columns; ++k) columns[k] = Rcpp::NumericVector(Rcpp::no_init(n_rows));
  return columns;
}

}  // namespace engine
