# log_likelihood on prepared trials, on a matrix of parameter vectors and on
# several threads: the same numbers as from the data frame, vector by vector,
# on one thread.

# Trials of the 2 x 2 design recorded to the millisecond, as real data are,
# so that (cell, RT) pairs repeat.
millisecond_trials <- function(n, seed = 5) {
  set.seed(seed)
  data <- simulate_lba_trials(two_by_two(), replace(two_by_two_parameters, "st0", 0), n, FALSE, FALSE)
  data$RT <- round(data$RT, 3)
  data
}

test_that("identical (cell, RT) pairs are evaluated once and counted, with the sum of one term per trial", {
  model <- two_by_two()
  data <- millisecond_trials(3000)
  prepared <- prepare_trials(model, data)
  expect_s3_class(prepared, "lba_trials")
  distinct <- prepared$distinct
  expect_lt(length(distinct$rt), 2000)
  expect_identical(sum(distinct$weight), 3000)
  distinct_per_cell <- vapply(1:4, function(cell) length(unique(prepared$rt[prepared$cell == cell])), integer(1))
  expect_identical(diff(distinct$cell_start), distinct_per_cell)

  # With st0 = 0: every trial's own term, from the formula on R's normals.
  p0 <- replace(two_by_two_parameters, "st0", 0)
  expected <- 0
  matrices <- two_by_two_matrices()
  for (condition in c("s1", "s2")) for (response in 0:1) {
    P <- matrices[[condition]]
    P["st0", ] <- 0
    order <- if (response == 0) 1:2 else 2:1
    rt <- data$RT[data$Condition == condition & data$R == response]
    expected <- expected + sum(log(pmax(ref_node_1_unfloored(rt, P[, order], c(TRUE, TRUE)), 1e-10)))
  }
  expect_equal(log_likelihood(model, p0, prepared), expected, tolerance = 1e-12)

  # With st0 > 0: every trial twice counts every term twice.
  p <- two_by_two_parameters
  once <- log_likelihood(model, p, prepared)
  expect_identical(log_likelihood(model, p, data), once)
  expect_equal(log_likelihood(model, p, rbind(data, data[sample(nrow(data)), ])), 2 * once, tolerance = 1e-13)
  expect_output(print(prepared), sprintf(
    "Trials prepared for log_likelihood: 3000 trials in 2 conditions, %d distinct (cell, RT) pairs",
    length(distinct$rt)), fixed = TRUE)
})

test_that("prepared trials serve only a model with the same cells, and fit_lba takes them too", {
  data <- data.frame(RT = c(0.5, 0.8, 0.35), R = c(0, 1, 1), Condition = "s1")
  prepared <- prepare_trials(worked_model(), data)
  expect_identical(log_likelihood(worked_model(), worked_parameters, prepared),
                   log_likelihood(worked_model(), worked_parameters, data))
  expect_error(log_likelihood(worked_model(cells = c("s1.r2", "s1.r1")), worked_parameters, prepared),
               "data were prepared for a model with other cells; prepare them for this model with prepare_trials(model, data)",
               fixed = TRUE)
  expect_error(prepare_trials(worked_model()@model, data), "model must be a model object made by build_model()",
               fixed = TRUE)

  # An edited object is checked whole before any time is read: times out of
  # order within a cell once gave a wrong log-likelihood without a word.
  model <- two_by_two()
  edited <- prepare_trials(model, millisecond_trials(400))
  first_cell <- seq_len(edited$distinct$cell_start[2])
  edited$distinct$rt[first_cell] <- rev(edited$distinct$rt[first_cell])
  expect_error(log_likelihood(model, two_by_two_parameters, edited),
               "rt must rise within each cell; it falls at distinct response time 2", fixed = TRUE)

  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  data <- millisecond_trials(600, seed = 9)
  start <- two_by_two_parameters[free_parameters(model)]
  # (Standard errors may be NA here; the estimates are what is compared.)
  expect_identical(coef(suppressWarnings(fit_lba(model, prepare_trials(model, data), start))),
                   coef(suppressWarnings(fit_lba(model, data, start))))
})

