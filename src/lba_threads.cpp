// lba_threads: the number of threads of the likelihood and density loops.
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rcpp.h>

#include "parallel/task_pool.h"
#include "parallel/thread_count.h"

// n: NA to ask, 0 for the default, a count >= 1 to set it. Returns the
// count in force before the call (after it, when asking).
// [[Rcpp::export(name = ".lba_threads", rng = false)]]
int lba_threads(int n) {
  const int before = parallel::thread_count();
  if (n == NA_INTEGER) return before;
  if (n < 0 || n > parallel::max_thread_count)
    Rcpp::stop("n must be a number of threads from 1 to %d, or 0 for the default; it is %d",
               parallel::max_thread_count, n);
  parallel::set_thread_count(n);
  return before;
}

// The count set with lba_threads(n), or 0 while the default is in force:
// what a caller that changes the count for a while puts back.
// [[Rcpp::export(name = ".lba_thread_setting", rng = false)]]
int lba_thread_setting() { return parallel::chosen_thread_count(); }

// The most threads lba_threads takes: every thread gets its own scratch
// space, so the limit is the compiled loops' and R reads it from here.
// [[Rcpp::export(name = ".lba_thread_limit", rng = false)]]
int lba_thread_limit() { return parallel::max_thread_count; }

// The default count as R's rules give it (the front end checks n >= 1).
// [[Rcpp::export(name = ".lba_default_threads", rng = false)]]
void lba_default_threads(int n) { parallel::set_default_thread_count(n); }

// The threads a loop of `work` units would run on now (for the tests).
// [[Rcpp::export(name = ".lba_threads_for", rng = false)]]
int lba_threads_for(double work) { return parallel::threads_for(work); }

// The workers must be gone before the code they run is unmapped.
extern "C" attribute_visible void R_unload_Tevrane(DllInfo*) { parallel::stop_pool(); }
