#!/usr/bin/env Rscript
# Fuzz harness for Tevrane's routines.
#
#   Rscript tools/fuzz.R [--calls N] [--lib DIR] [--sanitizer] [--seed S]
#                        [--timeout SEC] [--batch N] [--jobs J] [--out DIR]
#                        [--memory GB] [--routines REGEX] [--verbose]
#
# --lib: the library holding the Tevrane build to test; --sanitizer: that
# build has AddressSanitizer/UndefinedBehaviorSanitizer (children get the
# runtime preloaded unless LD_PRELOAD is set); --timeout: seconds a call may
# run (default 60, 180 with --sanitizer); --batch: calls per child (250);
# --jobs: children at once (1); --memory: address-space limit of a child in
# GB (16; 0 for none, the default with --sanitizer); --out: where outcomes
# and failing calls are kept (a temporary directory).
#   Rscript tools/fuzz.R --replay FILE.rds [--lib DIR]
#
# Every call starts from a valid argument set for one routine and replaces
# some arguments with hostile values (wrong types and lengths, NA/NaN/Inf,
# empty vectors, huge counts, factors, complex, raw, environments, functions,
# lists, data frames, damaged model objects) or drops them. Calls run in
# batches in child R processes; a child saves each call (an .rds file and a
# line in its progress log) before making it, so when a child dies or hangs
# the parent knows the call that did it, records it and starts a new child
# for the rest of the batch.
#
# Outcome classes. Fine: "returned", "error" (an R error with a specific
# message), "alloc-error" (R refused to allocate a vector). Bad: "crash" (the
# child died), "timeout" (no progress within --timeout seconds), "sanitizer"
# (an AddressSanitizer/UndefinedBehaviorSanitizer report), "generic-message"
# (an error whose message names no problem: "c++ exception (unknown reason)",
# "std::exception", "std::bad_alloc", a bare C++ library message),
# "empty-message", "out-of-bounds" (Rcpp's subscript warning: an element
# outside the data was asked for), "bad-seed" (.Random.seed not a valid
# generator state after the call). The run exits with status 1 when any call
# has a bad outcome.
#
# Call i depends only on --seed and i, and each failing call is kept as an
# .rds file under --out; --replay FILE.rds makes that call once in this
# process and prints what happened.

fuzz_arguments <- function(args) {
  opts <- list(calls = 2000L, lib = NULL, sanitizer = FALSE, seed = 1L, timeout = NA_real_,
               batch = 250L, jobs = 1L, out = NULL, routines = NULL, verbose = FALSE,
               replay = NULL, child = FALSE, from = NA_integer_, to = NA_integer_,
               progress = NULL, stderr_file = NULL, memory = NA_real_)
  flags <- c("sanitizer", "verbose", "child")
  i <- 1
  while (i <= length(args)) {
    key <- sub("^--", "", args[i])
    if (!(key %in% names(opts)) || !startsWith(args[i], "--"))
      stop("unknown argument ", args[i], "; see the head of tools/fuzz.R", call. = FALSE)
    if (key %in% flags) {
      opts[[key]] <- TRUE
      i <- i + 1
      next
    }
    if (i == length(args)) stop("argument ", args[i], " needs a value", call. = FALSE)
    value <- args[i + 1]
    opts[[key]] <- switch(key,
      calls = , seed = , batch = , jobs = , from = , to = as.integer(value),
      timeout = , memory = as.numeric(value),
      value)
    i <- i + 2
  }
  if (is.na(opts$timeout)) opts$timeout <- if (opts$sanitizer) 180 else 60
  # The sanitizer's shadow memory needs terabytes of address space, so only
  # the normal build runs under an address-space limit.
  if (is.na(opts$memory)) opts$memory <- if (opts$sanitizer) 0 else 16
  opts
}

# ---------------------------------------------------------------------------
# Values. Every generator returns a fresh value, so that no call can change
# what a later one gets.

hostile_values <- list(
  "NULL" = function() NULL,
  "NA" = function() NA,
  "NA_integer_" = function() NA_integer_,
  "NA_real_" = function() NA_real_,
  "NA_character_" = function() NA_character_,
  "NaN" = function() NaN,
  "Inf" = function() Inf,
  "-Inf" = function() -Inf,
  "0" = function() 0,
  "-1" = function() -1,
  "-1L" = function() -1L,
  "0.5" = function() 0.5,
  "2^31" = function() 2^31,
  "2^32" = function() 2^32,
  "2^32-1" = function() 2^32 - 1,
  "2^53" = function() 2^53,
  "1e10" = function() 1e10,
  "-1e10" = function() -1e10,
  "1e308" = function() 1e308,
  "-1e308" = function() -1e308,
  "5e-324" = function() 5e-324,
  "integer.max" = function() .Machine$integer.max,
  "-integer.max" = function() -.Machine$integer.max,
  "TRUE" = function() TRUE,
  "FALSE" = function() FALSE,
  "c(TRUE, FALSE)" = function() c(TRUE, FALSE),
  "logical(0)" = function() logical(0),
  "integer(0)" = function() integer(0),
  "numeric(0)" = function() numeric(0),
  "character(0)" = function() character(0),
  "\"a\"" = function() "a",
  "\"\"" = function() "",
  "c(\"1\", \"2\")" = function() c("1", "2"),
  "factor(\"a\")" = function() factor("a"),
  "factor(c(\"3\", \"1\", \"2\"))" = function() factor(c("3", "1", "2")),
  "1i" = function() 1i,
  "c(1+2i, NA)" = function() c(1 + 2i, NA),
  "complex(0)" = function() complex(0),
  "as.raw(1)" = function() as.raw(1),
  "as.raw(c(0, 255))" = function() as.raw(c(0, 255)),
  "raw(0)" = function() raw(0),
  "new.env()" = function() new.env(),
  "emptyenv()" = function() emptyenv(),
  "function(x) x" = function() function(x) x,
  "sum" = function() sum,
  "quote(x)" = function() quote(x),
  "quote(f(y))" = function() quote(f(y)),
  "expression(1)" = function() expression(1),
  "list()" = function() list(),
  "list(1)" = function() list(1),
  "list(1, \"a\")" = function() list(1, "a"),
  "list(a = 1, b = 2)" = function() list(a = 1, b = 2),
  "data.frame()" = function() data.frame(),
  "data.frame(a = 1:3, b = 4:6)" = function() data.frame(a = 1:3, b = 4:6),
  "matrix(numeric(0), 0, 0)" = function() matrix(numeric(0), 0, 0),
  "matrix(1, 6, 0)" = function() matrix(1, 6, 0),
  "matrix(1, 0, 2)" = function() matrix(1, 0, 2),
  "matrix(NA_real_, 6, 2)" = function() matrix(NA_real_, 6, 2),
  "matrix(\"a\", 6, 2)" = function() matrix("a", 6, 2),
  "matrix(TRUE, 6, 2)" = function() matrix(TRUE, 6, 2),
  "matrix(-1, 6, 3)" = function() matrix(-1, 6, 3),
  "matrix(1e308, 6, 2)" = function() matrix(1e308, 6, 2),
  "array(1, c(6, 2, 2))" = function() array(1, c(6, 2, 2)),
  "1:10" = function() 1:10,
  "c(1, NA, 3)" = function() c(1, NA, 3),
  "c(-Inf, Inf, NaN)" = function() c(-Inf, Inf, NaN),
  "c(0, 10, 0)" = function() c(0, 10, 0),
  "c(10, 0, 0.01)" = function() c(10, 0, 0.01),
  "c(0, 10, -0.01)" = function() c(0, 10, -0.01),
  "c(0, 1e10, 0.01)" = function() c(0, 1e10, 0.01),
  "c(0, 2^31, 1)" = function() c(0, 2^31, 1),
  "c(0, 10, 1e-300)" = function() c(0, 10, 1e-300),
  "c(0, 10, Inf)" = function() c(0, 10, Inf),
  "c(-Inf, 10, 0.01)" = function() c(-Inf, 10, 0.01),
  "runif(1e5)" = function() runif(1e5),
  "structure(1, class = \"foo\")" = function() structure(1, class = "foo"),
  "S4 object of another class" = function() methods::new("fuzz_thing", value = 1)
)

