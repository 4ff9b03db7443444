#include "engine/resource_limits.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace lba {

namespace {

double physical_memory_bytes() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<double>(pages) * static_cast<double>(page_size);
#endif
  return INFINITY;
}

std::string gigabytes(double bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3g GB", bytes / 1e9);
  return buffer;
}

}  // namespace

void check_memory(double bytes, const std::string& what) {
  static const double available = physical_memory_bytes();
  if (bytes > available)
    throw std::runtime_error(what + " would need " + gigabytes(bytes) + " of memory; this machine has " +
                             gigabytes(available));
}

}  // namespace lba