test_that("the model read once with prepared trials serves only the model they were prepared for", {
  model <- two_by_two()
  data <- millisecond_trials(400)
  prepared <- prepare_trials(model, data)
  p <- two_by_two_parameters
  kept <- log_likelihood(model, p, prepared)
  # Saved and read back, the pointer is empty; a pointer that is not the
  # package's is ignored: either way the model is read afresh.
  expect_identical(log_likelihood(model, p, unserialize(serialize(prepared, NULL))), kept)
  foreign <- prepared
  for (pointer in list(new("externalptr"), getNativeSymbolInfo("_Tevrane_log_likelihood", "Tevrane")$address)) {
    foreign$compiled_model <- pointer
    expect_identical(log_likelihood(model, p, foreign), kept)
  }
  # A model changed after the trials were prepared (same cells, another
  # constant, a truncated drift; even in place, where slot<- called as a
  # function leaves no copy) is read afresh, not served the kept one.
  for (edit in list(function(m) { m@model@constants[["sd_v"]] <- 2; m },
                    function(m) { m@is_positive_drift <- c(FALSE, FALSE); m })) {
    edited <- edit(model)
    fresh <- log_likelihood(edited, p, data)
    expect_false(isTRUE(all.equal(fresh, kept)))
    expect_identical(log_likelihood(edited, p, prepared), fresh)
  }
  in_place <- two_by_two()
  prepared_in_place <- prepare_trials(in_place, data)
  invisible(`slot<-`(in_place, "is_positive_drift", value = c(FALSE, FALSE)))
  expect_identical(in_place@is_positive_drift, c(FALSE, FALSE))
  expect_identical(log_likelihood(in_place, p, prepared_in_place), log_likelihood(in_place, p, data))
  # The same model built again gives the same result.
  expect_identical(log_likelihood(two_by_two(), p, prepared), kept)
  # A model the likelihood cannot serve keeps no compiled model, and the call
  # says why.
  fastdm <- model
  fastdm@model@type <- "fastdm"
  expect_null(prepare_trials(fastdm, data)$compiled_model)
  expect_error(log_likelihood(fastdm, p, data), "log_likelihood needs a model of type lba", fixed = TRUE)
})

test_that("a matrix of parameter vectors gives one log-likelihood per column, as the vectors one by one", {
  model <- two_by_two()
  data <- millisecond_trials(800)
  p <- two_by_two_parameters
  P <- cbind(first = p, fixed_t0 = replace(p, "st0", 0), invalid = replace(p, "A", -1),
             faster = replace(p, "mean_v.true", 3))
  by_vector <- vapply(seq_len(ncol(P)), function(j) log_likelihood(model, P[, j], data), numeric(1))
  batch <- log_likelihood(model, P, data)
  expect_identical(batch, setNames(by_vector, colnames(P)))
  expect_identical(batch[["invalid"]], -Inf)
  # Rows named by the free parameters may come in any order; unnamed rows
  # are taken in the model's order.
  expect_identical(log_likelihood(model, P[rev(rownames(P)), ], data), batch)
  expect_identical(log_likelihood(model, unname(P), data), unname(batch))
  expect_length(log_likelihood(model, P[, 0], data), 0)

  expect_error(log_likelihood(model, P[-1, ], data), "Invalid parameter vector: Expected length 7, but got 6",
               fixed = TRUE)
  expect_error(log_likelihood(model, `rownames<-`(P, paste0("x", 1:7)), data),
               "the rows of parameters are named, but not by the model's free parameters", fixed = TRUE)
  expect_error(log_likelihood(model, matrix("1", 7, 2), data),
               "parameters must be a numeric vector, or a numeric matrix with one parameter vector per column",
               fixed = TRUE)
})

test_that("the log-likelihood is the same on any number of threads", {
  # Every loop split, however little its work.
  withr::local_options(Tevrane.throttle = 1)
  on.exit(lba_threads(0), add = TRUE)
  model <- two_by_two()
  data <- millisecond_trials(4000, seed = 21)
  prepared <- prepare_trials(model, data)
  p <- two_by_two_parameters
  P <- cbind(p, replace(p, "st0", 0), replace(p, "st0", 0.3))
  results <- lapply(1:3, function(threads) {
    lba_threads(threads)
    log_likelihood(model, P, prepared)
  })
  expect_identical(results[[2]], results[[1]])
  expect_identical(results[[3]], results[[1]])
})

