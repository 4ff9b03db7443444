# log_likelihood(gradient = TRUE): the derivatives of the exact
# log-likelihood with respect to the free parameters, checked against
# central differences of the value itself over random designs, with trials
# at the kinks (at t0, at the floor) and far in the tails.

# Central differences of f at p with relative steps h and h / 2; a
# component counts as stable when the two agree to 1e-8 relative.
central_differences <- function(f, p, h = 1e-5) {
  one <- function(i, step) {
    up <- down <- p
    up[i] <- p[i] + step
    down[i] <- p[i] - step
    (f(up) - f(down)) / (2 * step)
  }
  vapply(seq_along(p), function(i) {
    step <- h * max(abs(p[i]), 0.1)
    coarse <- one(i, step)
    fine <- one(i, step / 2)
    if (abs(coarse - fine) > 1e-8 * max(abs(fine), 1)) NA_real_ else fine
  }, 0)
}

# The gradient agrees with central differences of the value wherever they
# are stable, and they are stable for all but at most `unstable` parameters
# (the censored and truncated probabilities come from adaptive quadrature,
# whose noise the differences of small derivatives can show).
expect_central_gradient <- function(model, p, prepared, gradient, label, unstable = 1) {
  numeric <- central_differences(function(q) log_likelihood(model, q, prepared), p)
  stable <- !is.na(numeric)
  expect_gte(sum(stable), length(p) - unstable)
  expect_equal(gradient[stable], setNames(numeric, names(p))[stable], tolerance = 1e-6, label = label)
}

# A random design: two or three responses, thresholds as B or b, drift by
# match with sd_v free or fixed, t0 by response or shared, positive drifts
# or not, and a derived drift. Optionally with pc mapped as `pc` (guesses
# uniform on [0.1, 3] s), censoring and truncation bounds, and st0 free.
random_design <- function(seed, pc = NULL, censor = NULL, truncate = NULL, st0 = FALSE) {
  set.seed(seed)
  responses <- paste0("r", seq_len(sample(2:3, 1)))
  stimuli <- paste0("s", seq_along(responses))
  threshold <- if (runif(1) < 0.5) "B" else "b"
  map <- list(A = "1", mean_v = "M", sd_v = sample(c("1", "M"), 1), st0 = "1", t0 = sample(c("1", "R"), 1))
  map[[threshold]] <- "R"
  match <- list(M = setNames(as.list(responses), stimuli))
  derived <- if (runif(1) < 0.5) list(mean_v.false = ~ 2 - 0.5 * mean_v.true^2 / (1 + A)) else list()
  constants <- c(if (!st0) c(st0 = 0), if (map$sd_v == "1") c(sd_v = 1) else c(sd_v.true = 1))
  map$pc <- pc
  model <- build_model(factors = list(S = stimuli), responses = responses, parameter_map = map,
                       match_map = list(M = match$M), constants = constants,
                       is_positive_drift = runif(1) < 0.5, derived = derived,
                       contaminant_range = if (!is.null(pc)) c(0.1, 3), censor = censor, truncate = truncate)
  free <- free_parameters(model)
  kind <- sub("[.].*$", "", free)
  p <- setNames(numeric(length(free)), free)
  p[kind == "A"] <- runif(sum(kind == "A"), 0.2, 0.8)
  p[kind == "B"] <- runif(sum(kind == "B"), 0.2, 0.8)
  p[kind == "b"] <- runif(sum(kind == "b"), 0.9, 1.5)
  p[free == "mean_v.true"] <- runif(1, 1.5, 3)
  p[free == "mean_v.false"] <- runif(1, -0.5, 1.2)
  p[kind == "sd_v"] <- runif(sum(kind == "sd_v"), 0.4, 1.5)
  p[kind == "t0"] <- runif(sum(kind == "t0"), 0.1, 0.3)
  p[kind == "st0"] <- runif(1, 0.05, 0.3)
  p[kind == "pc"] <- runif(sum(kind == "pc"), 0.02, 0.15)
  list(model = model, parameters = p)
}

