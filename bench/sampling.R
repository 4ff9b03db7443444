# Speed and memory of trial generation.
#
#   Rscript bench/sampling.R            (Tevrane, rtdists, bench and Rcpp installed)
#
# 1. rlba_r, racing and inverse method, against rtdists::rLBA on 1e5 and 1e6
#    trials with 2 and 4 accumulators.
# 2. Racing against a floor: a plain loop, compiled below, that makes only the
#    draws the race needs in the order it needs them (all start-point
#    uniforms, then per trial and accumulator normal draws until the drift is
#    positive) and the race arithmetic. It reproduces rlba_r's trials exactly.
#    The floor draws through Rf_runif / Rf_rnorm as the engine does; the "raw
#    floor" calls unif_rand / norm_rand directly (same numbers). The ratio of
#    the fastest runs is shown next to the ratio of medians.
# 3. Inverse method: the cost of building the grid and its tables (n = 0) and
#    the cost per trial after that, set against a loop that makes one uniform
#    draw, chooses the accumulator and does one binary search in its table.
# 4. Peak memory of rlba_r(n = 1e7): maximum resident size of a child R
#    process minus that of the same process making 10 trials, and R's own
#    "max used" (gc) next to object.size of the returned data frame.
#
# Medians of bench::mark timings in one run, taken in rounds that interleave
# the routines compared (rtdists, much slower, gets fewer rounds). Wall-clock
# times on a busy machine are noisy: the ratios matter more than the
# absolute times.

suppressPackageStartupMessages({
  library(Tevrane)
  library(bench)
})
stopifnot(requireNamespace("rtdists", quietly = TRUE), requireNamespace("Rcpp", quietly = TRUE))
options(width = 200)
source(file.path("bench", "helpers.R"))

floor_code <- '
#include <Rcpp.h>
#include <algorithm>
#include <cmath>
#include <vector>
using namespace Rcpp;

// Racing with the draws the algorithm must make: every start-point uniform
// first, then a normal draw per accumulator and trial, repeated while the
// drift would fall below its lower bound (0 when truncated). Drifts with a
// positive mean only (the normal-rejection region of the truncated sampler).
// With r_entry_points the draws go through Rf_runif(0, 1) and Rf_rnorm(0, 1),
// the calls the engine makes; without, straight to unif_rand and norm_rand
// (the same numbers, without the argument checks of the R functions).
template <bool r_entry_points>
List race(int n, NumericVector A, NumericVector b, NumericVector mean_v, NumericVector sd_v,
          NumericVector t0, LogicalVector pos) {
  const int m = A.size();
  std::vector<double> lower(m);
  for (int j = 0; j < m; ++j) {
    if (pos[j] && !(mean_v[j] > 0)) stop("floor_race: truncated drifts need a positive mean");
    lower[j] = pos[j] ? (0.0 - mean_v[j]) / sd_v[j] : -INFINITY;
  }
  std::vector<double> start(static_cast<std::size_t>(n) * m);
  for (double& u : start) u = r_entry_points ? Rf_runif(0.0, 1.0) : unif_rand();
  NumericVector rt(no_init(n)), response(no_init(n));
  const double* s = start.data();
  for (int i = 0; i < n; ++i, s += m) {
    double best = INFINITY;
    int winner = 0;
    for (int j = 0; j < m; ++j) {
      double z;
      do z = r_entry_points ? Rf_rnorm(0.0, 1.0) : norm_rand(); while (z < lower[j]);
      const double v = z * sd_v[j] + mean_v[j];
      const double time = (b[j] - s[j] * A[j]) / v + t0[j];
      if (!std::isfinite(time)) stop("non-finite time");
      if (time < best) { best = time; winner = j; }
    }
    rt[i] = best;
    response[i] = winner;
  }
  return List::create(Named("RT") = rt, Named("R") = response);
}

// [[Rcpp::export]]
List floor_race(int n, NumericVector A, NumericVector b, NumericVector mean_v, NumericVector sd_v,
                NumericVector t0, LogicalVector pos) {
  return race<true>(n, A, b, mean_v, sd_v, t0, pos);
}

// [[Rcpp::export]]
List floor_race_raw(int n, NumericVector A, NumericVector b, NumericVector mean_v, NumericVector sd_v,
                    NumericVector t0, LogicalVector pos) {
  return race<false>(n, A, b, mean_v, sd_v, t0, pos);
}

