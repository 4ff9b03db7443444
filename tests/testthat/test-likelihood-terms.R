# The compiled likelihood's terms for real data (contaminant guesses,
# censored and truncated trials), checked against the same quantities
# written with dLBA and pLBA. The terms are written here by hand, not built
# from a model, so that the compiled routine's reading of them is tested
# alone (malformed ones included).

terms_model <- function() {
  build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1),
              parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"))
}
terms_p <- c(A = 0.5, B = 0.4, mean_v.r1 = 2.2, mean_v.r2 = 0.9, st0 = 0.15, t0 = 0.25)

# The compiled routine on a data frame of one condition (RT may be +-Inf).
with_terms <- function(data, terms) {
  model <- terms_model()
  trials <- prepare_trials(model, data.frame(S = "s", R = data$R, RT = ifelse(is.finite(data$RT), data$RT, 1)))
  # The trials' (cell, RT) pairs, infinite times kept, and their terms are
  # the ones under test.
  cell <- match(data$R, c("r1", "r2"))
  trials$distinct <- Tevrane:::collapse_trials(cell, data$RT, 2L)
  terms$cell_condition <- c(0L, 0L)
  trials$terms <- terms
  Tevrane:::trials_log_likelihood(model, terms_p, trials, 0)
}

d <- function(rt, r) dLBA(rt, rep_len(r, length(rt)), A = 0.5, b = 0.9, t0 = 0.25, st0 = 0.15, mean_v = c(2.2, 0.9), sd_v = 1)
P <- function(rt, r) pLBA(rep_len(rt, length(r)), r, A = 0.5, b = 0.9, t0 = 0.25, st0 = 0.15, mean_v = c(2.2, 0.9), sd_v = 1)

test_that("contaminant guesses mix a uniform density into each response's density", {
  data <- data.frame(R = c("r1", "r1", "r2", "r1", "r2"), RT = c(0.45, 0.7, 0.9, 2.5, 0.3))
  pc <- 0.08
  range <- c(0.2, 2)
  guess <- ifelse(data$RT >= range[1] & data$RT <= range[2], pc / (2 * diff(range)), 0)
  expected <- sum(log((1 - pc) * d(data$RT, match(data$R, c("r1", "r2"))) + guess))
  got <- with_terms(data, list(pc = c(pc, pc), contaminant_range = range))
  expect_equal(got, expected, tolerance = 1e-10)
  expect_identical(with_terms(data, list(pc = c(1.5, 1.5), contaminant_range = range)), -Inf)
})

test_that("censored trials contribute the probability of their event, with or without a response", {
  bounds <- c(0.3, 1.2)
  data <- data.frame(R = c("r1", "r2", "r1", "r2", "r1"), RT = c(0.5, 0.8, Inf, Inf, -Inf))
  P_inf <- pLBA(c(Inf, Inf), 1:2, A = 0.5, b = 0.9, t0 = 0.25, st0 = 0.15, mean_v = c(2.2, 0.9), sd_v = 1)
  expected <- log(d(0.5, 1)) + log(d(0.8, 2)) + log(P_inf[1] - P(1.2, 1)) + log(P_inf[2] - P(1.2, 2)) +
    log(P(0.3, 1))
  censor <- rep(bounds, each = 2)
  expect_equal(with_terms(data, list(censor = censor)), expected, tolerance = 1e-8)
  # Without a response: the sum over responses, plus the races that never end.
  none_above <- 1 - P(1.2, 1) - P(1.2, 2)
  none_below <- P(0.3, 1) + P(0.3, 2)
  got <- with_terms(data[1:2, ], list(censor = censor, no_response = c(2, 3)))
  expect_equal(got, log(d(0.5, 1)) + log(d(0.8, 2)) + 2 * log(none_below) + 3 * log(none_above), tolerance = 1e-8)
})

test_that("truncated trials divide each density by the probability of the window", {
  window <- c(0.35, 1.5)
  data <- data.frame(R = c("r1", "r2", "r1"), RT = c(0.5, 0.8, 1.1))
  mass <- sum(P(window[2], 1:2) - P(window[1], 1:2))
  expected <- sum(log(d(data$RT, match(data$R, c("r1", "r2"))) / mass))
  expect_equal(with_terms(data, list(truncate = rep(window, each = 2))), expected, tolerance = 1e-8)
})

