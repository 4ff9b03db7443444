# Speed of log_likelihood against EMC2's compiled LBA likelihood and the
# rtdists path, on one and two threads, and of one fit.
#
#   Rscript bench/likelihood.R     (Tevrane, rtdists and bench installed;
#                                   EMC2 is installed by this script when missing)
#
# 1. log_likelihood on 1e4 and 1e5 trials of a design with 4 cells (two
#    conditions times two responses; M on the drift, R on the threshold), with
#    st0 = 0 and st0 = 0.1, on trials prepared once (prepare_trials, the path of
#    an optimiser or sampler), through lba_objective (the lean call of
#    optimisers and samplers) and, for reference, from the data frame.
#    - EMC2 (st0 = 0 only: its LBA has no st0): its calc_ll, the compiled
#      likelihood its samplers call, on the same trials, its data prepared once
#      by make_emc without compression and with the exact response times
#      restored (make_emc rounds them to rt_resolution), the parameters on its
#      scales (v, log B, log A, log t0); first checked to give the same
#      log-likelihood. Single vector, and a batch of 10 vectors (EMC2: 10 rows
#      of one particle matrix; Tevrane: a 10-column matrix), per vector.
#    - rtdists: rtdists::n1PDF, one call per cell with that cell's responding
#      accumulator first, then sum(log(pmax(density, 1e-10))). With st0 > 0
#      rtdists integrates trial by trial with integrate(), so its side runs on
#      a subsample of 1000 trials and is scaled up.
# 2. One full fit_lba (nlminb and the Hessian for the standard errors) on the
#    data set of the parameter-recovery test: 5,000 trials per condition of a
#    2 x 2 design, st0 = 0 fixed, on one and two threads.
# 3. The same design with 6,000 trials per condition drawn from the standard
#    model with st0 = 0.3 (simulate(model)): the fit with st0 free against
#    the fit with st0 fixed at 0, both from fit_lba's default start, one run
#    each timed by system.time (processor time, all threads). Goal: the
#    st0-free fit within 10 times the processor time of the other.
# 4. fit_lba(by = "id") over the 17 participants of rtdists' speed_acc data
#    set (lexical decision, speed and accuracy instructions; all uncensored
#    trials), sequentially against plan(multisession, workers = 2) with the
#    workers started beforehand: elapsed time of one run each, since the
#    work runs in other processes. The ratio can only approach 2 on a machine whose two cores
#    are otherwise idle.
#
# Times are medians (and minima) of bench::mark timings taken in interleaved
# rounds, so that a change of the machine's load falls on every contender
# alike; ratios are of medians. The one-thread contenders and the two-thread
# comparison run in separate sets of rounds. On a machine shared with other work the
# two-thread figures suffer most: a thread that waits for a core holds up
# the call.

suppressPackageStartupMessages({
  library(Tevrane)
  library(bench)
})
stopifnot(requireNamespace("rtdists", quietly = TRUE))
options(width = 200)
source(file.path("bench", "helpers.R"))

# --- EMC2, installed from CRAN into a temporary library when missing ---------

