# Regressions from fuzzing the routines with hostile arguments (tools/fuzz.R):
# each case once crashed, hung, read outside its data or died on an
# allocation, and must now end in a result or an R error that says what is
# wrong, with R's generator state still valid.

one_accumulator <- function(A = 0.5, b = 1, mean_v = 1, sd_v = 1, st0 = 0, t0 = 0.2)
  rbind(A = A, b = b, mean_v = mean_v, sd_v = sd_v, st0 = st0, t0 = t0)

expect_valid_seed <- function() {
  seed <- get(".Random.seed", envir = globalenv())
  expect_type(seed, "integer")
  expect_length(seed, 626)
  expect_true(is.finite(runif(1)))
}

test_that("a drift truncated to a tail that cannot be sampled is refused instead of hanging", {
  # With mean_v / sd_v beyond about -1e154 the square of the standardised
  # bound overflows: the rejection sampler's rate was infinite (or its
  # acceptance ratio NaN) and its loop never ended.
  message <- "The interval [lower, upper] lies too far in the tail of the normal distribution to be sampled."
  far_tails <- list(one_accumulator(mean_v = -1e200), one_accumulator(mean_v = -1, sd_v = 5e-324),
                    one_accumulator(mean_v = -1e308, sd_v = 1e-10))
  set.seed(1)
  for (m in far_tails) {
    expect_error(rlba_r(m, TRUE, n = 10), message, fixed = TRUE)
    expect_valid_seed()
  }
  # Without the truncation the same drift is an ordinary normal draw.
  expect_identical(nrow(rlba_r(far_tails[[1]], FALSE, n = 10)), 10L)
  # A far tail whose bounds still square keeps being sampled: drifts just
  # above 0, so slow responses.
  set.seed(2)
  out <- rlba_r(one_accumulator(mean_v = -30), TRUE, n = 5)
  expect_true(all(is.finite(out$RT) & out$RT > 5))
})

test_that("the tail refusal also reaches simulate_lba_trials", {
  model <- worked_model()
  set.seed(3)
  expect_error(simulate_lba_trials(model, c(A = 0.5, B = 1, mean_v.1 = -1e200, mean_v.2 = 1, t0 = 0.2), 10),
               "lies too far in the tail", fixed = TRUE)
  expect_valid_seed()
})

test_that("plba with a missing non-decision time reads no grid index", {
  # t0 = NaN made the grid origin NaN, and the NaN grid position was cast to
  # an index (undefined behaviour) and read beyond the cumulative table. The
  # position is now treated as past the grid, as for a missing time.
  m <- one_accumulator(t0 = NaN)
  set.seed(4)
  out <- plba(c(0.1, 0.5, 1, 5), m, TRUE, c(0, 2, 0.01))
  expect_length(out, 1)
  expect_identical(out[[1]], rep(out[[1]][1], 4))
  set.seed(4)
  expect_identical(out[[1]][1], tail(theoretical_plba(m, TRUE, c(0, 2, 0.01))[[1]], 1))
})

test_that("tables larger than the machine's memory are refused before they are allocated", {
  # These once went to the allocator (std::bad_alloc, or the machine's
  # memory filled), or under AddressSanitizer ended the process. The sizes
  # are far beyond any machine, so the refusal does not depend on it.
  memory <- "of memory; this machine has"
  wide <- matrix(one_accumulator(), 6, 200)
  grid <- c(0, 4294967294, 1)
  expect_error(theoretical_dlba(wide, time_parameter_r = grid),
               "a time grid of 4294967295 points for 200 accumulators would need", fixed = TRUE)
  expect_error(theoretical_plba(wide, time_parameter_r = grid), memory, fixed = TRUE)
  expect_error(plba(1, wide, time_parameter_r = grid), memory, fixed = TRUE)
  expect_error(dlba_inverse_external(1, 0L, wide, time_parameter_r = grid), memory, fixed = TRUE)
  expect_error(rlba_r(wide, time_parameter_r = grid, n = 1, use_inverse_method = TRUE), memory, fixed = TRUE)
  expect_valid_seed()

  expect_error(rlba_r(one_accumulator(), n = 2^32 - 1),
               "n = 4294967295 trials of 1 accumulator would need", fixed = TRUE)
  expect_error(simulate_lba_trials(worked_model(), worked_parameters, 2^32 - 1),
               "n = 4294967295 trials of 2 accumulators would need", fixed = TRUE)
  expect_valid_seed()

  # A result of one value per time and accumulator.
  many_columns <- matrix(one_accumulator(), 6, 1e5)
  expect_error(dlba(numeric(1e6), many_columns),
               "densities at 1000000 times for 100000 accumulators would need", fixed = TRUE)
  expect_error(plba(numeric(1e6), many_columns),
               "distributions at 1000000 times for 100000 accumulators would need", fixed = TRUE)
})

test_that("counts of trials beyond 32 bits stay refused by rlba_r", {
  expect_error(rlba_r(cbind(one_accumulator(), one_accumulator()), n = 2^31),
               "n times the number of accumulators must not exceed 4294967295", fixed = TRUE)
})