test_that("the gradient equals central differences of the value over random designs, kinks and tails included", {
  for (seed in 1:12) {
    design <- random_design(seed)
    model <- design$model
    p <- design$parameters
    trials <- simulate_lba_trials(model, p, 300 * length(model@model@accumulators), FALSE, FALSE)
    # (Races in which no drift is positive finish never; those draws are dropped.)
    trials <- trials[is.finite(trials$RT) & trials$RT > 0, ]
    # Trials at the fastest t0, just after it, far in the tail, and below any t0.
    extra <- trials[rep(1, 4), ]
    extra$RT <- c(min(p[grepl("^t0", names(p))]), min(p[grepl("^t0", names(p))]) + 1e-3, 8, 0.01)
    trials <- rbind(trials, extra)
    prepared <- prepare_trials(model, trials)
    value <- log_likelihood(model, p, prepared, gradient = TRUE)
    expect_identical(as.vector(value), log_likelihood(model, p, prepared), label = paste("seed", seed))
    expect_identical(names(attr(value, "gradient")), free_parameters(model))
    expect_central_gradient(model, p, prepared, attr(value, "gradient"), paste("seed", seed))
  }
})

test_that("small start-point ranges, sd_v near the drift and a matrix of vectors give the same derivatives", {
  design <- random_design(3)
  model <- design$model
  p <- design$parameters
  set.seed(11)
  simulated <- simulate_lba_trials(model, p, 600, FALSE, FALSE)
  trials <- prepare_trials(model, simulated[is.finite(simulated$RT) & simulated$RT > 0, ])
  # A far below t * sd_v: the kernel averages the point start over A.
  small_A <- replace(p, "A", 2e-3)
  population <- cbind(base = p, small_A = small_A)
  value <- log_likelihood(model, population, trials, gradient = TRUE)
  expect_identical(dim(attr(value, "gradient")), c(length(p), 2L))
  expect_identical(colnames(attr(value, "gradient")), c("base", "small_A"))
  for (j in 1:2) {
    numeric <- central_differences(function(q) log_likelihood(model, q, trials), population[, j])
    stable <- !is.na(numeric)
    expect_equal(unname(attr(value, "gradient")[stable, j]), numeric[stable], tolerance = 1e-6)
    expect_identical(unname(value[j]), log_likelihood(model, population[, j], trials))
  }
})

# One threshold, drift by match, st0 free.
st0_model <- function() {
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
              parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
              match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
}

test_that("floored trials add nothing and st0 at 0 takes the derivative from above", {
  model <- st0_model()
  p <- c(A = 0.5, B = 0.6, mean_v.true = 2.5, mean_v.false = 1, st0 = 0, t0 = 0.2)
  set.seed(5)
  data <- simulate_lba_trials(model, p, 1000, FALSE, FALSE)
  gradient <- attr(log_likelihood(model, p, data, gradient = TRUE), "gradient")
  # The same data with trials before t0: their floored densities add nothing.
  early <- rbind(data, transform(data[1:3, ], RT = c(0.05, 0.1, 0.15)))
  expect_equal(attr(log_likelihood(model, p, early, gradient = TRUE), "gradient"), gradient, tolerance = 1e-13)
  # st0 > 0 nearby: the one-sided difference from above approaches it.
  one_sided <- (log_likelihood(model, replace(p, "st0", 1e-6), data) - log_likelihood(model, p, data)) / 1e-6
  expect_equal(gradient[["st0"]], one_sided, tolerance = 1e-3)
})

test_that("with one st0 > 0 the gradient equals central differences, st0 and t0 by accumulator included", {
  # t0 and st0 by response: every accumulator's own derivatives, summed
  # where they share an entry (st0 is one value here, so the race shares it).
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "R"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
  for (seed in 1:3) {
    set.seed(seed)
    p <- c(A = runif(1, 0.2, 0.6), B.r1 = runif(1, 0.2, 0.8), B.r2 = runif(1, 0.2, 0.8),
           mean_v.true = runif(1, 1.5, 3), mean_v.false = runif(1, 0, 1.2), st0 = runif(1, 0.05, 0.4),
           t0.r1 = runif(1, 0.1, 0.3), t0.r2 = runif(1, 0.1, 0.3))
    data <- simulate(model, nsim = 500, parameters = p)
    # A trial at the fastest t0 and one far in the tail.
    data <- rbind(data, transform(data[1:2, ], RT = c(min(p[c("t0.r1", "t0.r2")]), 6)))
    prepared <- prepare_trials(model, data)
    value <- log_likelihood(model, p, prepared, gradient = TRUE)
    expect_equal(as.vector(value), log_likelihood(model, p, prepared), tolerance = 1e-14)
    expect_central_gradient(model, p, prepared, attr(value, "gradient"), paste("seed", seed))
  }
})

