// Runs independent tasks 0..n-1 on up to `threads` threads (task_pool.h).
// Each task writes its own result slots, so the caller combines the results
// in task order afterwards and gets the same numbers on any number of
// threads (no sum is formed in the order the threads happen to finish).
//
// The tasks run in rounds; between rounds R's thread lets the user interrupt.
// A task must not call into R (no R API, no Rcpp object, no R allocation):
// it may run on a thread R does not know.
#ifndef TEVRANE_PARALLEL_FOR_EACH_TASK_H
#define TEVRANE_PARALLEL_FOR_EACH_TASK_H

#include <Rcpp.h>

#include <algorithm>
#include <cstddef>

#include "parallel/task_pool.h"

namespace parallel {

// True on a thread while it runs a task of a caller that spreads whole
// likelihoods over threads (Tevrane_participants_log_likelihood): the loops
// inside run on that thread alone and never look at R (not even for an
// interrupt).
inline thread_local bool inside_task = false;

// Marks the current thread as inside such a task for the scope's life.
class task_scope {
 public:
  task_scope() : was_(inside_task) { inside_task = true; }
  ~task_scope() { inside_task = was_; }
  task_scope(const task_scope&) = delete;
  task_scope& operator=(const task_scope&) = delete;

 private:
  bool was_;
};

// Calls run(task, thread) for every task, thread being 0..threads - 1 (for
// scratch space kept per thread). threads must not exceed the count the
// caller sized its scratch for.
// With check_interrupts false the user is never offered an interrupt:
// for a caller inside another program's loop (a Stan chain), which checks
// for one itself and must not see an R error as a failed evaluation.
template <class Task>
void for_each_task(std::size_t n_tasks, int threads, Task&& run, bool check_interrupts = true) {
  // Tasks between two chances to interrupt.
  constexpr std::size_t round = 512;
  // Every loop is its own Task type (pass a lambda, not a function pointer
  // or std::function), so this names the loop: the pool keeps what its runs
  // cost apart from other loops' (task_pool.h). Writable, so that no linker
  // folds two of them into one.
  static char loop;
  struct round_context {
    Task* run;
    std::size_t first;
  };
  for (std::size_t first = 0; first < n_tasks; first += round) {
    const std::size_t last = std::min(n_tasks, first + round);
    if (threads > 1 && last - first > 1 && !inside_task) {
      round_context context{&run, first};
      const task_list tasks{[](void* c, std::size_t task, int thread) {
                              const round_context& r = *static_cast<round_context*>(c);
                              (*r.run)(r.first + task, thread);
                            },
                            &context, last - first, &loop};
      run_on_pool(tasks, std::min(threads, static_cast<int>(last - first)));
    } else {
      for (std::size_t task = first; task < last; ++task) run(task, 0);
    }
    if (check_interrupts && !inside_task) Rcpp::checkUserInterrupt();
  }
}

}  // namespace parallel

#endif
