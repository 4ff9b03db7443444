// How many threads a loop of the likelihood and the densities runs on.
//
// The count is the one set from R (lba_threads), or else the default: the
// cores R's rules give this process (set from R when the package loads),
// never more than the option mc.cores when it is set (future sets it to 1
// in its workers), and 1 in a process forked from the one that loaded the
// package (parallel::mclapply, future's multicore plan), which shares the
// cores with its siblings. A loop with little work runs on fewer threads
// (threads_for): waking a thread costs more than it saves.
#ifndef TEVRANE_PARALLEL_THREAD_COUNT_H
#define TEVRANE_PARALLEL_THREAD_COUNT_H

#include <cstddef>

namespace parallel {

// The most threads a caller may ask for: every thread gets its own scratch
// space, so the count is checked before anything is sized by it.
constexpr int max_thread_count = 1024;

// The threads a loop may use now. Reads R's options: call on R's thread
// (inside a task of for_each_task.h's task_scope it is 1, read from nothing).
int thread_count();

// The threads for a loop of `work` units (a unit is about one trial's
// density): thread_count(), but at most one thread per `Tevrane.throttle`
// units (the option, a number >= 1; 1024 when unset) and at least one.
// Reads R's options: call on R's thread.
int threads_for(double work);

// Sets the count (1 <= n <= max_thread_count), or goes back to the default
// (n = 0). Callers check n; a value out of range is clamped.
void set_thread_count(int n);

// The count set with set_thread_count, or 0 while the default is in force.
int chosen_thread_count();

// The default count before the mc.cores option and forking are taken into
// account, as R's rules give it (parallelly::availableCores()).
void set_default_thread_count(int n);

// Called in the child of a fork: from then on the default is one thread.
void note_forked_child();

}  // namespace parallel

#endif
