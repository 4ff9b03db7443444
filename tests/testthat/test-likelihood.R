# log_likelihood: the sum over trials of the log density of the responding
# accumulator winning at its RT, under its cell's matrix in node-1 order.

# A three-response design whose drift flags differ between accumulators, so
# that a cell's flags must follow its slots: the responding accumulator first.
three_choice <- function(is_positive_drift = c(TRUE, FALSE, TRUE)) {
  build_model(factors = list(S = c("s1", "s2", "s3")), responses = c("r1", "r2", "r3"),
              parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2", s3 = "r3")),
              constants = c(sd_v = 1, st0 = 0), is_positive_drift = is_positive_drift)
}
three_choice_parameters <- c(A = 0.4, B.r1 = 0.5, B.r2 = 0.7, B.r3 = 0.6, mean_v.true = 1.8,
                             mean_v.false = -0.4, t0 = 0.2)

# The cell matrix written out: the accumulators of condition s<k> with the
# responding one (0-based position `response`) moved to the first column, and
# the flags moved with them.
three_choice_cell <- function(p, k, response) {
  drift <- rep(p[["mean_v.false"]], 3)
  drift[k] <- p[["mean_v.true"]]
  P <- par_matrix(A = p[["A"]], b = p[["A"]] + c(p[["B.r1"]], p[["B.r2"]], p[["B.r3"]]), mean_v = drift,
                  sd_v = 1, st0 = 0, t0 = p[["t0"]])
  order <- c(response + 1, setdiff(1:3, response + 1))
  list(P = P[, order], order = order)
}

# Every condition and response at times before t0, near it and in the tail.
three_choice_trials <- function() {
  grid <- expand.grid(RT = c(0.05, 0.21, 0.3, 0.45, 0.7, 1.1, 2.4, 6), R = 0:2, Condition = c("s1", "s2", "s3"),
                      stringsAsFactors = FALSE)
  grid[c(5, 17, 40, 1, 72, 33, 8, seq_len(nrow(grid))[-c(5, 17, 40, 1, 72, 33, 8)]), ]
}

test_that("with st0 = 0 the log-likelihood is the per-cell sum of log(pmax(density, min_density)) in node-1 order", {
  model <- three_choice()
  p <- three_choice_parameters
  data <- three_choice_trials()
  flags <- c(TRUE, FALSE, TRUE)
  for (min_density in c(1e-10, 1e-3, 0)) {
    expected <- from_n1pdf <- 0
    for (k in 1:3) for (response in 0:2) {
      rt <- data$RT[data$Condition == paste0("s", k) & data$R == response]
      cell <- three_choice_cell(p, k, response)
      expected <- expected + sum(log(pmax(ref_node_1_unfloored(rt, cell$P, flags[cell$order]), min_density)))
      from_n1pdf <- from_n1pdf + sum(log(pmax(n1PDF(rt, cell$P, flags[cell$order]), min_density)))
    }
    expect_equal(log_likelihood(model, p, data, min_density), expected, tolerance = 1e-12)
    # n1PDF differs by its own floors inside the product (a survivor of at
    # most 1 - 1e-10), which the floor at 1e-10 and above covers, and by the
    # digits its lower-tail form loses early in the race.
    if (min_density > 0) expect_equal(log_likelihood(model, p, data, min_density), from_n1pdf, tolerance = 1e-9)
  }
  # Without a floor a trial before t0 has density 0.
  expect_identical(log_likelihood(model, p, data, 0), -Inf)
  # The flags must move with the slots: in accumulator order they give
  # another density wherever the responding accumulator is not the first.
  rt <- data$RT[data$Condition == "s1" & data$R == 1]
  cell <- three_choice_cell(p, 1, 1)
  expect_false(isTRUE(all.equal(n1PDF(rt[3:6], cell$P, flags[cell$order]), n1PDF(rt[3:6], cell$P, flags))))
})

