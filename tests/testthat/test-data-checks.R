# Data and models that used to be read wrongly without a message: each is
# refused (or warned about) with a message that names what is wrong.

test_that("build_model refuses factors named like data columns and constants outside their domain", {
  build <- function(factors = list(S = c("s1", "s2")), constants = c(sd_v = 1), parameter_map = NULL) {
    map <- list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1")
    map[names(parameter_map)] <- parameter_map
    if ("b" %in% names(map)) map$B <- NULL
    build_model(factors = factors, responses = c("r1", "r2"), parameter_map = map, constants = constants)
  }
  domain <- function(entry, value, parameter, requirement)
    sprintf("constant %s = %s is outside the domain of %s (%s)", entry, value, parameter, requirement)
  refusals <- list(
    list(list(factors = list(Condition = c("s1", "s2"))),
         "factor name \"Condition\" is the name of a column of the data (RT, R and Condition are)"),
    list(list(factors = list(S = "s1", RT = c("fast", "slow"))),
         "factor name \"RT\" is the name of a column of the data (RT, R and Condition are)"),
    list(list(factors = list(R = "s1")), "factor name \"R\" is reserved (\"1\", \"M\" and \"R\" are)"),
    list(list(constants = c(sd_v = -1)), domain("sd_v", "-1", "sd_v", "a finite number > 0")),
    list(list(constants = c(sd_v = 0)), domain("sd_v", "0", "sd_v", "a finite number > 0")),
    list(list(constants = c(sd_v = NA_real_)), domain("sd_v", "NA", "sd_v", "a finite number > 0")),
    list(list(constants = c(sd_v.s2 = -0.5), parameter_map = list(sd_v = "S")),
         domain("sd_v.s2", "-0.5", "sd_v", "a finite number > 0")),
    list(list(constants = c(A = -0.1)), domain("A", "-0.1", "A", "a finite number >= 0")),
    list(list(constants = c(B = -1)), domain("B", "-1", "B", "a finite number >= 0")),
    list(list(constants = c(t0 = -0.2)), domain("t0", "-0.2", "t0", "a finite number >= 0")),
    list(list(constants = c(st0 = -0.1)), domain("st0", "-0.1", "st0", "a finite number >= 0")),
    list(list(constants = c(st0 = Inf)), domain("st0", "Inf", "st0", "a finite number >= 0")),
    list(list(constants = c(mean_v.r1 = NaN)), domain("mean_v.r1", "NaN", "mean_v", "a finite number")),
    list(list(constants = c(b = -1), parameter_map = list(b = "1")),
         domain("b", "-1", "b", "a finite number >= 0")))
  for (case in refusals) expect_error(do.call(build, case[[1]]), case[[2]], fixed = TRUE)
  # The ends of the domains are allowed where they are.
  expect_s4_class(build(constants = c(sd_v = 1e-3, A = 0, st0 = 0, t0 = 0, mean_v.r2 = -3)), "rt_model")
})

test_that("trials with impossible times, repeated columns or ambiguous response codes are refused", {
  model <- two_by_two()
  p <- two_by_two_parameters
  good <- data.frame(RT = c(0.5, 0.61, 0.8, 0.72, 0.9, 0.55), R = factor(c("r1", "r2", "r1", "r1", "r2", "r1")),
                     S = c("s1", "s1", "s2", "s2", "s1", "s2"))
  codes <- data.frame(RT = good$RT, R = c(0, 1, 0, 0, 1, 0), Condition = good$S)
  ambiguous <- paste("data$R holds numbers, which are read as 0-based response positions only in data shaped as",
                     "simulate_lba_trials returns it (the columns RT, R and Condition alone, 0 among the codes);",
                     "give the responses as labels (r1, r2), e.g. as a factor")
  refusals <- list(
    list(transform(good, RT = replace(RT, 3, 0)), "data$RT must hold response times > 0 (seconds); it holds 0 in row 3"),
    list(transform(good, RT = replace(RT, c(2, 5), c(-0.4, NaN))),
         "data$RT must hold response times > 0 (seconds); it holds -0.4, NaN in rows 2, 5"),
    list(cbind(good, RT = 1:6), "data has the column RT more than once; give each column once"),
    list(cbind(good, S = "s1", R = "r1"), "data has the columns S, R more than once; give each column once"),
    # Codes counted from 1 (no 0 among them) could be either.
    list(transform(codes, R = R + 1), ambiguous),
    # Codes beside other columns: not the shape simulate_lba_trials returns.
    list(cbind(codes, subject = 1), ambiguous))
  for (case in refusals) {
    expect_error(prepare_trials(model, case[[1]]), case[[2]], fixed = TRUE)
    expect_error(log_likelihood(model, p, case[[1]]), case[[2]], fixed = TRUE)
    # The fit refuses NaN rather than dropping it as a missing value.
    expect_error(fit_lba(model, case[[1]]), case[[2]], fixed = TRUE)
  }
  # 0-based codes in the shape simulate_lba_trials returns are read as positions.
  labelled <- transform(codes, R = factor(c("r1", "r2")[R + 1]))
  expect_identical(log_likelihood(model, p, codes), log_likelihood(model, p, labelled))
  # Infinite times keep their own refusal; NA stays a missing value.
  expect_error(prepare_trials(model, transform(good, RT = replace(RT, 2, -Inf))),
               "data$RT must be finite; it is not in row 2", fixed = TRUE)
  expect_error(prepare_trials(model, transform(good, RT = replace(RT, 2, NA))),
               "data has missing values (RT, R or the condition) in row 2", fixed = TRUE)
})