# EMC2 3.5.0 does not compile with GCC 12 and Rcpp 1.0.10: six direct
# initialisations `T x(list[...])` in src/TrendEngine.cpp (a file its LBA
# likelihood does not use) are ambiguous there. Written as `T x = list[...]`
# they compile. Returns NULL on success, or why EMC2 could not be installed.
install_emc2 <- function(lib) {
  repos <- c(CRAN = "https://cloud.r-project.org")
  db <- tryCatch(utils::available.packages(repos = repos), error = function(e) NULL)
  if (is.null(db) || !"EMC2" %in% rownames(db)) return("EMC2 is not available from CRAN here")
  needed <- tools::package_dependencies("EMC2", db = db, which = c("Depends", "Imports", "LinkingTo"),
                                        recursive = TRUE)[[1]]
  missing <- setdiff(needed, rownames(utils::installed.packages()))
  if (length(missing)) utils::install.packages(missing, lib = lib, repos = repos, quiet = TRUE)
  work <- tempfile("emc2-source")
  dir.create(work)
  tarball <- utils::download.packages("EMC2", destdir = work, repos = repos, type = "source", quiet = TRUE)[1, 2]
  utils::untar(tarball, exdir = work)
  source_file <- file.path(work, "EMC2", "src", "TrendEngine.cpp")
  code <- readLines(source_file)
  ambiguous <- "^(\\s*)((Rcpp::)?[A-Z][A-Za-z]*)\\s+([A-Za-z_][A-Za-z0-9_]*)\\(([A-Za-z_][A-Za-z0-9_]*\\[[^]]+\\])\\);"
  code <- sub(ambiguous, "\\1\\2 \\4 = \\5;", code)
  writeLines(code, source_file)
  log <- file.path(work, "install.log")
  status <- system2(file.path(R.home("bin"), "R"), c("CMD", "INSTALL", "-l", shQuote(lib),
                                                     shQuote(file.path(work, "EMC2"))), stdout = log, stderr = log)
  if (status != 0) return(paste(c("R CMD INSTALL EMC2 failed:", utils::tail(readLines(log), 15)), collapse = "\n"))
  NULL
}

emc2_library <- Sys.getenv("TEVRANE_BENCH_LIB", file.path(dirname(tempdir()), "tevrane-bench-lib"))
dir.create(emc2_library, recursive = TRUE, showWarnings = FALSE)
.libPaths(c(emc2_library, .libPaths()))
emc2_missing <- if (requireNamespace("EMC2", quietly = TRUE)) NULL else {
  cat("Installing EMC2 and its dependencies into", emc2_library, "(this takes a while) ...\n")
  install_emc2(emc2_library)
}
if (is.null(emc2_missing) && !requireNamespace("EMC2", quietly = TRUE)) emc2_missing <- "EMC2 does not load"
if (!is.null(emc2_missing)) cat("EMC2 is left out:", emc2_missing, "\n\n")
has_emc2 <- is.null(emc2_missing)

# --- models and data --------------------------------------------------------

model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, st0 = 0, t0 = 0.2)
# Ten vectors around the truth, as a sampler's population of proposals.
population <- sapply(seq(0.91, 1.09, by = 0.02), function(k) truth * c(k, k, 1 / k, k, 1 / k, 1, 1))

# The parameter matrix of a cell as rtdists takes it: node 1 first.
cell_arguments <- function(p, condition, response) {
  drift <- if (condition == "s1") c(p[["mean_v.true"]], p[["mean_v.false"]]) else c(p[["mean_v.false"]], p[["mean_v.true"]])
  b <- p[["A"]] + c(p[["B.r1"]], p[["B.r2"]])
  order <- if (response == 0) 1:2 else 2:1
  # rtdists reads A, b, t0 and st0 per trial; per-accumulator values go in lists.
  list(A = p[["A"]], b = as.list(b[order]), t0 = p[["t0"]], st0 = p[["st0"]], mean_v = drift[order], sd_v = c(1, 1))
}

rtdists_log_likelihood <- function(p, data) {
  total <- 0
  for (condition in c("s1", "s2")) for (response in 0:1) {
    rt <- data$RT[data$Condition == condition & data$R == response]
    a <- cell_arguments(p, condition, response)
    d <- rtdists::n1PDF(rt, A = a$A, b = a$b, t0 = a$t0, st0 = a$st0, mean_v = a$mean_v, sd_v = a$sd_v,
                        silent = TRUE)
    total <- total + sum(log(pmax(d, 1e-10)))
  }
  total
}

