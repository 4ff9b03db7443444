// Runs independent tasks 0..n-1 on the threads of thread_count(). Each task
// writes its own result slots, so the caller combines the results in task
// order afterwards and gets the same numbers on any number of threads (no
// sum is formed in the order the threads happen to finish).
//
// The tasks run in rounds; between rounds R's thread lets the user interrupt.
// A task must not call into R (no R API, no Rcpp object, no R allocation):
// it runs on a thread R does not know.
#ifndef TEVRANE_PARALLEL_FOR_EACH_TASK_H
#define TEVRANE_PARALLEL_FOR_EACH_TASK_H

#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "parallel/thread_count.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace parallel {

// Calls run(task, thread) for every task, thread being 0..threads - 1 (for
// scratch space kept per thread). threads must not exceed the count the
// caller sized its scratch for; use thread_count() for both.
template <class Task>
void for_each_task(std::size_t n_tasks, int threads, Task&& run) {
  // Tasks between two chances to interrupt.
  constexpr std::size_t round = 512;
  for (std::size_t first = 0; first < n_tasks; first += round) {
    const std::size_t last = std::min(n_tasks, first + round);
#ifdef _OPENMP
    if (threads > 1 && last - first > 1) {
      // An exception must not leave a parallel region: it is noted, and
      // thrown again on R's thread.
      bool failed = false;
#pragma omp parallel for schedule(dynamic) num_threads(threads)
      for (std::ptrdiff_t task = static_cast<std::ptrdiff_t>(first); task < static_cast<std::ptrdiff_t>(last);
           ++task) {
        try {
          run(static_cast<std::size_t>(task), omp_get_thread_num());
        } catch (...) {
#pragma omp atomic write
          failed = true;
        }
      }
      if (failed) throw std::runtime_error("a parallel task failed (out of memory?)");
    } else
#endif
    {
      for (std::size_t task = first; task < last; ++task) run(task, 0);
    }
    Rcpp::checkUserInterrupt();
  }
}

}  // namespace parallel

#endif
