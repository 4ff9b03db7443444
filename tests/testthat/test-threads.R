# The thread count: R's rules for the default, fewer threads for little work,
# one thread in a forked child, and the same numbers whatever the count.

test_that("the default follows mc.cores, OMP_NUM_THREADS, Slurm and R CMD check's limit; lba_threads(n) overrides it", {
  on.exit(lba_threads(0), add = TRUE)
  lba_threads(0)
  withr::local_options(mc.cores = 1)
  expect_identical(lba_threads(), 1L)
  lba_threads(2)
  expect_identical(lba_threads(), 2L)
  lba_threads(0)
  expect_identical(lba_threads(), 1L)
  withr::local_options(mc.cores = NULL)
  withr::local_envvar(OMP_NUM_THREADS = "1")
  lba_threads(0)
  expect_identical(lba_threads(), 1L)
  withr::local_envvar(OMP_NUM_THREADS = NA, SLURM_CPUS_PER_TASK = "1")
  lba_threads(0)
  expect_identical(lba_threads(), 1L)
  withr::local_envvar(SLURM_CPUS_PER_TASK = NA, `_R_CHECK_LIMIT_CORES_` = "TRUE")
  lba_threads(0)
  expect_identical(lba_threads(), as.integer(min(2, parallelly::availableCores())))
})

test_that("a loop with little work runs on fewer threads, option Tevrane.throttle sets how little", {
  on.exit(lba_threads(0), add = TRUE)
  lba_threads(4)
  threads_for <- Tevrane:::.lba_threads_for
  expect_identical(vapply(c(0, 1000, 2047, 2048, 3072, 1e6), threads_for, 1L), c(1L, 1L, 1L, 2L, 3L, 4L))
  withr::local_options(Tevrane.throttle = 100)
  expect_identical(threads_for(250), 2L)
  # Anything but one number >= 1 leaves the default.
  for (ignored in list(0, NA, "1", c(1, 2), Inf)) {
    withr::local_options(Tevrane.throttle = ignored)
    expect_identical(threads_for(2048), 2L)
  }
})

test_that("a forked child runs on one thread unless it sets a count, with the same results", {
  skip_on_os("windows")
  on.exit(lba_threads(0), add = TRUE)
  model <- two_by_two()
  set.seed(5)
  prepared <- prepare_trials(model, simulate_lba_trials(model, replace(two_by_two_parameters, "st0", 0), 4000,
                                                        FALSE, FALSE))
  withr::local_options(Tevrane.throttle = 1)
  lba_threads(2)
  # The parent's workers have run before the fork.
  here <- log_likelihood(model, two_by_two_parameters, prepared, gradient = TRUE)
  child <- function(set) parallel::mcparallel({
    if (set) lba_threads(2)
    list(threads = lba_threads(), value = log_likelihood(model, two_by_two_parameters, prepared, gradient = TRUE))
  })
  results <- parallel::mccollect(list(child(FALSE), child(TRUE)))
  expect_identical(results[[1]]$threads, 1L)
  expect_identical(results[[2]]$threads, 2L)
  expect_identical(results[[1]]$value, here)
  expect_identical(results[[2]]$value, here)
  expect_identical(lba_threads(), 2L)
})

test_that("a fit or chain that runs on one thread for a while leaves the default in force", {
  on.exit(lba_threads(0), add = TRUE)
  lba_threads(0)
  in_one_thread <- function() {
    Tevrane:::one_thread_until_exit()
    lba_threads()
  }
  expect_identical(in_one_thread(), 1L)
  withr::local_options(mc.cores = 1)
  expect_identical(lba_threads(), 1L)
  lba_threads(2)
  expect_identical(in_one_thread(), 1L)
  expect_identical(lba_threads(), 2L)
})

test_that("a future worker runs on one thread by default", {
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old))
  expect_identical(future::value(future::future(Tevrane::lba_threads())), 1L)
})
