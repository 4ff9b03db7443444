// The worker threads behind for_each_task. R's thread always takes part in
// a run; a worker joins only when it gets a core before the tasks run out,
// and the run ends when the last task is done, not when every worker has
// looked in. On a machine whose cores are busy with other processes, a
// worker that is not scheduled in time therefore costs the run nothing,
// where a team that must meet at a barrier waits a whole time slice for it.
// A worker that joins and is then descheduled while it holds a task still
// makes R's thread wait for it; after such a run the pool runs the next ones
// on R's thread alone for a while (contention_backoff in task_pool.cpp),
// each loop and thread count by its own record.
// Idle workers sleep on a condition variable, so they take no core from
// other processes between runs.
//
// Everything here is called on R's thread only; tasks run on any thread and
// must not call into R.
#ifndef TEVRANE_PARALLEL_TASK_POOL_H
#define TEVRANE_PARALLEL_TASK_POOL_H

#include <cstddef>

namespace parallel {

// A run's tasks: call(context, task, thread) for task 0..n_tasks - 1, thread
// being 0 on R's thread and 1..threads - 1 on the workers. `loop` names the
// loop the run belongs to (any address unique to it): the pool compares a
// run's cost only with runs of the same loop.
struct task_list {
  void (*call)(void* context, std::size_t task, int thread);
  void* context;
  std::size_t n_tasks;
  const void* loop;
};

// Runs every task of `tasks` on R's thread and up to threads - 1 workers
// (started when first needed). The first exception a task throws, on any
// thread, is thrown again on R's thread once the workers have left; the
// tasks not yet taken are then skipped.
void run_on_pool(const task_list& tasks, int threads);

// Stops and joins the workers (when the package's library is unloaded).
void stop_pool();

}  // namespace parallel

#endif