# Scalars that an element of a vector can be set to.
hostile_elements <- list(NA, NA_real_, NaN, Inf, -Inf, -1, 0, 1e308, -1e308, 2^31, 2^53, 1e10, 5e-324, -0)
hostile_element_names <- c("NA", "NA_real_", "NaN", "Inf", "-Inf", "-1", "0", "1e308", "-1e308",
                           "2^31", "2^53", "1e10", "5e-324", "-0")

pick <- function(x, ...) x[[sample.int(length(x), 1, ...)]]

# A valid parameter matrix: six rows, one column per accumulator.
valid_parameter_matrix <- function(n_acc = sample(1:4, 1)) {
  A <- runif(n_acc, 0, 1)
  m <- rbind(A = A,
             b = A + runif(n_acc, 0.1, 1),
             mean_v = rnorm(n_acc, 1, 1),
             sd_v = runif(n_acc, 0.3, 1.5),
             st0 = if (runif(1) < 0.5) rep(0, n_acc) else runif(n_acc, 0, 0.3),
             t0 = runif(n_acc, 0.05, 0.4))
  if (runif(1) < 0.1) m <- rbind(m, extra = 1)
  m
}

valid_times <- function() sort(runif(sample(0:20, 1), -0.5, 4))

valid_time_parameter <- function()
  c(pick(list(0, 0, -0.5)), pick(list(2, 5, 10)), pick(list(0.01, 0.005, 0.05, 0.1)))

valid_debug <- function() runif(1) < 0.1

# ---------------------------------------------------------------------------
# Routines. Each entry names the exported front end and the internal wrapper
# and makes a valid argument set; `kinds` says how each argument may be
# damaged beyond the generic hostile values. Adding a routine is one entry.