test_that("a trial censored inside a truncation window lies between the window's end and the censoring bound", {
  # Trials were kept between 0.3 and 2 s and recorded as censored outside
  # 0.4 and 1.1 s: one censored below lies in [0.3, 0.4], one above in
  # [1.1, 2], each divided by the window's probability, guesses included.
  data <- data.frame(S = "s", R = c("r1", "r2", NA, "r1", NA), RT = c(0.5, -Inf, -Inf, Inf, Inf))
  between <- function(lower, upper, r, pc = 0) {
    guess <- pc * (min(upper, 3) - max(lower, 0.1)) / 2.9 / 2
    sum((1 - pc) * (P(upper, r) - P(lower, r)) + guess)
  }
  for (pc in c(0, 0.1)) {
    model <- build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1),
                         parameter_map = c(list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                                           if (pc > 0) list(pc = "1")),
                         censor = c(0.4, 1.1), truncate = c(0.3, 2), contaminant_range = if (pc > 0) c(0.1, 3))
    parameters <- c(terms_p, if (pc > 0) c(pc = pc))
    censored <- c(between(0.3, 0.4, 2, pc), between(0.3, 0.4, 1:2, pc), between(1.1, 2, 1, pc),
                  between(1.1, 2, 1:2, pc))
    expected <- log((1 - pc) * d(0.5, 1) + pc / 2.9 / 2) + sum(log(censored)) - 5 * log(between(0.3, 2, 1:2, pc))
    expect_equal(log_likelihood(model, parameters, data), expected, tolerance = 1e-8, label = paste("pc", pc))
  }
})

test_that("an open end of the censoring bounds holds with any truncation window; other bounds must lie inside it", {
  window_model <- function(censor) build_model(factors = list(S = "s"), responses = c("r1", "r2"),
    parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"), constants = c(sd_v = 1),
    censor = censor, truncate = c(0.3, 2))
  mass <- function(lower, upper, r = 1:2) sum(P(upper, r) - P(lower, r))
  # A deadline at 1.1 s in data kept from 0.3 s, and fast trials censored at
  # 0.4 s in data kept up to 2 s.
  deadline <- data.frame(S = "s", R = c("r1", "r2", NA), RT = c(0.5, Inf, Inf))
  expect_equal(log_likelihood(window_model(c(0, 1.1)), terms_p, deadline),
               log(d(0.5, 1)) + log(mass(1.1, 2, 2)) + log(mass(1.1, 2)) - 3 * log(mass(0.3, 2)), tolerance = 1e-8)
  fast <- data.frame(S = "s", R = c("r1", "r2"), RT = c(0.5, -Inf))
  expect_equal(log_likelihood(window_model(c(0.4, Inf)), terms_p, fast),
               log(d(0.5, 1)) + log(mass(0.3, 0.4, 2)) - 2 * log(mass(0.3, 2)), tolerance = 1e-8)
  expect_error(window_model(c(0.2, 1.1)), paste0(
    "the censoring bounds must lie inside the truncation window; in condition s they are [0.2, 1.1] s and the ",
    "window [0.3, 2] s: give bounds inside it, or 0 (below) or Inf (above) where nothing is censored"), fixed = TRUE)
})

test_that("malformed terms are refused before anything is read", {
  data <- data.frame(R = "r1", RT = 0.5)
  expect_error(with_terms(data, list(pc = 0.1, contaminant_range = c(0, 1))), "terms$pc must hold 2 numbers",
               fixed = TRUE)
  expect_error(with_terms(data, list(pc = c(0.1, 0.1))), "terms$contaminant_range must be two finite numbers",
               fixed = TRUE)
  expect_error(with_terms(data, list(censor = c(1, 1, 0.5, 0.5))), "lower bound below its upper bound")
  expect_error(with_terms(data, list(no_response = c(1, 1))), "terms$no_response needs terms$censor", fixed = TRUE)
})

# Guesses with a pc per condition, both free.
pc_by_condition <- function()
  build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), contaminant_range = c(0.1, 3),
              parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "S"),
              constants = c(sd_v = 1, st0 = 0))
pc_by_condition_p <- c(A = 0.5, B = 0.4, mean_v.r1 = 2.2, mean_v.r2 = 0.9, t0 = 0.25, pc.s1 = 0.05, pc.s2 = 0.1)