test_that("with one st0 > 0 a time of tiny density just after t0 leaves the other times' derivatives whole", {
  # Its window's integral is tiny, so its weight (share over that integral)
  # exceeds the other times' by some 40 orders of magnitude where the
  # derivatives gather the weights over the same panels and pieces.
  model <- st0_model()
  p <- c(A = 0.5, B = 0.3, mean_v.true = 2.5, mean_v.false = 0.8, st0 = 0.05, t0 = 0.25)
  set.seed(1)
  # Alone with it: times whose windows share its pieces and panels, then
  # many times over the whole range.
  for (others in list(0.275, 0.31, sort(0.25 + runif(200, 0.03, 1.2)))) {
    data <- data.frame(S = "s1", R = "r1", RT = c(0.27, others))
    value <- log_likelihood(model, p, data, min_density = 1e-300, gradient = TRUE)
    numeric <- central_differences(function(q) log_likelihood(model, q, data, min_density = 1e-300), p)
    stable <- !is.na(numeric)
    expect_gte(sum(stable), length(p) - 1)
    expect_equal(attr(value, "gradient")[stable], setNames(numeric, names(p))[stable], tolerance = 1e-6,
                 label = paste("with", others[1]))
  }
})

test_that("st0 by accumulator and a shared st0 below 1e-4 take their derivatives trial by trial", {
  # The st0 of each accumulator its own, one of them tiny; then both tiny.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "R", t0 = "R"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
  p <- c(A = 0.4, B.r1 = 0.5, B.r2 = 0.6, mean_v.true = 2.2, mean_v.false = 0.8, st0.r1 = 0.2, st0.r2 = 5e-5,
         t0.r1 = 0.2, t0.r2 = 0.25)
  set.seed(9)
  data <- simulate(model, nsim = 300, parameters = replace(p, "st0.r2", 0.2))
  # Trials at the fastest t0, inside the window of st0.r1 and far in the tail.
  prepared <- prepare_trials(model, rbind(data, transform(data[1:3, ], RT = c(0.2, 0.3, 5))))
  for (q in list(p, replace(p, "st0.r1", 8e-5))) {
    value <- log_likelihood(model, q, prepared, gradient = TRUE)
    expect_identical(as.vector(value), log_likelihood(model, q, prepared))
    expect_central_gradient(model, q, prepared, attr(value, "gradient"), paste("st0.r1 =", q[["st0.r1"]]))
  }
})

test_that("what the gradient does not cover is refused by name", {
  # Censored trials where st0 differs between accumulators.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                       parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "R", t0 = "1"),
                       match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1),
                       censor = c(0.3, 2))
  p <- c(A = 0.5, B = 0.6, mean_v.true = 2.5, mean_v.false = 1, st0.r1 = 0.1, st0.r2 = 0.2, t0 = 0.2)
  data <- data.frame(S = c("s1", "s2", "s1"), R = c("r1", "r2", "r2"), RT = c(0.5, Inf, 0.7))
  expect_error(log_likelihood(model, p, data, gradient = TRUE),
               paste("the gradient of censored and truncated trials is computed for one st0 shared by all",
                     "accumulators; cell s1.r1 has st0 differing between accumulators under parameter vector 1"),
               fixed = TRUE)
  expect_error(log_likelihood(model, p, data, gradient = NA), "gradient must be TRUE or FALSE", fixed = TRUE)
  expect_error(log_likelihood(model, p, data, gradient = TRUE, by_trial = TRUE),
               "gradient = TRUE gives the gradient of the total; by_trial must be FALSE", fixed = TRUE)
})

# Designs with the data terms: guesses shared or by stimulus, censoring
# (some censored trials without their response), truncation, both, and
# st0 free; with trials at t0, at t0 + st0, at the bounds and beyond the
# guesses' range.
term_cases <- list(
  list(seed = 1, pc = "S", censor = c(0.3, 1.1)),
  list(seed = 2, pc = "1", truncate = c(0.25, 1.6)),
  list(seed = 3, censor = c(0.35, 1.2), truncate = c(0.2, 2), silent = TRUE),
  list(seed = 4, pc = "S", censor = c(0.3, 1), silent = TRUE, st0 = TRUE),
  list(seed = 5, pc = "1", truncate = c(0.3, 1.4), st0 = TRUE),
  list(seed = 6, pc = "S", censor = c(0.3, 1.3), truncate = c(0.25, 1.5), silent = TRUE, st0 = TRUE),
  list(seed = 7, pc = "1", st0 = TRUE)
)