design_models <- function() {
  two_by_two <- list(
    factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
    parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
    match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
  three_responses <- list(
    factors = list(S = c("a", "b", "c"), E = c("lo", "hi")), responses = c("x", "y", "z"),
    parameter_map = list(A = "1", B = c("E", "R"), mean_v = c("S", "M"), sd_v = "M", st0 = "1", t0 = "E"),
    match_map = list(M = list(a = "x", b = "y", c = "z")), constants = c(st0 = 0, sd_v.false = 1),
    is_positive_drift = c(TRUE, FALSE, TRUE))
  one_response <- list(
    factors = list(F = "f1"), responses = "only",
    parameter_map = list(A = "1", b = "1", mean_v = "1", sd_v = "1", st0 = "1", t0 = "1"),
    constants = c(st0 = 0.1))
  # Drift rates that sum to one: a derived entry completed by the front ends.
  derived <- c(two_by_two, list(derived = list(mean_v.false = ~ 1 - mean_v.true)))
  pick(list(two_by_two, three_responses, one_response, derived))
}

valid_free_parameters <- function(model) {
  names <- get("free_parameters", asNamespace("Tevrane"))(model)
  owner <- sub("[.].*$", "", names)
  value <- numeric(length(names))
  for (k in seq_along(names)) value[k] <- switch(owner[k],
    A = runif(1, 0.1, 0.6), B = runif(1, 0.2, 1), b = runif(1, 0.8, 1.6), mean_v = rnorm(1, 1.5, 0.7),
    sd_v = runif(1, 0.5, 1.2), st0 = runif(1, 0, 0.2), t0 = runif(1, 0.1, 0.3), runif(1))
  value
}

new_model <- function() do.call(get("build_model", asNamespace("Tevrane")), design_models())

valid_count <- function() pick(list(0, 1, 2, 10, 100, 1000, 5000L))

routine_table <- function() {
  ns <- asNamespace("Tevrane")
  table <- list(
    fptpdf = list(internal = ".fptpdf", kinds = c(x = "vector", parameter_r = "matrix",
                                                  is_positive_drift = "flags", debug = "flag"),
                  make = function() { m <- valid_parameter_matrix()
                    list(x = valid_times(), parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                         debug = valid_debug()) }),
    fptcdf = list(internal = ".fptcdf", kinds = c(x = "vector", parameter_r = "matrix",
                                                  is_positive_drift = "flags", debug = "flag"),
                  make = function() { m <- valid_parameter_matrix()
                    list(x = valid_times(), parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                         debug = valid_debug()) }),
    dlba = list(internal = ".dlba", kinds = c(x = "vector", parameter_r = "matrix",
                                              is_positive_drift = "flags", debug = "flag"),
                make = function() { m <- valid_parameter_matrix()
                  list(x = valid_times(), parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                       debug = valid_debug()) }),
    n1PDF = list(internal = ".n1PDF", kinds = c(x = "vector", parameter_r = "matrix",
                                                is_positive_drift = "flags", debug = "flag"),
                 make = function() { m <- valid_parameter_matrix()
                   list(x = valid_times(), parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                        debug = valid_debug()) }),
    theoretical_dlba = list(internal = ".theoretical_dlba",
                            kinds = c(parameter_r = "matrix", is_positive_drift = "flags",
                                      time_parameter_r = "time", debug = "flag"),
                            make = function() { m <- valid_parameter_matrix()
                              list(parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                                   time_parameter_r = valid_time_parameter(), debug = valid_debug()) }),
    theoretical_plba = list(internal = ".theoretical_plba",
                            kinds = c(parameter_r = "matrix", is_positive_drift = "flags",
                                      time_parameter_r = "time", debug = "flag"),
                            make = function() { m <- valid_parameter_matrix()
                              list(parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                                   time_parameter_r = valid_time_parameter(), debug = valid_debug()) }),
    plba = list(internal = ".plba", kinds = c(x = "vector", parameter_r = "matrix", is_positive_drift = "flags",
                                              time_parameter_r = "time", debug = "flag"),
                make = function() { m <- valid_parameter_matrix()
                  list(x = valid_times(), parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                       time_parameter_r = valid_time_parameter(), debug = valid_debug()) }),
    dlba_inverse_external = list(
      internal = ".dlba_inverse_external",
      kinds = c(x = "vector", response = "responses", parameter_r = "matrix", is_positive_drift = "flags",
                time_parameter_r = "time"),
      make = function() { m <- valid_parameter_matrix(); x <- valid_times()
        list(x = x, response = sample.int(ncol(m), length(x), replace = TRUE) - 1L, parameter_r = m,
             is_positive_drift = runif(ncol(m)) < 0.7, time_parameter_r = valid_time_parameter()) }),
    rlba_r = list(internal = ".rlba_r",
                  kinds = c(parameter_r = "matrix", is_positive_drift = "flags", time_parameter_r = "time",
                            n = "count", use_inverse_method = "flag", debug = "flag"),
                  make = function() { m <- valid_parameter_matrix()
                    list(parameter_r = m, is_positive_drift = runif(ncol(m)) < 0.7,
                         time_parameter_r = valid_time_parameter(), n = valid_count(),
                         use_inverse_method = runif(1) < 0.5, debug = valid_debug()) }))

  if (exists("build_model", ns) && exists(".simulate_lba_trials", ns)) {
    table$simulate_lba_trials <- list(
      internal = ".simulate_lba_trials",
      kinds = c(model = "model", parameters = "vector", n = "count", use_inverse_method = "flag", debug = "flag"),
      make = function() { model <- new_model()
        list(model = model, parameters = valid_free_parameters(model), n = valid_count(),
             use_inverse_method = runif(1) < 0.5, debug = valid_debug()) })
  }
  if (exists("build_model", ns) && exists(".validate_lba_parameters", ns)) {
    table$validate_lba_parameters <- list(
      internal = ".validate_lba_parameters",
      kinds = c(model = "model", parameters = "vector", debug = "flag"),
      make = function() { model <- new_model()
        list(model = model, parameters = valid_free_parameters(model), debug = valid_debug()) })
  }
  if (exists("build_model", ns) && exists(".log_likelihood", ns)) {
    table$log_likelihood <- list(
      internal = ".log_likelihood",
      kinds = c(model = "model", parameters = "vector", data = "data", min_density = "number"),
      make = function() { model <- new_model(); p <- valid_free_parameters(model)
        # One vector, or a matrix of them (one per column); the data as a
        # data frame or prepared once.
        data <- valid_trials(model)
        list(model = model, parameters = if (runif(1) < 0.3) cbind(p, p * runif(length(p), 0.8, 1.2)) else p,
             data = if (runif(1) < 0.3) get("prepare_trials", ns)(model, data) else data,
             min_density = pick(list(1e-10, 0, 1e-5))) },
      # The internal routine takes the prepared trials: distinct times grouped
      # by cell (cell_start from 0), each with its count.
      internal_kinds = c(rt_model = "model", parameters = "vector", cell_start = "cells", rt = "vector",
                         weight = "vector", min_density = "number"),
      internal_make = function() { model <- new_model(); k <- sample(0:30, 1)
        n_cells <- length(model@model@cell_names)
        cell <- sort(sample.int(n_cells, k, replace = TRUE))
        list(rt_model = model, parameters = valid_free_parameters(model),
             cell_start = c(0L, cumsum(tabulate(cell, n_cells))), rt = runif(k, 0.2, 2),
             weight = as.double(sample.int(5, k, replace = TRUE)), min_density = 1e-10) })
  }
  if (exists("build_model", ns) && exists(".design_tables", ns)) {
    # Internal only: the front end reads the table of models that hold together.
    table$.design_tables <- list(
      internal = ".design_tables",
      kinds = c(rt_model = "model"),
      make = function() list(rt_model = new_model()))
  }
  if (exists(".lba_threads", ns)) {
    table$lba_threads <- list(
      internal = ".lba_threads",
      kinds = c(n = "count"),
      make = function() list(n = pick(list(NULL, 0, 1, 2))),
      internal_kinds = c(n = "count"),
      internal_make = function() list(n = pick(list(NA_integer_, 0L, 1L, 2L))))
  }
  if (exists(".dLBA", ns)) {
    drift_kinds <- setNames(rep("vector", 7), c("mean_v", "sd_v", "shape_v", "rate_v", "scale_v", "meanlog_v",
                                                "sdlog_v"))
    standard <- function(internal, own, own_kinds, internal_own, internal_own_kinds) list(
      internal = internal,
      kinds = c(own_kinds, A = "vector", b = "vector", t0 = "vector", drift_kinds, st0 = "vector",
                distribution = "other", args.dist = "other"),
      make = function() { r <- valid_standard_race()
        args <- c(own(), r$arguments)
        # The drift parameters under their own names (mean_v, shape_v, ...).
        names(args)[match(c("drift_1", "drift_2"), names(args))] <- r$drift_names
        args },
      internal_kinds = c(internal_own_kinds, race = "race"),
      internal_make = function() c(internal_own(), list(race = valid_standard_race()$race)))
    rt_response <- function() { x <- valid_times(); list(rt = x, response = sample.int(2, length(x), replace = TRUE)) }
    rt_kinds <- c(rt = "vector", response = "responses")
    table$dLBA <- standard(".dLBA", rt_response, rt_kinds, rt_response, rt_kinds)
    table$pLBA <- standard(".pLBA", function() list(rt = c(rt_response()$rt, Inf), response = 1L), rt_kinds,
                           rt_response, rt_kinds)
    table$qLBA <- standard(".qLBA",
                           function() list(p = runif(sample(0:10, 1)), response = 1L, scale_p = runif(1) < 0.5),
                           c(p = "vector", response = "responses", scale_p = "flag"),
                           function() { k <- sample(0:10, 1)
                             list(p = runif(k), response = rep(1L, k), lower = 0, upper = 10,
                                  scale_p = runif(1) < 0.5, scale_max = Inf) },
                           c(p = "vector", response = "responses", lower = "number", upper = "number",
                             scale_p = "flag", scale_max = "number"))
    # A quantile is a root search over quadratures, about a millisecond for
    # the gamma and Frechet drifts (hours for 1e5 of them on the sanitizer
    # build): the hostile long vectors are cut for qLBA.
    table$qLBA$max_length <- c(p = 1000)
    table$rLBA <- standard(".rLBA", function() list(n = valid_count()), c(n = "count"),
                           function() list(n = valid_count()), c(n = "count"))
  }
  if (exists("simulate.rt_model", ns) && exists(".condition_matrices", ns)) {
    table$condition_matrices <- list(
      internal = ".condition_matrices",
      kinds = c(model = "model", parameters = "vector"),
      make = function() { model <- new_model()
        list(model = model, parameters = valid_free_parameters(model)) })
    table$simulate.rt_model <- list(
      internal = "simulate.rt_model",
      kinds = c(object = "model", nsim = "count", seed = "number", parameters = "vector"),
      make = function() { model <- new_model()
        list(object = model, nsim = pick(list(0, 1, 10, 200)), seed = pick(list(NULL, 1, 42L)),
             parameters = valid_free_parameters(model)) })
  }
  if (exists("fit_lba", ns) && exists("predict.lba_fit", ns)) {
    table$fit_lba <- list(
      internal = "fit_lba",
      kinds = c(model = "model", data = "data", start = "vector", starts = "flag", na.action = "flag"),
      make = function() { model <- new_model()
        list(model = model, data = valid_trials(model), start = valid_free_parameters(model),
             starts = pick(list(1, 2)), na.action = pick(list("na.omit", na.fail))) })
    table$predict.lba_fit <- list(
      internal = "predict.lba_fit",
      kinds = c(object = "fit", probs = "vector"),
      make = function() list(object = small_fit(), probs = sort(runif(sample(1:5, 1)))))
    table$simulate.lba_fit <- list(
      internal = "simulate.lba_fit",
      kinds = c(object = "fit", nsim = "count", seed = "number"),
      make = function() list(object = small_fit(), nsim = pick(list(1, 2, 3)), seed = pick(list(NULL, 7))))
  }
  table
}

# A fit of a small simulated data set, for the methods of a fit.
small_fit <- function() {
  ns <- asNamespace("Tevrane")
  model <- new_model()
  p <- valid_free_parameters(model)
  data <- tryCatch(get("simulate.rt_model", ns)(model, 40, parameters = p), error = function(e) NULL)
  if (is.null(data)) {
    model <- do.call(get("build_model", ns), list(
      factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
      parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
      match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0)))
    p <- valid_free_parameters(model)
    data <- get("simulate.rt_model", ns)(model, 40, parameters = p)
  }
  suppressWarnings(get("fit_lba", ns)(model, data, start = p))
}

