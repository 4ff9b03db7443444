#include "parallel/thread_count.h"

#include "parallel/for_each_task.h"

#include <R.h>
#include <Rinternals.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace parallel {

namespace {

// Read and written only on R's thread, outside the loops.
int chosen_count = 0;
int default_count = 0;
bool forked_child = false;
// Below about 1,000 trials' work per thread, waking a second thread costs
// more than it saves (bench/threads.R measures where the two meet).
constexpr double default_throttle = 1024;

int clamp_count(int n) { return std::min(std::max(n, 1), max_thread_count); }

// An option holding one number >= 1, or 0 when it is unset or holds
// anything else.
double option_at_least_one(const char* name) {
  SEXP value = Rf_GetOption1(Rf_install(name));
  if (Rf_length(value) != 1) return 0;
  double x = NA_REAL;
  if (TYPEOF(value) == INTSXP && INTEGER(value)[0] != NA_INTEGER) x = INTEGER(value)[0];
  if (TYPEOF(value) == REALSXP) x = REAL(value)[0];
  return std::isfinite(x) && x >= 1 ? x : 0;
}

}  // namespace

int thread_count() {
  if (inside_task) return 1;
  if (chosen_count > 0) return chosen_count;
  if (forked_child) return 1;
  int n = default_count > 0 ? default_count : static_cast<int>(std::thread::hardware_concurrency());
  const double cap = option_at_least_one("mc.cores");
  if (cap > 0) n = std::min(n, clamp_count(static_cast<int>(std::min<double>(cap, max_thread_count))));
  return clamp_count(n);
}

int threads_for(double work) {
  const int threads = thread_count();
  if (threads == 1) return 1;
  const double units = option_at_least_one("Tevrane.throttle");
  const double fit = std::floor(work / (units > 0 ? units : default_throttle));
  return fit < threads ? std::max(1, static_cast<int>(fit)) : threads;
}

int chosen_thread_count() { return chosen_count; }

void set_thread_count(int n) { chosen_count = std::min(std::max(n, 0), max_thread_count); }

void set_default_thread_count(int n) { default_count = clamp_count(n); }

void note_forked_child() {
  forked_child = true;
  chosen_count = 0;
}

}  // namespace parallel