test_that("a builder-made 2 x 2 design agrees with n1PDF of the written-out condition matrices", {
  model <- two_by_two(is_positive_drift = TRUE)
  p <- two_by_two_parameters
  p[["st0"]] <- 0
  set.seed(11)
  data <- simulate_lba_trials(model, p, 400, FALSE, FALSE)
  matrices <- two_by_two_matrices()
  expected <- 0
  for (condition in c("s1", "s2")) for (response in 0:1) {
    P <- matrices[[condition]]
    P["st0", ] <- 0
    if (response == 1) P <- P[, 2:1]
    rt <- data$RT[data$Condition == condition & data$R == response]
    expected <- expected + sum(log(pmax(n1PDF(rt, P), 1e-10)))
  }
  expect_equal(log_likelihood(model, p, data), expected, tolerance = 1e-13)
})

test_that("the cells are found by name, whatever their order in the model object", {
  data <- data.frame(RT = c(0.5, 0.8, 0.35, 1.4, 0.6), R = c(0, 1, 1, 0, 1), Condition = "s1")
  forward <- log_likelihood(worked_model(cells = c("s1.r1", "s1.r2")), worked_parameters, data)
  backward <- log_likelihood(worked_model(cells = c("s1.r2", "s1.r1")), worked_parameters, data)
  expect_identical(backward, forward)
  P <- par_matrix(A = 0.5, b = 1.5, mean_v = c(3, 1.5), t0 = 0.2)
  expected <- sum(log(n1PDF(data$RT[data$R == 0], P))) + sum(log(n1PDF(data$RT[data$R == 1], P[, 2:1])))
  # (n1PDF's lower-tail form loses a few digits at the fastest trial.)
  expect_equal(forward, expected, tolerance = 1e-10)
})

test_that("responses as positions, names or factors and conditions as labels or factor columns agree", {
  model <- two_by_two()
  p <- two_by_two_parameters
  set.seed(3)
  data <- simulate_lba_trials(model, p, 200, FALSE, FALSE)
  reference <- log_likelihood(model, p, data)
  names_of <- c("r1", "r2")[data$R + 1]
  variants <- list(
    names = transform(data, R = names_of),
    factor = transform(data, R = factor(names_of, levels = c("r2", "r1"))),
    integer = transform(data, R = as.integer(R)),
    condition_factor = transform(data, Condition = factor(Condition, levels = c("s2", "s1", "s9"))),
    factor_column = data.frame(RT = data$RT, R = names_of, S = data$Condition),
    shuffled = data[sample(nrow(data)), ])
  for (v in names(variants)) expect_equal(log_likelihood(model, p, variants[[v]]), reference, label = v)
  # Named parameters are put in the model's order.
  expect_identical(log_likelihood(model, rev(p), data), reference)
  expect_identical(log_likelihood(model, unname(p), data), reference)
})