# Damage to a fit object: its model, its coefficients or its trials.
damage_fit <- function(fit) {
  pick(list(
    function(f) { d <- damage_model(f$model); f$model <- d$value; list(value = f, what = paste("model", d$what)) },
    function(f) { d <- poke_element(f$coefficients); f$coefficients <- d$value
      list(value = f, what = paste("coefficients", d$what)) },
    function(f) { f$trials$condition <- f$trials$condition + 100L; list(value = f, what = "conditions beyond the model") },
    function(f) list(value = unclass(f), what = "class dropped")))(fit)
}

# A valid race of the standard family: its arguments for dLBA and kin (the
# drift parameters as drift_1 and drift_2, with their names beside) and the
# race that the internal routines read.
valid_standard_race <- function() {
  n_acc <- 2L
  distribution <- pick(list("norm", "gamma", "frechet", "lnorm"))
  drift <- switch(distribution,
    norm = list(rnorm(n_acc, 1.5, 1), runif(n_acc, 0.3, 1.5)),
    gamma = list(runif(n_acc, 0.5, 4), runif(n_acc, 0.5, 3)),
    frechet = list(runif(n_acc, 0.7, 4), runif(n_acc, 0.5, 3)),
    lnorm = list(rnorm(n_acc, 0.3, 0.5), runif(n_acc, 0.2, 1)))
  drift_names <- get("drift_parameter_names", asNamespace("Tevrane"))[[distribution]]
  A <- runif(1, 0, 0.6)
  arguments <- list(A = A, b = A + runif(1, 0, 0.8), t0 = runif(1, 0.1, 0.3), drift_1 = drift[[1]],
                    drift_2 = drift[[2]], st0 = pick(list(0, 0, runif(1, 0, 0.3))), distribution = distribution,
                    args.dist = list(posdrift = runif(1) < 0.8))
  race <- get("standard_race", asNamespace("Tevrane"))(arguments$A, arguments$b, arguments$t0,
                                                      setNames(drift, drift_names), arguments$st0, distribution,
                                                      arguments$args.dist, 0)
  list(arguments = arguments, drift_names = drift_names, race = race)
}

# Observed trials for a model: RT, R (response names or positions from 0)
# and Condition.
valid_trials <- function(model) {
  spec <- model@model
  conditions <- unique(sub("[.][^.]*$", "", spec@cell_names))
  k <- sample(0:40, 1)
  responses <- sample.int(length(spec@accumulators), k, replace = TRUE)
  # Positions are read only where 0 is among them (codes from 1 are refused).
  as_positions <- runif(1) < 0.5 && any(responses == 1)
  data.frame(RT = runif(k, 0.25, 2.5),
             R = if (as_positions) responses - 1 else spec@accumulators[responses],
             Condition = conditions[sample.int(length(conditions), k, replace = TRUE)],
             stringsAsFactors = runif(1) < 0.3)
}

# ---------------------------------------------------------------------------
# Damage. Each returns list(value, description).

generic_hostile <- function() {
  k <- sample.int(length(hostile_values), 1)
  list(value = hostile_values[[k]](), what = names(hostile_values)[k])
}

poke_element <- function(v) {
  if (length(v) == 0) return(list(value = v, what = "unchanged (empty)"))
  k <- sample.int(length(hostile_elements), 1)
  pos <- sample.int(length(v), 1)
  if (is.logical(v) && !is.na(hostile_elements[[k]])) v <- as.numeric(v)
  v[pos] <- hostile_elements[[k]]
  list(value = v, what = sprintf("element %d <- %s", pos, hostile_element_names[k]))
}

retype <- function(v) {
  ops <- list(
    "as.integer" = function(v) suppressWarnings(as.integer(v)),
    "as.character" = as.character,
    "as.logical" = as.logical,
    "as.complex" = as.complex,
    "as.list" = as.list,
    "factor" = function(v) factor(v),
    "as.raw" = function(v) suppressWarnings(as.raw(pmin(pmax(v, 0), 255))),
    "data.frame" = function(v) as.data.frame(v))
  k <- sample.int(length(ops), 1)
  value <- tryCatch(ops[[k]](v), error = function(e) NULL)
  list(value = value, what = names(ops)[k])
}

resize <- function(v) {
  n <- length(v)
  new_n <- pick(list(0L, 1L, max(0L, n - 1L), n + 1L, 2L * n + 3L))
  value <- if (is.list(v) && !is.data.frame(v)) rep_len(v, new_n) else rep_len(as.vector(v), new_n)
  list(value = value, what = sprintf("length %d -> %d", n, new_n))
}

damage_matrix <- function(m) {
  ops <- list(
    "drop a row" = function(m) m[-sample.int(nrow(m), 1), , drop = FALSE],
    "no columns" = function(m) m[, 0, drop = FALSE],
    "no rows" = function(m) m[0, , drop = FALSE],
    "transpose" = function(m) t(m),
    "drop dim" = function(m) as.vector(m),
    "200 columns" = function(m) m[, rep_len(seq_len(ncol(m)), 200), drop = FALSE],
    "integer storage" = function(m) { storage.mode(m) <- "integer"; m },
    "row of NA" = function(m) { m[sample.int(min(6, nrow(m)), 1), ] <- NA; m },
    "negate a row" = function(m) { r <- sample.int(min(6, nrow(m)), 1); m[r, ] <- -m[r, ]; m },
    "mean_v huge negative" = function(m) { m[3, ] <- pick(list(-1e10, -1e200, -1e308)); m },
    "sd_v tiny" = function(m) { m[4, ] <- pick(list(1e-300, 5e-324, 1e-10)); m },
    "t0 NaN" = function(m) { m[6, ] <- NaN; m },
    "st0 NaN" = function(m) { m[5, ] <- NaN; m },
    "b huge" = function(m) { m[2, ] <- pick(list(1e308, Inf)); m },
    "A zero" = function(m) { m[1, ] <- 0; m },
    "poke an element" = function(m) poke_element(m)$value,
    "character matrix" = function(m) { storage.mode(m) <- "character"; m },
    "data frame" = function(m) as.data.frame(m),
    "3-d array" = function(m) array(m, c(dim(m), 1)))
  k <- sample.int(length(ops), 1)
  list(value = ops[[k]](m), what = names(ops)[k])
}

damage_time <- function(tp) {
  ops <- list(
    "poke an element" = function(tp) poke_element(tp)$value,
    "swap tmin and tmax" = function(tp) tp[c(2, 1, 3)],
    "dt = 0" = function(tp) replace(tp, 3, 0),
    "dt negative" = function(tp) replace(tp, 3, -tp[3]),
    "dt tiny" = function(tp) replace(tp, 3, pick(list(1e-12, 1e-300, 5e-324))),
    "tmax huge" = function(tp) replace(tp, 2, pick(list(1e10, 2^31, 2^53, 1e308, Inf))),
    "tmin = tmax" = function(tp) replace(tp, 1, tp[2]),
    "two numbers" = function(tp) tp[1:2],
    "four numbers" = function(tp) c(tp, 1),
    "one number" = function(tp) tp[1])
  k <- sample.int(length(ops), 1)
  list(value = ops[[k]](tp), what = names(ops)[k])
}