# EMC2's likelihood of the same trials: a design with the same cells (v by
# match, B by response, A and t0 common, sv = 1), its data prepared once, and
# calc_ll called as its sampler calls it, with everything else hoisted.
emc2_likelihood <- function(data) {
  trials <- data.frame(subjects = factor(1), S = factor(data$Condition, levels = c("s1", "s2")),
                       R = factor(c("r1", "r2")[data$R + 1], levels = c("r1", "r2")), rt = data$RT)
  matchfun <- function(d) (d$S == "s1" & d$lR == "r1") | (d$S == "s2" & d$lR == "r2")
  design <- EMC2::design(data = trials, model = EMC2::LBA, matchfun = matchfun,
                         formula = list(v ~ 0 + lM, sv ~ 1, B ~ 0 + lR, A ~ 1, t0 ~ 1),
                         constants = c(sv = log(1)), report_p_vector = FALSE)
  emc <- suppressMessages(EMC2::make_emc(trials, design, compress = FALSE, n_chains = 1, type = "single"))
  dadm <- emc[[1]]$data[[1]]
  dadm$rt <- trials$rt[dadm$trials]  # make_emc rounds the times to its rt_resolution
  m <- emc[[1]]$model()
  designs <- EMC2:::get_designs_expanded(dadm, m)
  constants <- attr(dadm, "constants")
  calc_ll <- EMC2:::calc_ll
  # Tevrane's vectors (columns) as EMC2's particles (rows), on its scales.
  particles <- function(P) {
    P <- as.matrix(P)
    cbind(v_lMFALSE = P["mean_v.false", ], v_lMTRUE = P["mean_v.true", ], B_lRr1 = log(P["B.r1", ]),
          B_lRr2 = log(P["B.r2", ]), A = log(P["A", ]), t0 = log(P["t0", ]))
  }
  ll <- function(particle_matrix) {
    calc_ll(particle_matrix, dadm, constants = constants, designs = designs, type = m$c_name, m$bound,
            m$transform, m$pre_transform, p_types = names(m$p_types), min_ll = log(1e-10), m$trend)
  }
  list(ll = ll, particles = particles)
}

on_threads <- function(threads, expr) {
  lba_threads(threads)
  expr
}

# --- 1. log_likelihood against EMC2 and rtdists ------------------------------