// Inverse transform with tables already built: one uniform, the accumulator
// chosen by a scan over the masses, one binary search, one interpolation.
// [[Rcpp::export]]
List floor_inverse(int n, List cumulative, List grid) {
  const int m = cumulative.size();
  std::vector<NumericVector> C(m), G(m);
  std::vector<double> mass(m);
  double total = 0.0;
  for (int j = 0; j < m; ++j) {
    C[j] = cumulative[j];
    G[j] = grid[j];
    mass[j] = C[j][C[j].size() - 1];
    total += mass[j];
  }
  NumericVector rt(no_init(n)), response(no_init(n));
  for (int i = 0; i < n; ++i) {
    const double target = Rf_runif(0.0, 1.0) * total;
    int j = 0;
    double running = 0.0;
    for (; j < m - 1; ++j) {
      running += mass[j];
      if (running >= target) break;
    }
    if (j == m - 1) running += mass[j];
    const double r = target - (running - mass[j]);
    const double* c = C[j].begin();
    const double* g = G[j].begin();
    const R_xlen_t len = C[j].size();
    const R_xlen_t k = std::lower_bound(c, c + len, r) - c;
    double time;
    if (k == 0) time = g[0];
    else if (k == len) time = g[len - 1];
    else time = (r - c[k - 1]) / (c[k] - c[k - 1]) * (g[k] - g[k - 1]) + g[k - 1];
    rt[i] = time;
    response[i] = j;
  }
  return List::create(Named("RT") = rt, Named("R") = response);
}

// One uniform per trial written to a vector: the least an inverse-transform
// sampler can cost per trial.
// [[Rcpp::export]]
NumericVector floor_uniforms(int n) {
  NumericVector out(no_init(n));
  for (int i = 0; i < n; ++i) out[i] = Rf_runif(0.0, 1.0);
  return out;
}
'
Rcpp::sourceCpp(code = floor_code, env = environment())

time_parameter <- c(0, 10, 0.01)

rt_rLBA <- function(n, pm) do.call(rtdists::rLBA, c(list(n = n), rtdists_args(pm)))
race_floor <- function(n, pm, raw = FALSE) {
  (if (raw) floor_race_raw else floor_race)(n, pm["A", ], pm["b", ], pm["mean_v", ], pm["sd_v", ], pm["t0", ],
                                            rep(TRUE, ncol(pm)))
}
# The inverse method's tables, built in R from the grid densities exactly as
# the sampler builds them (trapezoid rule over each accumulator's grid).
inverse_tables <- function(pm) {
  D <- theoretical_dlba(pm, time_parameter_r = time_parameter)
  steps <- trunc((time_parameter[2] - time_parameter[1]) / time_parameter[3])
  grid <- lapply(pm["t0", ], function(t0) c(t0 + time_parameter[1] + (0:(steps - 1)) * time_parameter[3],
                                            t0 + time_parameter[2]))
  C <- Map(function(d, g) c(0, cumsum((head(d, -1) + d[-1]) * 0.5 * diff(g))), D, grid)
  list(cumulative = unname(C), grid = unname(grid))
}
set.seed(20240611)
rows <- list()
inverse_rows <- list()
for (model_name in names(models)) {
  pm <- models[[model_name]]
  n_acc <- ncol(pm)

  # The floor makes the same draws as rlba_r after the parameter loads
  # (2 uniforms for the default set, 1 per accumulator for the caller's).
  set.seed(1); ours <- rlba_r(pm, n = 1e4)
  set.seed(1); invisible(runif(2 + n_acc)); theirs <- race_floor(1e4, pm)
  stopifnot(identical(as.list(ours), theirs))
  set.seed(1); invisible(runif(2 + n_acc)); theirs <- race_floor(1e4, pm, raw = TRUE)
  stopifnot(identical(as.list(ours), theirs))

  tables <- inverse_tables(pm)
  set.seed(2); ours <- rlba_r(pm, n = 1e4, use_inverse_method = TRUE)
  set.seed(2); invisible(runif(2 + n_acc)); theirs <- floor_inverse(1e4, tables$cumulative, tables$grid)
  stopifnot(isTRUE(all.equal(as.list(ours), theirs, tolerance = 1e-12)))

  grid_cost <- mark_rounds(alist(grid = rlba_r(pm, n = 0, use_inverse_method = TRUE)), rounds = 21)$median[["grid"]]

  for (n in c(1e5, 1e6)) {
    ours <- mark_rounds(alist(
      racing = rlba_r(pm, n = n),
      inverse = rlba_r(pm, n = n, use_inverse_method = TRUE),
      floor_race = race_floor(n, pm),
      floor_race_raw = race_floor(n, pm, raw = TRUE),
      floor_inverse = floor_inverse(n, tables$cumulative, tables$grid),
      floor_uniforms = floor_uniforms(n)
    ), rounds = if (n >= 1e6) 15 else 41)
    # rtdists takes about a minute per million trials on a busy machine:
    # fewer rounds, with both of our methods in each.
    with_rtdists <- mark_rounds(alist(
      racing = rlba_r(pm, n = n),
      inverse = rlba_r(pm, n = n, use_inverse_method = TRUE),
      rtdists_rLBA = rt_rLBA(n, pm)
    ), rounds = if (n >= 1e6) 3 else 7)
    t <- ours$median
    fastest <- ours$min
    r <- with_rtdists$median
    rows[[length(rows) + 1]] <- data.frame(
      model = model_name, trials = format(n, scientific = TRUE),
      racing_ms = 1e3 * t[["racing"]], inverse_ms = 1e3 * t[["inverse"]],
      floor_ms = 1e3 * t[["floor_race"]], rtdists_ms = 1e3 * r[["rtdists_rLBA"]],
      "rtdists/racing" = r[["rtdists_rLBA"]] / r[["racing"]],
      "rtdists/inverse" = r[["rtdists_rLBA"]] / r[["inverse"]],
      "racing/floor" = t[["racing"]] / t[["floor_race"]],
      "racing/floor (min)" = fastest[["racing"]] / fastest[["floor_race"]],
      "racing/raw floor" = t[["racing"]] / t[["floor_race_raw"]],
      check.names = FALSE
    )
    inverse_rows[[length(inverse_rows) + 1]] <- data.frame(
      model = model_name, trials = format(n, scientific = TRUE),
      grid_and_tables_ms = 1e3 * grid_cost,
      ns_per_trial = 1e9 * (t[["inverse"]] - grid_cost) / n,
      floor_ns_per_trial = 1e9 * t[["floor_inverse"]] / n,
      uniform_ns_per_trial = 1e9 * t[["floor_uniforms"]] / n,
      "per trial/floor" = (t[["inverse"]] - grid_cost) / t[["floor_inverse"]],
      check.names = FALSE
    )
  }
}
res <- do.call(rbind, rows)
cat("\n== Trial generation: medians (ms) and ratios of medians ==\n")
print(format(res, digits = 3), row.names = FALSE)
cat("\nGoals: rtdists/racing >= 150 with 2 accumulators; racing/floor <= 1.3\n")
for (i in seq_len(nrow(res))) {
  speed_goal <- if (res$model[i] == "2 acc") {
    sprintf("speed-up %.0f (goal 150) %s", res[["rtdists/racing"]][i],
            if (res[["rtdists/racing"]][i] >= 150) "met" else "MISSED")
  } else sprintf("speed-up %.0f (no goal)", res[["rtdists/racing"]][i])
  cat(sprintf("  %s, %s trials: %s; racing/floor %.3f %s\n", res$model[i], res$trials[i], speed_goal,
              res[["racing/floor"]][i], if (res[["racing/floor"]][i] <= 1.3) "met" else "MISSED"))
}
cat("\n== Inverse method: grid and tables once per call (n = 0), then the cost per trial ==\n")
cat("floor = one Rf_runif(0, 1), the scan over the accumulators' masses and one binary search per trial;\n")
cat("uniform = one Rf_runif(0, 1) per trial into a vector.\n")
print(format(do.call(rbind, inverse_rows), digits = 3), row.names = FALSE)