test_that("with contaminants, censored and truncated trials the gradient equals central differences", {
  for (case in term_cases) {
    label <- paste("seed", case$seed)
    design <- random_design(case$seed, case$pc, case$censor, case$truncate, isTRUE(case$st0))
    model <- design$model
    p <- design$parameters
    set.seed(case$seed)
    data <- simulate(model, nsim = 150, parameters = p)
    # Races that never finish are censored trials where the model censors above.
    data <- data[is.finite(data$RT) | !is.null(case$censor), ]
    if (!is.null(case$censor)) {
      # Censored trials recorded as such (the simulated data of a truncated
      # experiment keep none), some of them without their response.
      extra <- data[rep(1, 4), ]
      extra$RT <- c(-Inf, Inf, Inf, -Inf)
      data <- rbind(data, extra)
      if (isTRUE(case$silent)) data$R[which(!is.finite(data$RT))[c(TRUE, FALSE)]] <- NA
    }
    t0 <- min(p[grepl("^t0", names(p))])
    st0 <- if ("st0" %in% names(p)) p[["st0"]] else 0
    bounds <- c(case$censor, case$truncate)
    kinks <- c(t0, t0 + st0, t0 + 1e-3, 0.1, 3.2, if (length(bounds)) c(max(bounds[c(1, 3)], na.rm = TRUE),
                                                                       min(bounds[c(2, 4)], na.rm = TRUE)))
    inside <- kinks >= max(c(0, bounds[c(1, 3)]), na.rm = TRUE) & kinks <= min(c(Inf, bounds[c(2, 4)]), na.rm = TRUE)
    extra <- data[rep(which(!is.na(data$R))[1], sum(inside)), ]
    extra$RT <- kinks[inside]
    # Times past the guesses' range are placed there on purpose: the warning
    # that says so is expected.
    prepared <- withCallingHandlers(prepare_trials(model, rbind(data, extra)), warning = function(w)
      if (grepl("outside contaminant_range", conditionMessage(w), fixed = TRUE)) invokeRestart("muffleWarning"))
    value <- log_likelihood(model, p, prepared, gradient = TRUE)
    expect_identical(as.vector(value), log_likelihood(model, p, prepared), label = label)
    expect_identical(names(attr(value, "gradient")), free_parameters(model))
    expect_central_gradient(model, p, prepared, attr(value, "gradient"), label, unstable = 2)
    # A matrix of vectors: the same derivatives, column by column.
    both <- log_likelihood(model, cbind(p, p), prepared, gradient = TRUE)
    expect_identical(attr(both, "gradient")[, 2], attr(value, "gradient"), label = label)
  }
})

test_that("nearly fixed drifts: censored and truncated probabilities and their derivatives hold the narrow peak", {
  # sd_v = 1e-3 and A = 0.01: each accumulator finishes within 4 ms
  # after 0.6125 s (r1) and 0.6134 s (r2) with t0 = 0.2 and st0 = 0.
  cases <- list(list(st0 = 0, censor = c(0.614, 0.6155)), list(st0 = 0.2, censor = c(0.65, 0.75)),
                list(st0 = 0, truncate = c(0.3, 0.615)))
  for (case in cases) {
    # st0 = 0 as a constant (central differences cannot step below it).
    model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"),
                         constants = c(sd_v = 1e-3, if (case$st0 == 0) c(st0 = 0)),
                         parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                         censor = case$censor, truncate = case$truncate)
    p <- c(A = 0.01, B = 0.99, mean_v.r1 = 2.4, mean_v.r2 = 2.395, st0 = case$st0, t0 = 0.2)[free_parameters(model)]
    P <- function(rt, r) pLBA(rt, r, A = 0.01, b = 1, t0 = 0.2, mean_v = c(2.4, 2.395), sd_v = 1e-3, st0 = case$st0)
    if (is.null(case$truncate)) {
      # Censored trials of both responses on both sides: the probabilities alone.
      data <- data.frame(S = "s", R = c("r1", "r2", "r1", "r2"), RT = c(-Inf, -Inf, Inf, Inf))
      bounds <- case$censor
      expected <- sum(log(P(rep(bounds[1], 2), 1:2))) + sum(log(P(c(Inf, Inf), 1:2) - P(rep(bounds[2], 2), 1:2)))
    } else {
      set.seed(7)
      trials <- rLBA(400, A = 0.01, b = 1, t0 = 0.2, mean_v = c(2.4, 2.395), sd_v = 1e-3)
      data <- data.frame(S = "s", R = c("r1", "r2")[trials$response], RT = trials$rt)
      bounds <- case$truncate
      data <- data[data$RT >= bounds[1] & data$RT <= bounds[2], ]
      window <- sum(P(rep(bounds[2], 2), 1:2) - P(rep(bounds[1], 2), 1:2))
      expected <- sum(log(dLBA(data$RT, match(data$R, c("r1", "r2")), A = 0.01, b = 1, t0 = 0.2,
                               mean_v = c(2.4, 2.395), sd_v = 1e-3) / window))
    }
    label <- paste("st0", case$st0, if (is.null(case$truncate)) "censored" else "truncated")
    prepared <- prepare_trials(model, data)
    value <- log_likelihood(model, p, prepared, gradient = TRUE)
    expect_equal(as.vector(value), expected, tolerance = 1e-9, label = label)
    # The log-likelihood bends on the scale of the peak's edges (1e-4 s):
    # Richardson's extrapolation of central differences with small steps.
    f <- function(q) log_likelihood(model, q, prepared)
    numeric <- vapply(seq_along(p), function(i) {
      step <- 1e-6 * max(abs(p[i]), 0.1)
      at <- function(h) (f(replace(p, i, p[i] + h)) - f(replace(p, i, p[i] - h))) / (2 * h)
      (4 * at(step / 2) - at(step)) / 3
    }, 0)
    expect_equal(attr(value, "gradient"), setNames(numeric, names(p)), tolerance = 1e-6, label = label)
  }
})