test_that("one factor column per factor of a two-factor model", {
  model <- build_model(factors = list(S = c("s1", "s2"), E = c("fast", "slow")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "E", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  p <- c(A = 0.5, B.fast = 0.4, B.slow = 0.9, mean_v.true = 2, mean_v.false = 1, t0 = 0.2)
  data <- data.frame(RT = c(0.4, 0.9, 0.6, 1.3, 0.5), R = c("r1", "r2", "r2", "r1", "r1"),
                     S = c("s1", "s2", "s1", "s2", "s2"), E = c("fast", "fast", "slow", "slow", "fast"))
  by_label <- transform(data, Condition = paste(S, E, sep = "."), S = NULL, E = NULL, R = c(0, 1, 1, 0, 0))
  expect_identical(log_likelihood(model, p, data), log_likelihood(model, p, by_label))
  # Condition s2.slow, response r1: drifts (false, true), thresholds A + B.slow.
  P <- par_matrix(A = 0.5, b = 1.4, mean_v = c(1, 2), t0 = 0.2)
  single <- log_likelihood(model, p, data[4, ])
  expect_equal(single, log(n1PDF(1.3, P)), tolerance = 1e-14)
})

# The density of one trial, from its log-likelihood with no floor; response
# is the 0-based position of the responding accumulator. (A single time
# beyond 10 s draws the milliseconds warning, which these far-tail checks
# expect.)
trial_density <- function(model, p, rt, response) {
  label <- model@model@accumulators[response + 1]
  vapply(rt, function(x) exp(withCallingHandlers(
    log_likelihood(model, p, data.frame(RT = x, R = label, Condition = "s1"), min_density = 0),
    warning = function(w) if (startsWith(conditionMessage(w), "data$RT looks like milliseconds"))
      invokeRestart("muffleWarning"))),
    numeric(1))
}

# Reference: rtdists::n1PDF with st0 = 0, integrated over the uniform
# non-decision time with a tight tolerance. rtdists::n1PDF's own st0 > 0
# branch calls integrate() with its default relative tolerance (about 1e-4),
# and near the points where a decision time reaches zero it is off by up to a
# few 1e-6, so it is compared more loosely below.
st0_reference <- function(rt, A, b, t0, st0, mean_v, sd_v = c(1, 1)) {
  vapply(rt, function(x) {
    # U from 0 to 1 moves the non-decision times t0_k + st0_k U; with one
    # st0 for all accumulators that is the same as moving the time back.
    f <- if (length(unique(st0)) == 1) {
      function(u) rtdists::n1PDF(x - st0[1] * u, A = A, b = as.list(b), t0 = as.list(t0), mean_v = mean_v,
                                 sd_v = sd_v, silent = TRUE)
    } else {
      function(u) vapply(u, function(ui)
        rtdists::n1PDF(x, A = A, b = as.list(b), t0 = as.list(t0 + st0 * ui), mean_v = mean_v, sd_v = sd_v,
                       silent = TRUE), numeric(1))
    }
    # Where a decision time crosses zero the integrand has a kink: cut there.
    cuts <- sort(unique(c(0, 1, pmin(pmax((x - t0) / st0, 0), 1))))
    sum(vapply(seq_along(cuts)[-1], function(i) {
      if (cuts[i] <= cuts[i - 1]) return(0)
      integrate(f, cuts[i - 1], cuts[i], rel.tol = 1e-11, abs.tol = 0, subdivisions = 500L,
                stop.on.error = FALSE)$value
    }, numeric(1)))
  }, numeric(1))
}

one_condition <- build_model(factors = list(S = "s1"), responses = c("r1", "r2"),
                             parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                             constants = c(sd_v = 1))

test_that("with st0 > 0 the density integrates t0 out and agrees with rtdists::n1PDF", {
  skip_if_not_installed("rtdists")
  cases <- list(
    list(A = 0.5, B = 0.5, v = c(2, 1), st0 = 0.3, t0 = 0.2),
    list(A = 0.3, B = 1.2, v = c(3, 0.5), st0 = 0.15, t0 = 0.3),
    list(A = 0, B = 1, v = c(2.5, 1.5), st0 = 0.4, t0 = 0.1),   # A = 0: the point-start formulas
    list(A = 1, B = 0, v = c(2, 1), st0 = 0.2, t0 = 0.2),       # A = b: a density that jumps at t0
    list(A = 0.5, B = 0.5, v = c(2, 1), st0 = 0.01, t0 = 0.2))  # a narrow window
  rt <- c(seq(0.12, 0.7, by = 0.02), 0.85, 1, 1.3, 1.8, 2.6)
  for (case in cases) {
    for (response in 0:1) {
      order <- if (response == 0) 1:2 else 2:1
      p <- c(case$A, case$B, case$v, case$st0, case$t0)
      ours <- trial_density(one_condition, p, rt, response)
      reference <- st0_reference(rt, case$A, rep(case$A + case$B, 2), rep(case$t0, 2), rep(case$st0, 2),
                                 case$v[order])
      rtdists_st0 <- rtdists::n1PDF(rt, A = case$A, b = case$A + case$B, t0 = case$t0, st0 = case$st0,
                                    mean_v = case$v[order], sd_v = c(1, 1), silent = TRUE)
      shown <- reference > 1e-6
      expect_true(sum(shown) > 10)
      label <- paste(c(unlist(case), response), collapse = " ")
      expect_lt(max(abs(ours[shown] / reference[shown] - 1)), 1e-6, label = label)
      expect_lt(max(abs(ours[shown] / rtdists_st0[shown] - 1)), 1e-5, label = label)
      # Below t0 no accumulator can have finished.
      expect_identical(trial_density(one_condition, p, case$t0 - 1e-9, response), 0)
    }
  }
})

test_that("st0 that differs between accumulators moves each non-decision time by its own width", {
  skip_if_not_installed("rtdists")
  model <- build_model(factors = list(S = "s1"), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "R", t0 = "R"),
                       constants = c(sd_v = 1))
  p <- c(A = 0.5, B = 0.6, mean_v.r1 = 2, mean_v.r2 = 1.2, st0.r1 = 0.3, st0.r2 = 0.05, t0.r1 = 0.15, t0.r2 = 0.3)
  rt <- c(0.2, 0.3, 0.33, 0.36, 0.4, 0.43, 0.46, 0.5, 0.55, 0.6, 0.8, 1.1, 1.7)
  ours <- vapply(rt, function(x)
    exp(log_likelihood(model, p, data.frame(RT = x, R = "r2", Condition = "s1"), min_density = 0)), numeric(1))
  # Response r2 in slot 0.
  reference <- st0_reference(rt, 0.5, c(1.1, 1.1), c(0.3, 0.15), c(0.05, 0.3), c(1.2, 2))
  shown <- reference > 1e-6
  expect_identical(ours[1:2], c(0, 0))
  expect_true(sum(shown) >= 8)
  expect_lt(max(abs(ours[shown] / reference[shown] - 1)), 1e-6)
})

test_that("log_likelihood draws no random numbers and leaves .Random.seed alone", {
  model <- two_by_two()
  data <- data.frame(RT = c(0.5, 0.7, 0.9), R = c(0, 1, 0), Condition = c("s1", "s2", "s2"))
  p0 <- replace(two_by_two_parameters, "st0", 0)
  set.seed(42)
  saved <- .Random.seed
  log_likelihood(model, two_by_two_parameters, data)
  log_likelihood(model, p0, data)
  expect_identical(.Random.seed, saved)

  # Without a generator state none is created.
  rm(".Random.seed", envir = globalenv())
  on.exit(assign(".Random.seed", saved, envir = globalenv()))
  log_likelihood(model, two_by_two_parameters, data)
  expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
})

test_that("invalid parameters give -Inf, a vector of the wrong length the validation message", {
  model <- two_by_two()
  data <- data.frame(RT = c(0.5, 0.7), R = c(0, 1), Condition = c("s1", "s2"))
  p <- two_by_two_parameters
  cases <- list(negative_A = c(A = -0.1), negative_threshold_distance = c(B.r2 = -0.1),
                negative_st0 = c(st0 = -0.01), negative_t0 = c(t0 = -0.2), not_finite = c(mean_v.true = Inf),
                missing = c(t0 = NaN))
  for (case in names(cases)) {
    bad <- replace(p, names(cases[[case]]), cases[[case]])
    expect_identical(log_likelihood(model, bad, data), -Inf, label = case)
  }
  # B = 0 puts the threshold on A, which is allowed.
  expect_true(is.finite(log_likelihood(model, replace(p, "B.r1", 0), data)))
  expect_output(expect_identical(log_likelihood(model, replace(p, "A", -1), data), -Inf), NA)

  expect_error(log_likelihood(model, unname(p[-1]), data),
               "Invalid parameter vector: Expected length 7, but got 6", fixed = TRUE)
  expect_error(log_likelihood(model, c(p, 1), data),
               "Invalid parameter vector: Expected length 7, but got 8", fixed = TRUE)
  expect_error(log_likelihood(model, setNames(p, c("A", "B", "C", "D", "E", "F", "G")), data),
               "parameters are named, but not by the model's free parameters", fixed = TRUE)
  expect_error(log_likelihood(model, as.character(p), data), "parameters must be a numeric vector", fixed = TRUE)
  for (bad in list(-1, Inf, NA_real_, c(0, 1), "0"))
    expect_error(log_likelihood(model, p, data, min_density = bad), "min_density must be one finite number >= 0",
                 fixed = TRUE)
  expect_error(log_likelihood(model@model, p, data), "model must be a model object made by build_model()",
               fixed = TRUE)
})

test_that("bad data are refused with a message naming the first offending rows", {
  model <- two_by_two()
  p <- two_by_two_parameters
  good <- data.frame(RT = c(0.5, 0.7, 0.9, 0.6, 0.8, 1.1, 0.4), R = c(0, 1, 0, 1, 1, 0, 0),
                     Condition = c("s1", "s2", "s2", "s1", "s1", "s2", "s1"))
  cases <- list(
    list(data = transform(good, RT = replace(RT, c(2, 6), NA)),
         message = "data has missing values (RT, R or the condition) in rows 2, 6"),
    list(data = transform(good, R = replace(R, 3, NA)),
         message = "data has missing values (RT, R or the condition) in row 3"),
    list(data = transform(good, Condition = replace(Condition, 7, NA)),
         message = "data has missing values (RT, R or the condition) in row 7"),
    list(data = transform(good, RT = replace(RT, 1:7, NA)),
         message = "data has missing values (RT, R or the condition) in rows 1, 2, 3, 4, 5, ... (7 rows)"),
    list(data = transform(good, RT = replace(RT, 4, Inf)), message = "data$RT must be finite; it is not in row 4"),
    list(data = transform(good, Condition = replace(Condition, c(3, 5), c("s3", "S1"))),
         message = "data holds conditions that the model does not have (\"s3\", \"S1\") in rows 3, 5; its conditions are s1, s2"),
    list(data = transform(good, R = replace(R, c(2, 4), c(2, 0.5))),
         message = "data$R holds responses that the model does not have (\"2\", \"0.5\") in rows 2, 4; its responses are positions from 0 to 1"),
    list(data = transform(good, R = replace(R, 6, -1)),
         message = "data$R holds responses that the model does not have (\"-1\") in row 6"),
    list(data = transform(good, R = c("r1", "r2", "r1", "R2", "r2", "r1", "left")),
         message = "data$R holds responses that the model does not have (\"R2\", \"left\") in rows 4, 7; its responses are r1, r2"),
    list(data = transform(good, R = R == 1), message = "data$R must hold response positions (0-based numbers) or response names"),
    list(data = transform(good, RT = as.character(RT)), message = "data$RT must hold numbers (response times in seconds)"),
    list(data = good[, c("RT", "Condition")], message = "data lacks the column R"),
    list(data = good[, c("RT", "R")], message = "data needs a column Condition or one column per factor of the model (S); it lacks S"),
    list(data = data.frame(RT = 0.5, R = 0, S = "s4"),
         message = "data$S holds levels that factor S of the model does not have (\"s4\") in row 1; its levels are s1, s2"),
    list(data = as.list(good), message = "data must be a data frame"))
  for (case in cases) expect_error(log_likelihood(model, p, case$data), case$message, fixed = TRUE)
})

test_that("a model of another type is refused", {
  expect_error(log_likelihood(worked_model(type = "fastdm"), worked_parameters,
                              data.frame(RT = 0.5, R = 0, Condition = "s1")),
               "log_likelihood needs a model of type lba", fixed = TRUE)
})

test_that("a data set without trials has log-likelihood 0, and no cell needs trials", {
  model <- two_by_two()
  empty <- data.frame(RT = numeric(), R = numeric(), Condition = character())
  expect_identical(log_likelihood(model, two_by_two_parameters, empty), 0)
  # Parameters are still checked in every cell.
  expect_identical(log_likelihood(model, replace(two_by_two_parameters, "A", -1), empty), -Inf)
})

test_that("a race of 50 accumulators cuts the integral at every accumulator's start", {
  # Accumulator r1 races 49 others whose drift never reaches their threshold
  # (mean -20, untruncated), each with its own t0, so the integral over U is
  # cut 50 times. The density is then that of r1 alone with t0 uniform on
  # [t0, t0 + st0]: (F(RT - t0) - F(RT - t0 - st0)) / st0.
  responses <- paste0("r", 1:50)
  model <- build_model(factors = list(S = "s1"), responses = responses,
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "R"),
                       constants = c(sd_v = 1), is_positive_drift = c(TRUE, rep(FALSE, 49)))
  p <- c(A = 0.5, B = 0.5, setNames(c(2, rep(-20, 49)), paste0("mean_v.", responses)), st0 = 0.3,
         setNames(0.2 + 0.004 * (0:49), paste0("t0.", responses)))
  expect_identical(names(p), free_parameters(model))
  rt <- c(0.3, 0.45, 0.5, 0.6)
  ours <- vapply(rt, function(x)
    exp(log_likelihood(model, p, data.frame(RT = x, R = 0, Condition = "s1"), min_density = 0)), numeric(1))
  P <- par_matrix(A = 0.5, b = 1, mean_v = 2, t0 = 0.2)
  expected <- (fptcdf(rt, P) - fptcdf(rt - 0.3, P)) / 0.3
  expect_equal(ours, expected, tolerance = 1e-8)
})