test_that("codes 1 and 2 in a model with three responses are not read as 0-based", {
  # The third response never given: read from 0, every trial would move to
  # the next response. A labelled copy is read as meant.
  model <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2", "r3"),
                       parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                       constants = c(sd_v = 1, st0 = 0))
  p <- c(A = 0.5, B = 0.5, mean_v.r1 = 2, mean_v.r2 = 1.5, mean_v.r3 = 0.5, t0 = 0.2)
  set.seed(18)
  data <- simulate(model, nsim = 50, parameters = p)
  data <- data[data$R != "r3", ]
  codes <- data.frame(RT = data$RT, R = as.integer(data$R), Condition = paste(data$S))
  expect_error(log_likelihood(model, p, codes), "give the responses as labels (r1, r2, r3)", fixed = TRUE)
  expect_true(is.finite(log_likelihood(model, p, data)))
})

test_that("times that look like milliseconds draw a warning from the readers and an error from the fit", {
  model <- two_by_two()
  data <- data.frame(RT = c(450, 610, 800), R = factor(c("r1", "r2", "r1")), S = c("s1", "s1", "s2"))
  message <- "data$RT looks like milliseconds (median 610); give response times in seconds, e.g. data$RT / 1000"
  expect_warning(prepare_trials(model, data), message, fixed = TRUE)
  expect_warning(log_likelihood(model, two_by_two_parameters, data), message, fixed = TRUE)
  expect_error(fit_lba(model, data), message, fixed = TRUE)
  # Seconds, even slow ones, pass quietly.
  expect_silent(prepare_trials(model, transform(data, RT = RT / 100)))
})

test_that("a Condition column that disagrees with the factor columns is refused, naming the rows", {
  model <- two_by_two()
  p <- two_by_two_parameters
  good <- data.frame(RT = c(0.5, 0.61, 0.8, 0.72), R = factor(c("r1", "r2", "r1", "r2")), S = c("s1", "s1", "s2", "s2"))
  swapped <- "data$Condition and data$S disagree in rows 1, 2, 3, 4: in row 1 Condition is s2, whose S is s2, but the column S says s1; make them agree, or drop one of them"
  cases <- list(
    list(transform(good, Condition = c("s2", "s2", "s1", "s1")), swapped),
    list(transform(good, Condition = factor(c("s1", "s2", "s2", "s2"))),
         "data$Condition and data$S disagree in row 2: in row 2 Condition is s2, whose S is s2, but the column S says s1"))
  for (case in cases) {
    expect_error(prepare_trials(model, case[[1]]), case[[2]], fixed = TRUE)
    expect_error(fit_lba(model, case[[1]]), case[[2]], fixed = TRUE)
  }
  # Agreeing columns, or a factor column missing where Condition says it,
  # are read as Condition alone.
  expect_identical(log_likelihood(model, p, transform(good, Condition = S)), log_likelihood(model, p, good))
  expect_identical(log_likelihood(model, p, transform(good, Condition = S, S = replace(S, 2, NA))),
                   log_likelihood(model, p, good))
})

test_that("a fit names what it cannot use: data that are no data frame, a start of the wrong length, only censored trials", {
  model <- two_by_two()
  good <- data.frame(RT = c(0.5, 0.61, 0.8, 0.72), R = factor(c("r1", "r2", "r1", "r2")), S = c("s1", "s1", "s2", "s2"))
  censored <- build_model(factors = list(S = c("s1", "s2")), responses = c("r1", "r2"), censor = c(0, 0.4),
                          parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1"),
                          constants = c(sd_v = 1, st0 = 0))
  cases <- list(
    list(model, as.matrix(good), NULL, paste0("data must be a data frame of trials (columns RT, R and Condition, or ",
         "one column per factor of the model), or trials made by prepare_trials(); it is a matrix: convert it with ",
         "as.data.frame(data)")),
    list(model, list(RT = 1), NULL, "or trials made by prepare_trials(); it is of class list"),
    list(model, good[0, ], NULL, "the data hold no trials"),
    list(model, good, c(1, 2), paste0("start must have one value per free parameter (7: A, B.r1, B.r2, mean_v.true, ",
         "mean_v.false, st0, t0), or be named by some of them; it has 2 unnamed values")),
    list(censored, transform(good, RT = Inf, R = c(NA, "r1", NA, "r2")), NULL,
         "the data hold no observed response times: all 4 trials are censored (RT -Inf or Inf), which cannot estimate the LBA's parameters; fit data with observed times"))
  for (case in cases) expect_error(fit_lba(case[[1]], case[[2]], start = case[[3]]), case[[4]], fixed = TRUE)
})

test_that("trials outside a contaminant_range draw a warning that counts them and says what range covers them", {
  model <- function(range) build_model(factors = list(S = "s"), responses = c("r1", "r2"),
    parameter_map = list(A = "1", B = "1", mean_v = "R", sd_v = "1", st0 = "1", t0 = "1", pc = "1"),
    constants = c(sd_v = 1, st0 = 0), contaminant_range = range)
  data <- data.frame(S = "s", R = c("r1", "r2", "r1", "r1", "r2"), RT = c(0.45, 0.6, 2.6, 0.5, 3.9))
  expect_warning(prepare_trials(model(c(0.2, 1)), data), paste0(
    "2 trials lie outside contaminant_range [0.2, 1] s (rows 3, 5, times 2.6 to 3.9 s), where guesses have no ",
    "density: the LBA alone must explain them; give a contaminant_range that covers the data, e.g. c(0.2, 3.9), ",
    "or none to take the data's range"), fixed = TRUE)
  expect_warning(prepare_trials(model(c(0.5, 4)), data), "1 trial lies outside contaminant_range [0.5, 4] s (row 1, times 0.45 to 0.45 s)",
                 fixed = TRUE)
  expect_silent(prepare_trials(model(c(0.2, 4)), data))
  expect_silent(prepare_trials(model(NULL), data))
})