damage_count <- function(n) {
  values <- list(-1, -1L, 2^31, 2^32, 2^32 - 1, 2^53, 1e10, NA_integer_, NA_real_, NaN, Inf, 0.5, 1e6,
                 c(1, 2), numeric(0), "10", factor("5"), 3 + 0i, as.raw(7), TRUE, .Machine$integer.max)
  labels <- c("-1", "-1L", "2^31", "2^32", "2^32-1", "2^53", "1e10", "NA_integer_", "NA_real_", "NaN", "Inf",
              "0.5", "1e6", "c(1, 2)", "numeric(0)", "\"10\"", "factor(\"5\")", "3+0i", "as.raw(7)", "TRUE",
              "integer.max")
  k <- sample.int(length(values), 1)
  list(value = values[[k]], what = labels[k])
}

damage_flag <- function(f) {
  values <- list(NA, c(TRUE, FALSE), logical(0), "TRUE", 2, NA_integer_, NaN, 1i, as.raw(0), list(TRUE), NULL)
  labels <- c("NA", "c(TRUE, FALSE)", "logical(0)", "\"TRUE\"", "2", "NA_integer_", "NaN", "1i", "as.raw(0)",
              "list(TRUE)", "NULL")
  k <- sample.int(length(values), 1)
  list(value = values[[k]], what = labels[k])
}

# A model object with one slot missing, of the wrong type or inconsistent
# with the others. Slots are changed with attr<-, which bypasses the
# validity checks as an R user reaching into the object would.
damage_model <- function(model) {
  spec <- model@model
  slots <- methods::slotNames(spec)
  set_spec <- function(spec) { attr(model, "model") <- spec; model }
  mb_dims <- function() dim(spec@model_boolean)
  ops <- list(
    "drop a slot of the model description" = function() {
      s <- pick(slots); attr(spec, s) <- NULL; list(set_spec(spec), s) },
    "hostile value in a slot of the model description" = function() {
      s <- pick(slots); h <- generic_hostile()
      if (is.null(h$value)) attr(spec, s) <- NULL else attr(spec, s) <- h$value
      list(set_spec(spec), paste(s, "<-", h$what)) },
    "resize a slot of the model description" = function() {
      s <- pick(c("accumulators", "cell_names", "parameter_x_condition_names", "parameter_map", "constants",
                  "factors", "match_map", "type"))
      r <- resize(attr(spec, s)); attr(spec, s) <- r$value; list(set_spec(spec), paste(s, r$what)) },
    "poke an element of a slot" = function() {
      s <- pick(c("accumulators", "cell_names", "parameter_x_condition_names", "constants"))
      v <- attr(spec, s)
      if (length(v)) v[sample.int(length(v), 1)] <- pick(list(NA, "", "x.y", ".", "r1", "B", "..", "s1."))
      attr(spec, s) <- v; list(set_spec(spec), paste(s, "element changed")) },
    "flip an element of model_boolean" = function() {
      mb <- spec@model_boolean; k <- sample.int(length(mb), 1); mb[k] <- !mb[k]
      attr(spec, "model_boolean") <- mb; list(set_spec(spec), paste("model_boolean element", k)) },
    "reshape model_boolean" = function() {
      mb <- spec@model_boolean; d <- mb_dims()
      value <- pick(list(array(mb, rev(d)), array(mb, c(d[1] * d[2], d[3])), as.vector(mb),
                         array(FALSE, c(0, d[2], d[3])), array(FALSE, c(d[1], 0, d[3])),
                         array(FALSE, c(d[1], d[2], 0)), array(TRUE, d), array(FALSE, d),
                         array(mb, c(d[1], d[2], d[3] + 1)), array(mb, c(d[1] + 1, d[2], d[3])),
                         array(as.numeric(mb), d), array(c(NA, mb), d), array(mb, c(d, 1))))
      attr(spec, "model_boolean") <- value; list(set_spec(spec), "model_boolean reshaped") },
    "model type" = function() {
      t <- pick(list("hyper", "fastdm", "foo", c("lba", "lba"), NA_character_, ""))
      attr(spec, "type") <- t; list(set_spec(spec), paste("type", paste(t, collapse = ","))) },
    "rename parameters" = function() {
      pm <- spec@parameter_map
      names(pm) <- pick(list(c("B", "a", "c", "d", "e", "f")[seq_along(pm)], rev(names(pm)),
                             rep("A", length(pm)), NULL, paste0(names(pm), ".x")))
      attr(spec, "parameter_map") <- pm; list(set_spec(spec), "parameter names changed") },
    "drop a parameter" = function() {
      pm <- spec@parameter_map; pm <- pm[-sample.int(length(pm), 1)]
      attr(spec, "parameter_map") <- pm; list(set_spec(spec), "a parameter dropped") },
    "constants" = function() {
      value <- pick(list(c(foo = 1), c(A = NaN), setNames(1, NA), c(A = Inf, A = -1), list(A = 1:2),
                         list(A = "x"), numeric(0), structure(numeric(0), names = character(0))))
      attr(spec, "constants") <- value; list(set_spec(spec), "constants changed") },
    "is_positive_drift" = function() {
      value <- pick(list(logical(0), NA, c(TRUE, TRUE, TRUE, TRUE, TRUE), "yes", 1:3, NULL, list(TRUE)))
      if (is.null(value)) attr(model, "is_positive_drift") <- NULL else attr(model, "is_positive_drift") <- value
      list(model, "is_positive_drift changed") },
    "model slot not a model description" = function() {
      value <- pick(list(list(), 1, model, unclass(spec), methods::new("fuzz_thing", value = 1)))
      attr(model, "model") <- value; list(model, "model slot replaced") },
    "drop the model slot" = function() { attr(model, "model") <- NULL; list(model, "no model slot") },
    "model description given as the model" = function() list(spec, "the model description itself"),
    "match_map" = function() {
      value <- pick(list(list(M = list(s1 = 1:2)), list(M = 1), list(1), list(M = list(NULL)),
                         list(M = c(a = "x", b = NA))))
      attr(spec, "match_map") <- value; list(set_spec(spec), "match_map changed") })
  k <- sample.int(length(ops), 1)
  r <- ops[[k]]()
  list(value = r[[1]], what = paste0(names(ops)[k], ": ", r[[2]]))
}

damage_data <- function(d) {
  ops <- list(
    "drop a column" = function(d) d[, -sample.int(ncol(d), 1), drop = FALSE],
    "poke RT" = function(d) { d$RT <- poke_element(d$RT)$value; d },
    "RT as text" = function(d) { d$RT <- as.character(d$RT); d },
    "R out of range" = function(d) { if (nrow(d)) d$R[1] <- pick(list(-1, 99, 0.5, NA, "nobody")); d },
    "R as factor" = function(d) { d$R <- factor(d$R); d },
    "R as list" = function(d) { d$R <- I(as.list(d$R)); d },
    "unknown condition" = function(d) { if (nrow(d)) d$Condition[1] <- pick(list("nowhere", NA, "")); d },
    "Condition as numbers" = function(d) { d$Condition <- seq_len(nrow(d)); d },
    "no rows" = function(d) d[0, , drop = FALSE],
    "many rows" = function(d) d[rep_len(seq_len(nrow(d)), if (nrow(d)) 1e5 else 0), , drop = FALSE],
    "a list, not a data frame" = function(d) as.list(d),
    "a matrix" = function(d) as.matrix(d))
  k <- sample.int(length(ops), 1)
  list(value = ops[[k]](d), what = names(ops)[k])
}