test_that("lba_threads sets and reports the thread count, at most 2 by default under R CMD check", {
  on.exit(lba_threads(0), add = TRUE)
  expect_true(lba_threads() >= 1)
  before <- lba_threads()
  expect_identical(withVisible(lba_threads(1))$value, before)
  expect_false(withVisible(lba_threads(1))$visible)
  expect_identical(lba_threads(), 1L)
  lba_threads(0)
  expect_identical(lba_threads(), before)
  for (bad in list(-1, 1.5, NA, "2", c(1, 2), 1025))
    expect_error(lba_threads(bad), "n must be one whole number of threads from 1 to 1024, or 0 for the default",
                 fixed = TRUE)
  # The compiled entry checks the count too: every thread gets its own
  # scratch space, so a million threads once took the process down.
  expect_error(Tevrane:::.lba_threads(1e6L),
               "n must be a number of threads from 1 to 1024, or 0 for the default; it is 1000000", fixed = TRUE)
  expect_identical(lba_threads(), before)

  limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  # The variable restored before the default is read again.
  on.exit(if (is.na(limit)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else Sys.setenv(`_R_CHECK_LIMIT_CORES_` = limit),
          add = TRUE, after = FALSE)
  Sys.setenv(`_R_CHECK_LIMIT_CORES_` = "TRUE")
  lba_threads(0)
  expect_lte(lba_threads(), 2L)
})

test_that("dLBA, pLBA and qLBA give the same values on any number of threads", {
  withr::local_options(Tevrane.throttle = 1)
  on.exit(lba_threads(0), add = TRUE)
  set.seed(8)
  n <- 3000
  rt <- runif(n, 0.1, 2.5)
  response <- sample.int(2, n, replace = TRUE)
  # Trialwise thresholds: pLBA then integrates each trial on its own.
  b <- runif(n, 0.9, 1.3)
  probability <- runif(40, 0.05, 0.3)
  values <- lapply(1:3, function(threads) {
    lba_threads(threads)
    list(d = dLBA(rt, response, A = 0.5, b = b, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1),
         d_st0 = dLBA(rt[1:600], response[1:600], A = 0.5, b = b[1:600], t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1,
                      st0 = 0.2),
         p = pLBA(rt[1:600], response[1:600], A = 0.5, b = b[1:600], t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1),
         q = qLBA(probability, rep(1:2, 20), A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1))
  })
  expect_identical(values[[2]], values[[1]])
  expect_identical(values[[3]], values[[1]])
})

test_that("prepared trials serve only a model that records them as theirs did: censoring, truncation, guesses", {
  recorded <- function(...) build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
    parameter_map = c(list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"), list(...)),
    constants = c(sd_v = 1, st0 = 0))
  p <- c(A = 0.5, B = 0.5, mean_v.r1 = 2.4, mean_v.r2 = 1.6, t0 = 0.2)
  data <- simulate(recorded(), 30, seed = 2, parameters = p)
  plain <- prepare_trials(recorded(), data)
  guessing <- recorded(pc = "1")
  said <- paste0("data were prepared for a model that records them otherwise (its censoring, truncation or ",
                 "contaminant guesses differ from this model's); prepare them for this model with prepare_trials(")
  others <- list(list(guessing, c(p, pc = 0.1), plain),
                 list(build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), truncate = c(0.2, 5),
                   parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                   constants = c(sd_v = 1, st0 = 0)), p, plain),
                 list(recorded(), p, prepare_trials(guessing, data)))
  for (case in others) expect_error(log_likelihood(case[[1]], case[[2]], case[[3]]), said, fixed = TRUE)
  expect_identical(log_likelihood(guessing, c(p, pc = 0.1), prepare_trials(guessing, data)),
                   log_likelihood(guessing, c(p, pc = 0.1), data))
})
