#include "parallel/task_pool.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel/thread_count.h"

namespace parallel {

namespace {

// Whether a run goes on R's thread alone. A run with workers that takes
// longer than its tasks took in processor time, summed over every thread
// that ran them, has lost time: it would have been faster on R's thread
// alone, were that thread not descheduled either. That happens when other
// processes keep the cores busy: a worker was descheduled while it held a
// task, or R's thread lost its core to the threads it woke. The processor
// time measures the run's own work, whatever the model, and no descheduling
// inflates it; on an idle machine k threads take about 1/k of it.
//
// The runs after a loss go on R's thread alone, 1, 3, 7, ... up to 1,023 of
// them as the losses repeat, so that on a loaded machine a call costs about
// what it costs on one thread. A run with workers that loses nothing steps
// the level down by one and still waits its new level's turn: on a loaded
// machine runs with workers win now and then by luck, and each must not
// bring on the next loss at once.
class contention_backoff {
 public:
  bool run_alone() {
    if (skip_ == 0) return false;
    --skip_;
    return true;
  }

  void record(double wall_seconds, double cpu_seconds) {
    if (wall_seconds > cpu_seconds) {
      level_ = std::min(level_ + 1, max_level);
    } else if (level_ > 0) {
      --level_;
    }
    skip_ = (1u << level_) - 1;
  }

 private:
  static constexpr unsigned max_level = 10;
  unsigned level_ = 0, skip_ = 0;
};

// The processor time of the calling thread, in seconds.
double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

class task_pool {
 public:
  void run(const task_list& tasks, int threads) {
    contention_backoff& backoff = backoff_of(tasks, threads);
    if (backoff.run_alone()) {
      for (std::size_t task = 0; task < tasks.n_tasks; ++task) tasks.call(tasks.context, task, 0);
      return;
    }
    const int helpers = add_workers(threads - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_ = tasks;
      next_task_.store(0, std::memory_order_relaxed);
      joined_ = 0;
      may_join_ = helpers;
      error_ = nullptr;
      workers_cpu_ = 0;
      ++run_number_;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < helpers; ++k) wake_.notify_one();

    const double cpu_start = thread_cpu_seconds();
    take_tasks_noting_failure(tasks, 0);
    const double own_cpu = thread_cpu_seconds() - cpu_start;

    // No worker joins from here on; those that joined finish their task.
    std::exception_ptr error;
    double cpu = own_cpu;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      may_join_ = 0;
      finished_.wait(lock, [this] { return working_ == 0; });
      error = error_;
      cpu += workers_cpu_;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    backoff.record(wall.count(), cpu);
    if (error) std::rethrow_exception(error);
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

 private:
  // A run's record: its loop, its thread count and its number of tasks, so
  // that each workload has its own wait (a loop serves many models, and a
  // loaded machine may cost one of them time where another still gains).
  // The oldest record goes when there are many, say one per participant of
  // a large sampler.
  contention_backoff& backoff_of(const task_list& tasks, int threads) {
    for (loop_record& record : records_)
      if (record.loop == tasks.loop && record.threads == threads && record.n_tasks == tasks.n_tasks)
        return record.backoff;
    if (records_.size() == max_records) records_.erase(records_.begin());
    records_.push_back({tasks.loop, threads, tasks.n_tasks, contention_backoff()});
    return records_.back().backoff;
  }

  // The workers there are, up to `wanted`: a system that will not start
  // another thread leaves the work to those that run.
  // Workers block every signal: R's handlers (parallel's for its children,
  // the interrupt) must run on R's thread.
  int add_workers(int wanted) {
    if (static_cast<int>(workers_.size()) >= wanted) return wanted;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      while (static_cast<int>(workers_.size()) < wanted) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return std::min(wanted, static_cast<int>(workers_.size()));
  }

  void take_tasks_noting_failure(const task_list& tasks, int thread) {
    try {
      for (;;) {
        const std::size_t task = next_task_.fetch_add(1, std::memory_order_relaxed);
        if (task >= tasks.n_tasks) return;
        tasks.call(tasks.context, task, thread);
      }
    } catch (...) {
      // The run's results are not used: the tasks not yet taken are skipped.
      next_task_.store(tasks.n_tasks, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }

  void work() {
    unsigned long last_run = 0;
    for (;;) {
      task_list tasks;
      int thread;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A worker joins only while tasks are left: one that joins when
        // they are all taken would hold the run up for nothing.
        wake_.wait(lock, [&] {
          return stopping_ || (run_number_ != last_run && joined_ < may_join_ &&
                               next_task_.load(std::memory_order_relaxed) < tasks_.n_tasks);
        });
        if (stopping_) return;
        last_run = run_number_;
        thread = ++joined_;
        ++working_;
        tasks = tasks_;
      }
      const double cpu_start = thread_cpu_seconds();
      take_tasks_noting_failure(tasks, thread);
      const double cpu = thread_cpu_seconds() - cpu_start;
      std::lock_guard<std::mutex> lock(mutex_);
      workers_cpu_ += cpu;
      if (--working_ == 0) finished_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  // The current run, guarded by mutex_ (next_task_ is taken without it).
  task_list tasks_{nullptr, nullptr, 0};
  std::atomic<std::size_t> next_task_{0};
  unsigned long run_number_ = 0;
  int joined_ = 0, may_join_ = 0, working_ = 0;
  // The processor time the workers spent on the run's tasks.
  double workers_cpu_ = 0;
  std::exception_ptr error_;
  bool stopping_ = false;
  // By loop, thread count and number of tasks (that a second thread lost
  // says nothing of a fourth, nor a loop of short tasks of one of long
  // ones); read and written on R's thread only.
  struct loop_record {
    const void* loop;
    int threads;
    std::size_t n_tasks;
    contention_backoff backoff;
  };
  static constexpr std::size_t max_records = 256;
  std::vector<loop_record> records_;
};

// Made when first needed and never destroyed at exit: the process ends with
// its workers asleep. A forked child inherits the pointer but not the
// threads, so the child forgets the pool (its memory is left alone: a lock
// may have been held at the fork) and makes a new one if it needs one.
task_pool* pool = nullptr;

void forget_pool_in_child() {
  pool = nullptr;
  note_forked_child();
}

// Registered when the library is loaded; the C library drops the handler
// when it is unloaded.
const bool child_handler_registered = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;

}  // namespace

void run_on_pool(const task_list& tasks, int threads) {
  if (pool == nullptr) pool = new task_pool();
  pool->run(tasks, threads);
}

void stop_pool() {
  if (pool == nullptr) return;
  pool->stop();
  delete pool;
  pool = nullptr;
}

}  // namespace parallel