# One element of the race list of the standard family's internal routines,
# or one vector inside it, replaced by a hostile value.
damage_race <- function(race) {
  name <- sample(names(race), 1)
  h <- generic_hostile()
  if (is.list(race[[name]]) && length(race[[name]])) {
    k <- sample.int(length(race[[name]]), 1)
    race[[name]][k] <- list(h$value)
    return(list(value = race, what = sprintf("race$%s[[%d]]: %s", name, k, h$what)))
  }
  race[name] <- list(h$value)
  list(value = race, what = sprintf("race$%s: %s", name, h$what))
}

damage <- function(value, kind) {
  if (runif(1) < (if (kind %in% c("model", "data")) 0.15 else 0.35)) return(generic_hostile())
  # An argument already replaced by an earlier change may not take the
  # damage meant for its kind; it then gets a generic hostile value.
  tryCatch(suppressWarnings(damage_kind(value, kind)), error = function(e) generic_hostile())
}

damage_kind <- function(value, kind) {
  switch(kind,
    vector = pick(list(poke_element, retype, resize, poke_element))(value),
    responses = pick(list(poke_element, retype, resize, function(v) list(value = v + 5L, what = "out of range"),
                          function(v) list(value = -v - 1L, what = "negative")))(value),
    matrix = damage_matrix(value),
    flags = pick(list(resize, retype, poke_element))(value),
    time = damage_time(value),
    count = damage_count(value),
    flag = damage_flag(value),
    model = damage_model(value),
    data = damage_data(value),
    cells = pick(list(poke_element, retype, resize,
                      function(v) list(value = v + 100L, what = "cells beyond the model")))(value),
    number = damage_count(value),
    fit = damage_fit(value),
    race = damage_race(value),
    generic_hostile())
}

call_seed <- function(seed, i) as.integer((as.numeric(seed) * 1000003 + i) %% 2147483647)

make_call <- function(i, seed, table) {
  set.seed(call_seed(seed, i))
  routine <- names(table)[(i - 1) %% length(table) + 1]
  entry <- table[[routine]]
  use_internal <- runif(1) < 0.3
  own_internal <- use_internal && !is.null(entry$internal_make)
  args <- if (own_internal) entry$internal_make() else entry$make()
  kinds <- if (own_internal) entry$internal_kinds else entry$kinds
  valid_names <- names(args)
  what <- character()
  roll <- runif(1)
  n_changes <- if (roll < 0.08) 0 else if (roll < 0.7) 1 else if (roll < 0.92) 2 else 3
  for (k in seq_len(n_changes)) {
    # A routine of one argument may have lost it to an earlier change.
    if (!length(args)) break
    # Structured arguments have the most ways to be wrong.
    weight <- ifelse(kinds[names(args)] %in% c("model", "data", "fit"), 4,
                     ifelse(kinds[names(args)] %in% c("matrix", "time"), 2, 1))
    name <- sample(names(args), 1, prob = weight)
    if (runif(1) < 0.12) {
      args[name] <- NULL
      what <- c(what, sprintf("drop %s", name))
    } else {
      d <- damage(args[[name]], kinds[[name]])
      if (is.null(d$value)) args[name] <- list(NULL) else args[[name]] <- d$value
      what <- c(what, sprintf("%s: %s", name, d$what))
    }
  }
  for (name in intersect(names(entry$max_length), names(args)))
    if (is.atomic(args[[name]]) && length(args[[name]]) > entry$max_length[[name]]) {
      args[[name]] <- args[[name]][seq_len(entry$max_length[[name]])]
      what <- c(what, sprintf("%s cut to %d elements", name, entry$max_length[[name]]))
    }
  # The internal wrappers name some arguments differently (rt_model for
  # model): they get every argument under the name of its position. An
  # entry whose internal routine is the front end itself keeps the names.
  if (use_internal && !own_internal && !identical(entry$internal, routine)) {
    internal_names <- names(formals(get(entry$internal, envir = asNamespace("Tevrane"))))
    names(args) <- internal_names[match(names(args), valid_names)]
  }
  # Some calls run with warnings turned into errors: a warning raised inside
  # the compiled code then jumps out of it.
  warn_as_error <- runif(1) < 0.1
  if (warn_as_error) what <- c(what, "options(warn = 2)")
  list(index = i, seed = call_seed(seed, i), routine = routine,
       fun = if (use_internal) entry$internal else routine, args = args, warn_as_error = warn_as_error,
       what = if (length(what)) paste(what, collapse = "; ") else "valid")
}

# ---------------------------------------------------------------------------
# Making one call and judging its outcome.

generic_messages <- c("c++ exception (unknown reason)", "std::exception", "std::bad_alloc",
                      "std::bad_array_new_length", "std::length_error", "std::out_of_range")

judge_error <- function(msg) {
  if (length(msg) != 1 || is.na(msg) || !nzchar(trimws(msg))) return("empty-message")
  m <- trimws(msg)
  if (m %in% generic_messages || grepl("^std::[a-z_]+$", m) ||
      grepl("^(vector|basic_string|deque)::", m) || grepl("cannot create std::vector", m, fixed = TRUE) ||
      grepl("^bad_alloc|^bad array new length", m))
    return("generic-message")
  if (grepl("C stack usage|segfault|stack overflow", m)) return("crash")
  if (grepl("^cannot allocate (vector|memory)", m)) return("alloc-error")
  "error"
}

seed_is_valid <- function() {
  s <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  if (!is.integer(s) || length(s) < 1) return(FALSE)
  if (s[1] == 10403L) {  # Mersenne-Twister, Inversion, Rejection: the default
    if (length(s) != 626 || is.na(s[2]) || s[2] < 1 || s[2] > 624 || all(s[3:626] == 0) || anyNA(s))
      return(FALSE)
  }
  ok <- tryCatch(withCallingHandlers(is.finite(runif(1)), warning = function(w) stop(w)),
                 error = function(e) FALSE)
  isTRUE(ok)
}

run_call <- function(call) {
  fun <- get(call$fun, envir = asNamespace("Tevrane"))
  warnings <- character()
  set.seed(call$seed)
  started <- proc.time()[["elapsed"]]
  old <- options(warn = if (isTRUE(call$warn_as_error)) 2 else 0)
  outcome <- withCallingHandlers(
    tryCatch({
      utils::capture.output(value <- do.call(fun, call$args, quote = TRUE))
      list(class = "returned", message = "")
    }, error = function(e) list(class = judge_error(conditionMessage(e)), message = conditionMessage(e))),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      if (!isTRUE(call$warn_as_error)) invokeRestart("muffleWarning")
    })
  options(old)
  outcome$elapsed <- proc.time()[["elapsed"]] - started
  if (any(grepl("subscript out of bounds", warnings, fixed = TRUE))) {
    outcome$class <- "out-of-bounds"
    outcome$message <- paste(c(outcome$message, warnings), collapse = " | ")
  }
  if (!seed_is_valid() && outcome$class %in% c("returned", "error", "alloc-error")) {
    outcome$class <- "bad-seed"
  }
  outcome$warnings <- warnings
  outcome
}

one_line <- function(x, width = 300) {
  x <- x[!is.na(x)]
  x <- gsub("[\t\r\n]+", " ", paste(x, collapse = " "))
  if (nchar(x) > width) paste0(substr(x, 1, width), "...") else x
}