test_that("with one st0 for all accumulators, the running integral over sorted times gives dLBA's integrals", {
  # Three responses, t0 by response: the race density bends at every t0.
  model <- build_model(factors = list(S = c("a", "b")), responses = c("x", "y", "z"),
                       parameter_map = list(A = "1", B = "R", mean_v = "M", st0 = "1", t0 = "R"),
                       match_map = list(M = list(a = "x", b = "y")), constants = c(sd_v = 1))
  p <- c(A = 0.4, B.x = 0.5, B.y = 0.6, B.z = 0.7, mean_v.true = 2.4, mean_v.false = 1.1, st0 = 0.25,
         t0.x = 0.2, t0.y = 0.25, t0.z = 0.3)
  data <- simulate(model, 150, seed = 8, parameters = p)
  # Times before every t0, in the far tail, and two equal times.
  data <- rbind(data, data.frame(S = factor(c("a", "b", "b", "a"), levels = c("a", "b")),
                                 R = factor(c("x", "y", "z", "z"), levels = c("x", "y", "z")),
                                 RT = c(0.1, 4.5, 0.9, 0.9)))
  matrices <- Tevrane:::condition_matrices(model, p)
  by_dLBA <- 0
  for (condition in c("a", "b")) for (r in 1:3) {
    rt <- data$RT[data$S == condition & as.integer(data$R) == r]
    d <- do.call(dLBA, c(list(rt = rt, response = r), Tevrane:::family_arguments(matrices[[condition]], rep(TRUE, 3))))
    by_dLBA <- by_dLBA + sum(log(pmax(d, 1e-10)))
  }
  expect_equal(log_likelihood(model, p, data), by_dLBA, tolerance = 1e-10)
})