test_that("with one st0 > 0 and nearly fixed drifts the gradient holds the narrow peaks' steps", {
  # sd_v = 1e-3 and A = 0.01: r1's finishing time is a peak from 0.6125 to
  # 0.6167 s whose edges are steps some 0.2 ms wide; trials whose windows
  # [rt - st0, rt] take the whole peak, end or start on an edge, or start in
  # an edge's far tail, alone and together.
  model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1e-3),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  f <- function(q, data) log_likelihood(model, q, data, min_density = 1e-300)
  for (race in list(c(2.4, 1.6, 0.1), c(2.4, 2.395, 0.2), c(2.4, 1.6, 0.2))) {
    st0 <- race[3]
    p <- c(A = 0.01, B = 0.99, mean_v.r1 = race[1], mean_v.r2 = race[2], st0 = st0, t0 = 0.2)
    peak <- 0.2 + c(0.99, 0.995, 1) / 2.4
    rt <- c(0.2 + c(1e-3, st0 / 2), 0.6416, peak, peak[3] + 3e-4, peak + st0, peak[3] + st0 + c(1.5e-3, 5e-3))
    for (times in c(as.list(rt), list(sort(rt)))) {
      data <- data.frame(S = "s", R = "r1", RT = times)
      gradient <- attr(log_likelihood(model, p, data, min_density = 1e-300, gradient = TRUE), "gradient")
      # Richardson's extrapolation of central differences with small steps.
      numeric <- vapply(seq_along(p), function(i) {
        step <- 1e-6 * max(abs(p[i]), 0.1)
        at <- function(h) (f(replace(p, i, p[i] + h), data) - f(replace(p, i, p[i] - h), data)) / (2 * h)
        (4 * at(step / 2) - at(step)) / 3
      }, 0)
      expect_equal(gradient, setNames(numeric, names(p)), tolerance = 1e-5,
                   label = paste("st0", st0, "mean_v.r2", race[2], "times", paste(signif(times, 5), collapse = " ")))
    }
  }
  # An ordinary race has no sharp steps: its value and gradient stay as they were, to the bit.
  model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
  p <- c(A = 0.5, B = 0.4, mean_v.r1 = 2.4, mean_v.r2 = 1.2, st0 = 0.2, t0 = 0.2)
  data <- data.frame(S = "s", R = c("r1", "r2", "r1", "r1", "r2"), RT = c(0.2005, 0.35, 0.41, 0.62, 1.4))
  value <- log_likelihood(model, p, data, gradient = TRUE)
  expect_identical(sprintf("%a", c(as.vector(value), attr(value, "gradient"))),
                   c("-0x1.e2c9aa8895a6ep+4", "-0x1.a6e6a1d8888a4p-2", "-0x1.7a926a51b94e7p+3", "-0x1.311d1f5ef883ap+0",
                     "0x1.df49d2ffaf068p-1", "-0x1.b92f194be6f64p+1", "-0x1.70b5ed3d0ec4bp+5"))
})