emc2_ratio <- function(m, name, ours) if (name %in% names(m)) m[[name]] / m[[ours]] else NA_real_
rows <- list()
for (n in c(1e4, 1e5)) {
  set.seed(2024)
  data <- simulate_lba_trials(model, truth, n, FALSE, FALSE)
  prepared <- prepare_trials(model, data)
  emc2 <- if (has_emc2) emc2_likelihood(data)
  for (st0 in c(0, 0.1)) {
    p <- replace(truth, "st0", st0)
    P <- population
    P["st0", ] <- st0
    # The same log-likelihood first.
    lba_threads(1)
    ours <- log_likelihood(model, p, prepared)
    stopifnot(identical(on_threads(2, log_likelihood(model, p, prepared)), ours))
    # With st0 > 0 rtdists integrates trial by trial (to about 1e-5), so its
    # side is compared and timed on a subsample.
    if (st0 == 0) {
      sub <- data
      sub_prepared <- prepared
    } else {
      sub <- data[seq(1, nrow(data), length.out = 1000), ]
      sub_prepared <- prepare_trials(model, sub)
    }
    stopifnot(isTRUE(all.equal(log_likelihood(model, p, sub_prepared), rtdists_log_likelihood(p, sub),
                               tolerance = if (st0 == 0) 1e-11 else 1e-5)))
    if (st0 == 0) {
      if (has_emc2) {
        stopifnot(isTRUE(all.equal(ours, emc2$ll(emc2$particles(p)), tolerance = 1e-11)))
        stopifnot(isTRUE(all.equal(log_likelihood(model, P, prepared), emc2$ll(emc2$particles(P)),
                                   tolerance = 1e-11)))
      }
    }
    rounds <- if (n >= 1e5) 21 else 31
    if (st0 > 0) rounds <- 5
    objective <- lba_objective(model, prepared)
    stopifnot(identical(objective(p), ours))
    one_thread <- alist(
      one_thread = on_threads(1, log_likelihood(model, p, prepared)),
      objective = on_threads(1, objective(p)),
      data_frame = on_threads(1, log_likelihood(model, p, data)),
      batch_one_thread = on_threads(1, log_likelihood(model, P, prepared)))
    two_threads <- alist(
      one_thread = on_threads(1, log_likelihood(model, p, prepared)),
      two_threads = on_threads(2, log_likelihood(model, p, prepared)),
      batch_one_thread = on_threads(1, log_likelihood(model, P, prepared)),
      batch_two_threads = on_threads(2, log_likelihood(model, P, prepared)))
    if (st0 == 0 && has_emc2) {
      one_particle <- emc2$particles(p)
      particles <- emc2$particles(P)
      emc2_calls <- alist(emc2 = emc2$ll(one_particle), emc2_batch = emc2$ll(particles))
      one_thread <- c(one_thread, emc2_calls)
      two_threads <- c(two_threads, emc2_calls)
    }
    # One thread and two in rounds of their own: after a parallel call
    # OpenMP's idle workers spin for a while (libgomp's default wait policy),
    # which on a two-core machine slows whatever runs next, and would charge
    # the one-thread figures for the two-thread ones.
    t <- mark_rounds(one_thread, rounds)
    t2 <- mark_rounds(two_threads, rounds)
    # rtdists, much slower, in rounds of its own beside Tevrane's one thread.
    r <- mark_rounds(alist(one_thread = on_threads(1, log_likelihood(model, p, sub_prepared)),
                           rtdists = rtdists_log_likelihood(p, sub)), rounds = if (st0 == 0) 5 else 3)
    rtdists_ratio <- r$median[["rtdists"]] / r$median[["one_thread"]]
    m <- t$median
    m2 <- t2$median
    rows[[length(rows) + 1]] <- data.frame(
      trials = format(n, scientific = TRUE), st0 = st0,
      "1 thread (ms)" = 1e3 * m[["one_thread"]], "ns/trial" = 1e9 * m[["one_thread"]] / n,
      "2 threads (ms)" = 1e3 * m2[["two_threads"]],
      "2 threads speed-up" = m2[["one_thread"]] / m2[["two_threads"]],
      "min 1/2 threads" = t2$min[["one_thread"]] / t2$min[["two_threads"]],
      "data frame (ms)" = 1e3 * m[["data_frame"]],
      "EMC2 / 1 thread" = emc2_ratio(m, "emc2", "one_thread"),
      "EMC2 / lba_objective 1 thread" = emc2_ratio(m, "emc2", "objective"),
      "EMC2 / 2 threads" = emc2_ratio(m2, "emc2", "two_threads"),
      "EMC2 batch / batch 1 thread" = emc2_ratio(m, "emc2_batch", "batch_one_thread"),
      "EMC2 batch / batch 2 threads" = emc2_ratio(m2, "emc2_batch", "batch_two_threads"),
      "rtdists / 1 thread" = rtdists_ratio,
      check.names = FALSE)
  }
}
lba_threads(0)
cat("log_likelihood on prepared trials against EMC2's calc_ll and rtdists::n1PDF per cell (4 cells, 2 accumulators);",
    "ratios of medians, above 1 = Tevrane faster; the batch is 10 parameter vectors in one call\n")
print(do.call(rbind, rows), digits = 3, row.names = FALSE)
if (!has_emc2) cat("(EMC2 left out:", emc2_missing, ")\n")

# --- 2. one fit on the recovery data set ------------------------------------

recovery_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
recovery_truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
set.seed(7)
recovery_data <- simulate_lba_trials(recovery_model, recovery_truth, 2 * 5000, FALSE, FALSE)
start <- c(A = 0.3, B.r1 = 1, B.r2 = 1, mean_v.true = 1.5, mean_v.false = 0.5, t0 = 0.1)
fits <- mark_rounds(alist(one_thread = on_threads(1, fit_lba(recovery_model, recovery_data, start)),
                          two_threads = on_threads(2, fit_lba(recovery_model, recovery_data, start))), rounds = 5)