sanitizer_pattern <- "runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY: (Address|UndefinedBehavior)Sanitizer"

load_tevrane <- function(lib) {
  suppressPackageStartupMessages(library(Tevrane, lib.loc = lib))
  methods::setClass("fuzz_thing", representation(value = "numeric"), where = globalenv())
}

# ---------------------------------------------------------------------------
# Child: makes calls from..to, saving each before making it.

child_main <- function(opts) {
  load_tevrane(opts$lib)
  table <- routine_table()
  if (!is.null(opts$routines)) table <- table[grepl(opts$routines, names(table))]
  current <- sub("[.]log$", ".rds", opts$progress)
  log_line <- function(...) cat(paste(..., sep = "\t"), "\n", sep = "", file = opts$progress, append = TRUE)
  stderr_size <- function() if (is.null(opts$stderr_file)) 0 else file.size(opts$stderr_file)
  for (i in seq.int(opts$from, opts$to)) {
    call <- make_call(i, opts$seed, table)
    saveRDS(call, current, compress = FALSE)
    before <- stderr_size()
    log_line("S", i, call$routine)
    outcome <- run_call(call)
    after <- stderr_size()
    if (!is.na(after) && after > before) {
      con <- file(opts$stderr_file, "rb")
      seek(con, before)
      text <- rawToChar(readBin(con, "raw", after - before))
      close(con)
      if (grepl(sanitizer_pattern, text)) {
        outcome$class <- "sanitizer"
        outcome$message <- one_line(regmatches(text, regexpr("[^\n]*(runtime error|ERROR: [A-Za-z]+Sanitizer)[^\n]*", text)))
      }
    }
    log_line("R", i, call$routine, outcome$class, sprintf("%.3f", outcome$elapsed),
             one_line(outcome$message), one_line(call$what, 200), call$fun, "E")
    if (outcome$class %in% bad_classes) file.copy(current, failure_file(opts$out, outcome$class, i), overwrite = TRUE)
  }
  invisible()
}

bad_classes <- c("crash", "timeout", "sanitizer", "generic-message", "empty-message", "out-of-bounds", "bad-seed")

failure_file <- function(out, class, i) {
  dir.create(file.path(out, "failures"), showWarnings = FALSE)
  file.path(out, "failures", sprintf("%s-%06d.rds", class, i))
}

# ---------------------------------------------------------------------------
# Parent: runs the batches in children and collects the outcomes.

read_progress <- function(path) {
  if (!file.exists(path)) return(list(started = integer(), routines = character(), results = list()))
  lines <- readLines(path, warn = FALSE)
  fields <- strsplit(lines, "\t", fixed = TRUE)
  started <- as.integer(vapply(Filter(function(f) f[1] == "S", fields), `[`, "", 2))
  routines <- vapply(Filter(function(f) f[1] == "S", fields), `[`, "", 3)
  results <- Filter(function(f) f[1] == "R" && length(f) == 9 && f[9] == "E", fields)
  list(started = started, routines = routines, results = results)
}

child_command <- function(opts, from, to, progress, stderr_file) {
  script <- normalizePath(fuzz_script_path())
  args <- c("--vanilla", script, "--child", "--seed", opts$seed, "--from", from, "--to", to,
            "--progress", progress, "--stderr_file", stderr_file, "--out", opts$out)
  if (!is.null(opts$lib)) args <- c(args, "--lib", opts$lib)
  if (!is.null(opts$routines)) args <- c(args, "--routines", opts$routines)
  args
}

child_env <- function(opts) {
  env <- Sys.getenv()
  env <- setNames(as.character(env), names(env))
  if (!is.null(opts$lib)) env[["R_LIBS"]] <- paste(c(normalizePath(opts$lib), Sys.getenv("R_LIBS")[nzchar(Sys.getenv("R_LIBS"))]), collapse = ":")
  if (opts$sanitizer) {
    if (!nzchar(Sys.getenv("LD_PRELOAD"))) {
      asan <- system2("g++", "-print-file-name=libasan.so", stdout = TRUE)
      env[["LD_PRELOAD"]] <- asan
    }
    asan_options <- Sys.getenv("ASAN_OPTIONS")
    if (!grepl("detect_leaks", asan_options)) asan_options <- paste0(asan_options, ":detect_leaks=0")
    if (!grepl("allocator_may_return_null", asan_options))
      asan_options <- paste0(asan_options, ":allocator_may_return_null=1")
    # The address-space limit of the normal build cannot be used with the
    # sanitizer; a single block beyond 8 GB is refused instead (malloc returns
    # NULL, which R reports; operator new ends the process with a report).
    if (!grepl("max_allocation_size_mb", asan_options))
      asan_options <- paste0(asan_options, ":max_allocation_size_mb=8192")
    env[["ASAN_OPTIONS"]] <- sub("^:", "", asan_options)
    if (!nzchar(Sys.getenv("UBSAN_OPTIONS"))) env[["UBSAN_OPTIONS"]] <- "print_stacktrace=1:halt_on_error=1"
  }
  env
}

fuzz_script_path <- function() {
  arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(arg)) sub("^--file=", "", arg[1]) else "tools/fuzz.R"
}

# Runs calls from..to in one child after another until all have an outcome.
# Returns a data frame of outcomes.
run_batch <- function(opts, from, to, worker) {
  rows <- list()
  next_call <- from
  attempt <- 0
  while (next_call <= to) {
    attempt <- attempt + 1
    stem <- file.path(opts$out, sprintf("batch-%06d-%d", from, attempt))
    progress <- paste0(stem, ".log")
    stderr_file <- paste0(stem, ".stderr")
    unlink(c(progress, sub("[.]log$", ".rds", progress)))
    file.create(stderr_file)
    command <- file.path(R.home("bin"), "Rscript")
    arguments <- child_command(opts, next_call, to, progress, stderr_file)
    if (opts$memory > 0 && nzchar(Sys.which("prlimit"))) {
      arguments <- c(sprintf("--as=%.0f", opts$memory * 2^30), command, arguments)
      command <- Sys.which("prlimit")
    }
    p <- processx::process$new(command, arguments,
                               env = child_env(opts), stdout = NULL, stderr = stderr_file, cleanup = TRUE)
    seen <- 0
    last_change <- Sys.time()
    startup_grace <- if (opts$sanitizer) 120 else 60
    timed_out <- FALSE
    repeat {
      p$wait(timeout = 200)
      state <- read_progress(progress)
      n_lines <- length(state$started) + length(state$results)
      if (n_lines != seen) {
        seen <- n_lines
        last_change <- Sys.time()
      }
      if (!p$is_alive()) break
      limit <- opts$timeout + if (length(state$started) == 0) startup_grace else 0
      if (as.numeric(difftime(Sys.time(), last_change, units = "secs")) > limit) {
        p$kill_tree()
        timed_out <- TRUE
        break
      }
    }
    state <- read_progress(progress)
    for (f in state$results)
      rows[[length(rows) + 1]] <- data.frame(index = as.integer(f[2]), routine = f[3], class = f[4],
                                             elapsed = as.numeric(f[5]), message = f[6], what = f[7],
                                             fun = f[8], stringsAsFactors = FALSE)
    done <- as.integer(vapply(state$results, `[`, "", 2))
    pending <- setdiff(state$started, done)
    status <- p$get_exit_status()
    if (length(pending)) {
      # The child died or hung in the middle of this call.
      i <- pending[1]
      routine <- state$routines[match(i, state$started)]
      err <- if (file.exists(stderr_file)) readLines(stderr_file, warn = FALSE) else character()
      class <- if (timed_out) "timeout" else if (any(grepl(sanitizer_pattern, err))) "sanitizer" else "crash"
      call_file <- sub("[.]log$", ".rds", progress)
      call <- tryCatch(readRDS(call_file), error = function(e) NULL)
      kept <- failure_file(opts$out, class, i)
      file.copy(call_file, kept, overwrite = TRUE)
      writeLines(err, sub("[.]rds$", ".stderr", kept))
      message_text <- if (timed_out) sprintf("no progress for %g s", opts$timeout)
                      else one_line(c(sprintf("exit status %s", format(status)),
                                      grep(sanitizer_pattern, err, value = TRUE)[1],
                                      grep("caught segfault|address|abort|terminate", err, value = TRUE)[1]))
      rows[[length(rows) + 1]] <- data.frame(index = i, routine = routine, class = class, elapsed = NA_real_,
                                             message = message_text,
                                             what = if (is.null(call)) "" else one_line(call$what, 200),
                                             fun = if (is.null(call)) "" else call$fun, stringsAsFactors = FALSE)
      next_call <- i + 1
    } else if (length(done) && max(done) >= to) {
      next_call <- to + 1
    } else {
      # Died between calls or before the first: nothing to blame on a call.
      err <- if (file.exists(stderr_file)) readLines(stderr_file, warn = FALSE) else character()
      stop(sprintf("a child for calls %d..%d ended (status %s) without starting a call:\n%s",
                   next_call, to, format(status), paste(utils::tail(err, 20), collapse = "\n")), call. = FALSE)
    }
    if (!opts$verbose && is.na(status) == FALSE && status == 0 && !timed_out)
      unlink(c(progress, stderr_file, sub("[.]log$", ".rds", progress)))
  }
  do.call(rbind, rows)
}