test_that("min_density is the only floor: st0 -> 0 is continuous and a far-tail trial has its digits", {
  p <- c(A = 0.5, B = 0.5, mean_v.r1 = 3, mean_v.r2 = 1, st0 = 0, t0 = 0.2)
  # The node-1 density as integrals over the start point (independent of the
  # closed form, whose lower tails cancel this early in the race).
  by_start <- function(t, v, st0 = 0) {
    density <- function(t) integrate(function(d) d / t^2 * dnorm(d / t - v[1]), 0.5, 1, rel.tol = 1e-13)$value /
      0.5 / pnorm(v[1])
    survivor <- function(t) 1 - integrate(function(d) pnorm(d / t - v[2], lower.tail = FALSE), 0.5, 1,
                                          rel.tol = 1e-13)$value / 0.5 / pnorm(v[2])
    race <- function(t) density(t) * survivor(t)
    if (st0 == 0) return(race(t))
    integrate(Vectorize(function(u) race(t - st0 * u)), 0, 1, rel.tol = 1e-12)$value
  }
  # 29 and 30 ms after t0 node 1 has barely any chance to finish (densities
  # near exp(-100)); 50 ms after it, near exp(-24): all below the default floor.
  rt <- 0.2 + c(0.029, 0.03, 0.05)
  for (x in rt) {
    trial <- data.frame(RT = x, R = 0, Condition = "s1")
    at_st0 <- function(st0, ...) log_likelihood(one_condition, replace(p, "st0", st0), trial, ...)
    reference <- log(by_start(x - 0.2, c(3, 1)))
    expect_lt(reference, log(1e-10))
    expect_equal(at_st0(0, min_density = 0), reference, tolerance = 1e-6)
    # The limit st0 -> 0: the st0 > 0 integral tends to the st0 = 0 density.
    expect_equal(at_st0(1e-9, min_density = 0), at_st0(0, min_density = 0), tolerance = 1e-7)
    expect_equal(at_st0(1e-12, min_density = 0), at_st0(0, min_density = 0), tolerance = 1e-10)
    expect_equal(at_st0(1e-6, min_density = 0), log(by_start(x - 0.2, c(3, 1), 1e-6)), tolerance = 1e-6)
    # The default floor applies to the result alike, with st0 = 0 or not.
    for (st0 in c(0, 1e-12, 1e-9)) expect_identical(at_st0(st0), log(1e-10))
  }
  # Before t0 the density is 0 whatever st0, so without a floor -Inf.
  before <- data.frame(RT = 0.1, R = 0, Condition = "s1")
  for (st0 in c(0, 1e-12, 1e-3))
    expect_identical(log_likelihood(one_condition, replace(p, "st0", st0), before, min_density = 0), -Inf)
})

