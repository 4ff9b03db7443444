// How many threads the trial loops of the likelihood and the densities run
// on. The count is set from R (lba_threads) and read by the loops; without
// OpenMP everything runs on the calling thread and the count is 1.
#ifndef TEVRANE_PARALLEL_THREAD_COUNT_H
#define TEVRANE_PARALLEL_THREAD_COUNT_H

namespace parallel {

// The threads a loop may use now: the count set with set_thread_count, or
// default_thread_count() while none is set. Always 1 without OpenMP.
int thread_count();

// The most threads a caller may ask for: every thread gets its own scratch
// space, so the count is checked before anything is sized by it.
constexpr int max_thread_count = 1024;

// Sets the count (1 <= n <= max_thread_count), or goes back to the default
// (n = 0). Callers check n; a value out of range is clamped.
void set_thread_count(int n);

// The processors this process may run on as OpenMP sees them (its affinity
// mask, OMP_NUM_THREADS, OMP_THREAD_LIMIT), and at most 2 while R CMD check
// limits the cores a package may use (_R_CHECK_LIMIT_CORES_).
int default_thread_count();

// Whether the package was built with OpenMP.
bool has_openmp();

}  // namespace parallel

#endif