# Peak memory of rlba_r(n = 1e7) in a child R process: the maximum resident
# size (GNU time) beside R's own peak of vector memory, and beside the size of
# the result. The baseline is the same process making 10 trials.
cat("\n== Peak memory of rlba_r(n = 1e7) ==\n")
child <- function(n, n_acc, inverse) {
  script <- tempfile(fileext = ".R")
  pm <- models[[paste(n_acc, "acc")]]
  writeLines(c(
    "suppressPackageStartupMessages(library(Tevrane))",
    sprintf("pm <- %s", paste(deparse(pm), collapse = "")),
    "invisible(gc(reset = TRUE))",
    "before <- sum(gc()[, 2])",
    sprintf("x <- rlba_r(pm, n = %.0f, use_inverse_method = %s)", n, inverse),
    "after <- gc()",
    "cat(sum(after[, 6]) - before, as.numeric(object.size(x)) / 2^20, '\\n')"
  ), script)
  report <- tempfile()
  out <- system2("/usr/bin/time", c("-v", "-o", report, file.path(R.home("bin"), "Rscript"), script),
                 stdout = TRUE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  rss <- grep("Maximum resident set size", readLines(report), value = TRUE)
  figures <- as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  c(max_rss_mb = as.numeric(sub(".*: *", "", rss)) / 1024, gc_max_used_mb = figures[1], object_mb = figures[2])
}
if (file.exists("/usr/bin/time")) {
  mem <- list()
  for (n_acc in c(2, 4)) {
    for (inverse in c(FALSE, TRUE)) {
      base <- child(10, n_acc, inverse)
      big <- child(1e7, n_acc, inverse)
      mem[[length(mem) + 1]] <- data.frame(
        accumulators = n_acc, method = if (inverse) "inverse" else "racing",
        "maxRSS increase (MB)" = big[["max_rss_mb"]] - base[["max_rss_mb"]],
        "R max used increase (MB)" = big[["gc_max_used_mb"]],
        "object.size (MB)" = big[["object_mb"]],
        "peak / result" = (big[["max_rss_mb"]] - base[["max_rss_mb"]]) / big[["object_mb"]],
        check.names = FALSE
      )
    }
  }
  print(format(do.call(rbind, mem), digits = 3), row.names = FALSE)
} else {
  cat("/usr/bin/time not found: peak memory not measured\n")
}
