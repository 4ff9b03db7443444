#include "parallel/task_pool.h"

#include <pthread.h>
#include <signal.h>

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

// A run that ends waiting longer for a worker's last task than R's thread
// spent on its own tasks has lost time: the worker was descheduled while it
// held a task, because other processes keep the cores busy. The runs after
// such a loss go on R's thread alone, 1, 3, 7, ... up to 1,023 of them as
// the losses repeat, so that on a loaded machine a call costs about what it
// costs on one thread; every run with workers that loses nothing steps the
// wait back down, and an idle machine never waits.
class contention_backoff {
 public:
  bool run_alone() {
    if (skip_ == 0) return false;
    --skip_;
    return true;
  }

  void record(bool lost) {
    if (lost) {
      level_ = std::min(level_ + 1, max_level);
      skip_ = (1u << level_) - 1;
    } else if (level_ > 0) {
      --level_;
    }
  }

 private:
  static constexpr unsigned max_level = 10;
  unsigned level_ = 0, skip_ = 0;
};

class task_pool {
 public:
  void run(const task_list& tasks, int threads) {
    if (backoff_.run_alone()) {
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
      ++run_number_;
    }
    for (int k = 0; k < helpers; ++k) wake_.notify_one();

    const auto start = std::chrono::steady_clock::now();
    take_tasks_noting_failure(tasks, 0);
    const auto own_tasks_done = std::chrono::steady_clock::now();

    // No worker joins from here on; those that joined finish their task.
    std::exception_ptr error;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      may_join_ = 0;
      finished_.wait(lock, [this] { return working_ == 0; });
      error = error_;
    }
    const auto end = std::chrono::steady_clock::now();
    backoff_.record(end - own_tasks_done > own_tasks_done - start);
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
      take_tasks_noting_failure(tasks, thread);
      std::lock_guard<std::mutex> lock(mutex_);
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
  std::exception_ptr error_;
  bool stopping_ = false;
  // Read and written on R's thread only.
  contention_backoff backoff_;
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