test_that("the sum over many trials is the sum of each trial's log, however small or repeated its density", {
  # Just after t0 the densities run from below 1e-100 to about 1e-11: a cell
  # of them multiplies far beyond the range of doubles, and some times repeat.
  p <- c(A = 0.5, B = 0.5, mean_v.r1 = 3, mean_v.r2 = 1, st0 = 0, t0 = 0.2)
  rt <- 0.2 + c(seq(0.012, 0.06, length.out = 300), rep(0.03, 4), 0.5, 0.5, 0.1)
  st0 <- c(0, 0.01)
  for (s in st0) {
    ps <- replace(p, "st0", s)
    data <- data.frame(RT = rt, R = 0, Condition = "s1")
    one_by_one <- vapply(rt, function(x) log_likelihood(one_condition, ps, data[data$RT == x, ][1, ], 0), 0)
    expect_true(any(one_by_one < log(1e-100)))
    expect_equal(log_likelihood(one_condition, ps, data, 0), sum(one_by_one), tolerance = 1e-13)
  }
})

test_that("each trial's density is within 1e-12 of the formula on R's dnorm and pnorm", {
  # From the centre of the normal functions to their far tails (|z| up to
  # about 35 just after t0), with A = 0, a negative drift and untruncated drifts.
  cases <- list(
    list(A = 0.5, B = 0.5, v = c(3, 1), flags = c(TRUE, TRUE)),
    list(A = 0.05, B = 1.5, v = c(1.2, -0.5), flags = c(TRUE, FALSE)),
    list(A = 0, B = 1, v = c(2.5, 1.5), flags = c(TRUE, TRUE)),
    list(A = 1.2, B = 0.1, v = c(0.4, 2), flags = c(FALSE, FALSE)))
  rt <- 0.2 + c(0.031, 0.04, 0.06, 0.1, 0.15, 0.25, 0.4, 0.7, 1, 1.6, 2.5, 4, 8, 20)
  for (case in cases) {
    model <- build_model(factors = list(S = "s1"), responses = c("r1", "r2"),
                         parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                         constants = c(sd_v = 1, st0 = 0), is_positive_drift = case$flags)
    p <- c(case$A, case$B, case$v, 0.2)
    ours <- trial_density(model, p, rt, 0)
    P <- par_matrix(A = case$A, b = case$A + case$B, mean_v = case$v, t0 = 0.2)
    reference <- ref_node_1_unfloored(rt, P, case$flags)
    shown <- reference > 1e-300
    expect_true(sum(shown) > 10)
    expect_lt(max(abs(ours[shown] / reference[shown] - 1)), 1e-12, label = paste(unlist(case), collapse = " "))
  }
})
