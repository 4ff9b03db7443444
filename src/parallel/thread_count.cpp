#include "parallel/thread_count.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace parallel {

namespace {

// 0 while the caller has not chosen a count. Read and written only on R's
// thread, outside parallel regions.
int chosen_count = 0;

// R CMD check sets _R_CHECK_LIMIT_CORES_ (to "TRUE", or to "warn" and the
// like) when a package may use at most two cores; "false" turns the limit off.
bool check_limits_cores() {
  const char* value = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (value == nullptr || *value == '\0') return false;
  return std::strcmp(value, "false") != 0 && std::strcmp(value, "FALSE") != 0;
}

}  // namespace

bool has_openmp() {
#ifdef _OPENMP
  return true;
#else
  return false;
#endif
}

int default_thread_count() {
#ifdef _OPENMP
  int n = std::min(omp_get_max_threads(), omp_get_thread_limit());
  if (check_limits_cores()) n = std::min(n, 2);
  return std::min(std::max(n, 1), max_thread_count);
#else
  return 1;
#endif
}

int thread_count() {
  if (!has_openmp()) return 1;
  return chosen_count > 0 ? chosen_count : default_thread_count();
}

void set_thread_count(int n) { chosen_count = std::min(std::max(n, 0), max_thread_count); }

}  // namespace parallel