test_that("a missing pc is an invalid value like a missing LBA parameter: -Inf, and a constant pc of NA is refused", {
  model <- pc_by_condition()
  p <- pc_by_condition_p
  data <- simulate(model, 20, seed = 2, parameters = p)
  for (entry in c("A", "pc.s2")) {
    missing <- replace(p, entry, NA)
    expect_identical(log_likelihood(model, missing, data), -Inf, label = entry)
    expect_identical(as.vector(log_likelihood(model, missing, data, gradient = TRUE)), -Inf, label = entry)
    expect_identical(lba_objective(model, data)(missing), -Inf, label = entry)
    # In a matrix only that column is -Inf.
    both <- log_likelihood(model, cbind(missing, p), data)
    expect_identical(both[[1]], -Inf, label = entry)
    expect_identical(both[[2]], log_likelihood(model, p, data), label = entry)
  }
  expect_error(build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                           parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "S"),
                           constants = c(sd_v = 1, st0 = 0, pc.s1 = 0.1, pc.s2 = NA)),
               "constant pc.s2 = NA is outside the domain of pc (a probability from 0 to 1)", fixed = TRUE)
})

test_that("a vector of the wrong length for a model with free pc or derived entries is told the model's count", {
  # The compiled routines count the design's entries: with free pc entries
  # after them, or derived entries among them, they would count otherwise.
  derived <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
                         parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                         match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0),
                         derived = list(mean_v.false = ~ 1.2 - 0.5 * mean_v.true))
  models <- list(pc = list(model = pc_by_condition(), p = pc_by_condition_p),
                 derived = list(model = derived, p = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, t0 = 0.2)))
  for (case in models) {
    model <- case$model
    p <- case$p
    data <- simulate(model, 20, seed = 2, parameters = p)
    said <- paste0("Invalid parameter vector: Expected length ", length(p), " (", paste(names(p), collapse = ", "),
                   "), but got ")
    calls <- list(
      vector = function(x) log_likelihood(model, x, data),
      by_trial = function(x) log_likelihood(model, x, data, by_trial = TRUE),
      gradient = function(x) log_likelihood(model, x, data, gradient = TRUE),
      matrix = function(x) log_likelihood(model, cbind(x, x), data),
      objective = function(x) lba_objective(model, data)(unname(x)),
      objective_gradient = function(x) lba_objective(model, data, gradient = TRUE)(cbind(unname(x))),
      simulate = function(x) simulate(model, 5, parameters = x))
    for (call in names(calls))
      for (x in list(p[-length(p)], unname(p[-1]), c(p, 1)))
        expect_error(calls[[call]](x), paste0(said, length(x)), fixed = TRUE, label = call)
  }
})

test_that("censor and truncate matrices must have a row for each level or condition and no other", {
  build <- function(censor) build_model(factors = list(S = c("s1", "s2"), E = c("fast", "slow")),
    responses = c("r1", "r2"), parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
    constants = c(sd_v = 1, st0 = 0), censor = censor)
  window <- function(rows) matrix(rep(c(0, 1), each = length(rows)), length(rows), dimnames = list(rows, NULL))
  cases <- list(
    list(window(c("s1", "s2", "s3")), paste0("the rows of censor must be the levels of one factor or the conditions ",
         "(s1.fast, s2.fast, s1.slow, s2.slow); they are s1, s2, s3")),
    list(window(c("s1.fast", "s2.fast", "s1.slow", "s2.slow", "s3.slow")), "they are s1.fast, s2.fast, s1.slow, s2.slow, s3.slow"),
    list(window(c("fast", "slow", "fast")), "they are fast, slow, fast"))
  for (case in cases) expect_error(build(case[[1]]), case[[2]], fixed = TRUE)
  expect_s4_class(build(window(c("slow", "fast"))), "rt_model")
  expect_s4_class(build(window(c("s2.slow", "s1.fast", "s2.fast", "s1.slow"))), "rt_model")
})

# A race whose drifts barely spread (sd_v = 1e-3) from a start-point range
# of 0.01: each accumulator finishes within a few milliseconds, r1 between
# 0.6125 and 0.6167 s when t0 = 0.2 and st0 = 0.
narrow_model <- function(st0_map = "1", ...) {
  build_model(factors = list(S = "s"), responses = c("r1", "r2"), constants = c(sd_v = 1e-3),
              parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = st0_map, t0 = "1"), ...)
}
narrow_p <- function(st0) c(A = 0.01, B = 0.99, mean_v.r1 = 2.4, mean_v.r2 = 1.6, st0 = st0, t0 = 0.2)