lba_threads(0)
fit <- fit_lba(recovery_model, recovery_data, start)
cat(sprintf(paste0("\nfit_lba on %d trials (%d free parameters, %d nlminb iterations): median %.3f s on one thread ",
                   "(fastest %.3f s), %.3f s on two threads (fastest %.3f s)\n"),
            nrow(recovery_data), length(start), fit$convergence$iterations, fits$median[["one_thread"]],
            fits$min[["one_thread"]], fits$median[["two_threads"]], fits$min[["two_threads"]]))
print(fit)

# --- 3. st0 free against st0 fixed at 0 -------------------------------------

free_st0_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1", st0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1))
fixed_st0_model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")), constants = c(sd_v = 1, st0 = 0))
st0_data <- simulate(free_st0_model, 6000, seed = 11,
                     parameters = c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
                                    st0 = 0.3, t0 = 0.2))
processor <- function(t) t[["user.self"]] + t[["sys.self"]]
fixed_time <- system.time(fixed_fit <- fit_lba(fixed_st0_model, st0_data))
free_time <- system.time(free_fit <- fit_lba(free_st0_model, st0_data))
cat(sprintf(paste0("\nfit_lba on %d trials from the standard model with st0 = 0.3: st0 free %.2f s (%d evaluations), ",
                   "st0 fixed at 0 %.2f s (%d evaluations); ratio %.1f (goal <= 10)\n"),
            nrow(st0_data), processor(free_time), free_fit$convergence$evaluations[["function"]],
            processor(fixed_time), fixed_fit$convergence$evaluations[["function"]],
            processor(free_time) / processor(fixed_time)))
print(rbind(st0_free = round(coef(free_fit), 3)))
cat(free_fit$convergence$message, "\n")

# --- 4. by = over 17 participants -------------------------------------------

if (requireNamespace("future.apply", quietly = TRUE) && requireNamespace("progressr", quietly = TRUE)) {
  data("speed_acc", package = "rtdists", envir = environment())
  speed_acc <- droplevels(speed_acc[!speed_acc$censor & speed_acc$response != "error", ])
  trials <- data.frame(id = speed_acc$id, E = as.character(speed_acc$condition),
                       W = ifelse(speed_acc$stim_cat == "word", "word", "nonword"),
                       R = as.character(speed_acc$response), RT = speed_acc$rt)
  by_model <- build_model(
    factors = list(W = c("word", "nonword"), E = c("speed", "accuracy")), responses = c("word", "nonword"),
    parameter_map = list(A = "1", B = "E", mean_v = "M", t0 = "1"),
    match_map = list(M = list(word = "word", nonword = "nonword")), constants = c(sd_v = 1, st0 = 0))
  sequential_time <- system.time(sequential_fits <- fit_lba(by_model, trials, by = "id"))
  future::plan(future::multisession, workers = 2)
  # The workers start and load Tevrane before the clock runs.
  invisible(future.apply::future_lapply(1:2, function(i) requireNamespace("Tevrane"), future.seed = TRUE))
  parallel_time <- system.time(parallel_fits <- fit_lba(by_model, trials, by = "id"))
  future::plan(future::sequential)
  stopifnot(identical(coef(sequential_fits), coef(parallel_fits)))
  cat(sprintf(paste0("\nfit_lba(by = \"id\") over %d participants (%d trials): sequential %.1f s elapsed, ",
                     "plan(multisession, workers = 2) %.1f s elapsed; ratio %.2f\n"),
              length(sequential_fits), nrow(trials), sequential_time[["elapsed"]], parallel_time[["elapsed"]],
              sequential_time[["elapsed"]] / parallel_time[["elapsed"]]))
}