print_tallies <- function(results) {
  classes <- c("returned", "error", "alloc-error", bad_classes)
  classes <- c(classes, setdiff(unique(results$class), classes))
  tab <- table(factor(results$routine, levels = unique(results$routine)),
               factor(results$class, levels = classes))
  tab <- tab[, colSums(tab) > 0 | colnames(tab) %in% c("returned", "error"), drop = FALSE]
  cat("\nOutcomes per routine:\n")
  m <- cbind(unclass(tab), calls = rowSums(tab))
  m <- rbind(m, total = colSums(m))
  print(m)
  cat("\nOutcomes by class:\n")
  by_class <- table(factor(results$class, levels = classes))
  for (k in names(by_class)) cat(sprintf("  %-16s %7d%s\n", k, by_class[[k]],
                                         if (k %in% bad_classes) "   (bad)" else ""))
  errors <- results[results$class == "error", ]
  if (nrow(errors)) {
    cat("\nMost frequent error messages:\n")
    msgs <- sort(table(gsub("-?[0-9]+([.][0-9]+)?([eE][+-]?[0-9]+)?", "#", errors$message)),
                 decreasing = TRUE)
    for (k in seq_len(min(25, length(msgs)))) cat(sprintf("  %6d  %s\n", msgs[[k]], one_line(names(msgs)[k], 110)))
  }
  slow <- results[!is.na(results$elapsed) & results$elapsed > 5, ]
  if (nrow(slow)) {
    cat("\nCalls slower than 5 s:\n")
    for (k in seq_len(nrow(slow))) cat(sprintf("  #%d %s %.1f s: %s\n", slow$index[k], slow$routine[k],
                                               slow$elapsed[k], slow$what[k]))
  }
}

parent_main <- function(opts) {
  if (!requireNamespace("processx", quietly = TRUE)) stop("the fuzz harness needs the R package processx")
  if (is.null(opts$out)) opts$out <- file.path(tempdir(), "tevrane-fuzz")
  dir.create(opts$out, recursive = TRUE, showWarnings = FALSE)
  opts$out <- normalizePath(opts$out)
  if (!is.null(opts$lib)) opts$lib <- normalizePath(opts$lib)
  cat(sprintf("Fuzzing Tevrane%s: %d calls, seed %d, batches of %d, %d job(s), timeout %g s%s\n",
              if (opts$sanitizer) " (sanitizer build)" else "", opts$calls, opts$seed, opts$batch, opts$jobs,
              opts$timeout, if (is.null(opts$lib)) "" else paste0(", library ", opts$lib)))
  cat("Failing calls are kept in ", opts$out, "/failures\n", sep = "")
  started <- Sys.time()
  starts <- seq.int(1L, opts$calls, by = opts$batch)
  batches <- lapply(starts, function(s) c(s, min(opts$calls, s + opts$batch - 1L)))
  if (opts$jobs > 1) {
    results <- parallel::mclapply(seq_along(batches), function(k) run_batch(opts, batches[[k]][1], batches[[k]][2], k),
                                  mc.cores = opts$jobs, mc.preschedule = FALSE)
    failed <- vapply(results, inherits, logical(1), "try-error")
    if (any(failed)) stop(results[[which(failed)[1]]])
  } else {
    results <- vector("list", length(batches))
    for (k in seq_along(batches)) {
      results[[k]] <- run_batch(opts, batches[[k]][1], batches[[k]][2], k)
      if (opts$verbose) cat(sprintf("  calls %d..%d done\n", batches[[k]][1], batches[[k]][2]))
    }
  }
  results <- do.call(rbind, results)
  results <- results[order(results$index), ]
  utils::write.table(results, file.path(opts$out, "outcomes.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
  print_tallies(results)
  bad <- results[results$class %in% bad_classes, ]
  cat(sprintf("\n%d calls in %.0f s; outcomes in %s/outcomes.tsv\n", nrow(results),
              as.numeric(difftime(Sys.time(), started, units = "secs")), opts$out))
  if (nrow(bad)) {
    cat(sprintf("\n%d call(s) with a bad outcome:\n", nrow(bad)))
    for (k in seq_len(min(nrow(bad), 50)))
      cat(sprintf("  #%d %s via %s [%s] %s\n      call: %s\n      replay: %sRscript tools/fuzz.R --replay %s%s\n",
                  bad$index[k], bad$routine[k], bad$fun[k], bad$class[k], bad$message[k], bad$what[k],
                  if (opts$sanitizer && !is.null(opts$lib)) paste("bash tools/sanitizer-run.sh", opts$lib, "") else "",
                  failure_file(opts$out, bad$class[k], bad$index[k]),
                  if (is.null(opts$lib)) "" else paste(" --lib", opts$lib)))
    quit(status = 1)
  }
  cat("No bad outcome.\n")
}

replay_main <- function(opts) {
  load_tevrane(opts$lib)
  call <- readRDS(opts$replay)
  cat(sprintf("Call #%d: %s via %s (%s)\n", call$index, call$routine, call$fun, call$what))
  cat("Arguments:\n")
  utils::str(call$args, max.level = 2)
  outcome <- run_call(call)
  cat(sprintf("Outcome: %s %s\n", outcome$class, outcome$message))
  if (length(outcome$warnings)) cat("Warnings:", outcome$warnings, sep = "\n  ")
}

opts <- fuzz_arguments(commandArgs(trailingOnly = TRUE))
if (opts$child) {
  child_main(opts)
} else if (!is.null(opts$replay)) {
  replay_main(opts)
} else {
  parent_main(opts)
}