test_that("censored and truncated trials of nearly fixed drifts take the probabilities of the narrow peak", {
  for (st0 in c(0, 0.2)) {
    p <- narrow_p(st0)
    race <- list(A = 0.01, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1e-3, st0 = st0)
    P <- function(rt, r) do.call(pLBA, c(list(rt = rt, response = r), race))
    set.seed(28)
    trials <- do.call(rLBA, c(list(n = 499), race))
    data <- data.frame(S = "s", R = c("r1", "r2")[trials$response], RT = trials$rt)
    plain <- log_likelihood(narrow_model(), p, data)
    label <- paste("st0", st0)
    # r1 surely wins after 0.3 s: a trial censored there is certain.
    certain <- log_likelihood(narrow_model(censor = c(0, 0.3)), p, data.frame(S = "s", R = "r1", RT = Inf))
    expect_lt(abs(certain), 1e-10, label = label)
    # The window 0.3 to 5 s holds every trial: truncating to it changes nothing.
    expect_equal(log_likelihood(narrow_model(truncate = c(0.3, 5)), p, data[1, ]),
                 log_likelihood(narrow_model(), p, data[1, ]), tolerance = 1e-10, label = label)
    expect_equal(log_likelihood(narrow_model(truncate = c(0.3, 5)), p, data), plain, tolerance = 1e-10, label = label)
    # Bounds inside the peak: the probabilities pLBA gives there.
    bounds <- quantile(data$RT, c(0.3, 0.7), names = FALSE)
    inside <- data[data$RT >= bounds[1] & data$RT <= bounds[2], ]
    censored <- transform(data, RT = ifelse(RT < bounds[1], -Inf, ifelse(RT > bounds[2], Inf, RT)))
    below <- sum(censored$RT == -Inf)
    above <- sum(censored$RT == Inf)
    inside_sum <- log_likelihood(narrow_model(), p, inside)
    expect_equal(log_likelihood(narrow_model(censor = bounds), p, censored),
                 inside_sum + below * log(P(bounds[1], 1)) + above * log(P(Inf, 1) - P(bounds[2], 1)),
                 tolerance = 1e-9, label = label)
    window <- sum(P(rep(bounds[2], 2), 1:2) - P(rep(bounds[1], 2), 1:2))
    expect_equal(log_likelihood(narrow_model(truncate = bounds), p, inside),
                 inside_sum - nrow(inside) * log(window), tolerance = 1e-9, label = label)
  }
  # st0 differing between accumulators moves each race by its own non-decision
  # time t0 + st0_k U: the probability is the mean over U of pLBA with those t0s.
  st0 <- c(2, 1.9)
  P_shifted <- function(rt, r) {
    at <- function(U) do.call(pLBA, list(rt = rep(rt, length(U)), response = r, A = 0.01, b = 1,
                                         t0 = list(0.2 + st0[1] * U, 0.2 + st0[2] * U), mean_v = c(2.4, 2.395),
                                         sd_v = 1e-3))
    cuts <- seq(0, 1, length.out = 401)
    sum(mapply(function(l, u) stats::integrate(at, l, u, rel.tol = 1e-10)$value, head(cuts, -1), cuts[-1]))
  }
  p <- c(A = 0.01, B = 0.99, mean_v.r1 = 2.4, mean_v.r2 = 2.395, st0.r1 = st0[1], st0.r2 = st0[2], t0 = 0.2)
  got <- log_likelihood(narrow_model("R", censor = c(0, 1.5)), p, data.frame(S = "s", R = "r2", RT = Inf))
  expect_equal(got, log(P_shifted(Inf, 2) - P_shifted(1.5, 2)), tolerance = 1e-8)
})

test_that("a truncation window the model cannot reach makes the data impossible", {
  two <- function(truncate, sd_v) {
    build_model(factors = list(S = c("a", "b")), responses = c("r1", "r2"), constants = c(sd_v = sd_v),
                parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                truncate = truncate)
  }
  # Nothing finishes before t0 = 0.2, so a window ending at 0.1 holds no trial.
  windows <- rbind(a = c(0.3, 5), b = c(0, 0.1))
  data <- data.frame(S = c("a", "b"), R = "r1", RT = c(0.7, 0.05))
  for (sd_v in c(1e-3, 1)) {
    model <- two(windows, sd_v)
    p <- c(narrow_p(0.1), sd_v = sd_v)[free_parameters(model)]
    for (min_density in c(1e-10, 0)) {
      expect_identical(log_likelihood(model, p, data, min_density = min_density), -Inf)
      expect_identical(log_likelihood(model, cbind(p, p), data, min_density = min_density), c(p = -Inf, p = -Inf))
    }
    # Where no trial is, an unreachable window does not matter.
    expect_true(is.finite(log_likelihood(model, p, data[1, ])))
  }
})
