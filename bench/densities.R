# Speed of the density routines.
#
#   Rscript bench/densities.R            (Tevrane, rtdists, bench and Rcpp installed)
#
# 1. dlba and n1PDF against rtdists::dLBA / rtdists::n1PDF on 1e5 and 1e6
#    times, with 2 and 4 accumulators. dlba returns the defective density of
#    every accumulator at every time; rtdists::dLBA returns it for one response
#    per time, so the same output takes one dLBA call per accumulator ("all
#    responses"). The cost of a single dLBA call is shown as well.
# 2. dlba against a floor: a plain loop, compiled below, that calls R's
#    Rf_dnorm4 / Rf_pnorm5 the fewest times possible (per accumulator and time
#    phi(z1), phi(z2), Phi(z1), Phi(z2) once, shared by the density and the
#    distribution) and forms the race densities with the same expressions,
#    so that its results are identical to dlba's.
# 3. The grid routines theoretical_dlba, theoretical_plba, plba and
#    dlba_inverse_external on the default grid c(0, 10, 0.01), as time per
#    grid point (or per requested time) next to dlba's time per time point.
#
# All figures are medians of bench::mark timings in one run, taken in rounds
# that interleave the routines compared (rtdists, much slower, gets fewer
# rounds); the ratio of the fastest runs is shown next to the ratio of
# medians for dlba and its floor. Wall-clock times on a busy machine
# are noisy: the ratios matter, the absolute times less so.

suppressPackageStartupMessages({
  library(Tevrane)
  library(bench)
})
stopifnot(requireNamespace("rtdists", quietly = TRUE), requireNamespace("Rcpp", quietly = TRUE))
options(width = 200)
source(file.path("bench", "helpers.R"))

floor_code <- '
#include <Rcpp.h>
#include <cmath>
#include <vector>
using namespace Rcpp;

// Density and distribution of each accumulator at each time, with one call
// per normal function value, then the race products in accumulator order.
// Floors and clamps as the model defines them (density >= 1e-10, NaN -> 1e-10;
// distribution in [0, 1]; both 1e-10 before t0). General case A >= 1e-10 only.
struct fp { double f, F; };

static inline void evaluate_all(double x, int n, const double* A, const double* b, const double* v,
                                const double* s, const double* t0, const double* D, fp* out) {
  for (int j = 0; j < n; ++j) {
    const double t = x - t0[j];
    if (t < 0) { out[j].f = 1e-10; out[j].F = 1e-10; continue; }
    const double z1 = (b[j] - A[j] - t * v[j]) / (t * s[j]);
    const double z2 = (b[j] - t * v[j]) / (t * s[j]);
    const double phi1 = Rf_dnorm4(z1, 0.0, 1.0, 0), phi2 = Rf_dnorm4(z2, 0.0, 1.0, 0);
    const double Phi1 = Rf_pnorm5(z1, 0.0, 1.0, 1, 0), Phi2 = Rf_pnorm5(z2, 0.0, 1.0, 1, 0);
    const double f = ((phi1 - phi2) * s[j] + (Phi2 - Phi1) * v[j]) / (A[j] * D[j]);
    const double F = ((phi1 - phi2) * t * s[j] + ((b[j] - t * v[j] - A[j]) * Phi1 - (b[j] - t * v[j]) * Phi2)) / A[j] + 1;
    const double q = F / D[j];
    out[j].f = std::fmax(f, 1e-10);
    out[j].F = q < 0 ? 0.0 : (q > 1 ? 1.0 : q);
  }
}

static std::vector<double> denominators(NumericVector v, NumericVector s, LogicalVector pos) {
  std::vector<double> D(v.size());
  for (R_xlen_t j = 0; j < v.size(); ++j)
    D[j] = pos[j] ? std::fmax(Rf_pnorm5(v[j] / s[j], 0.0, 1.0, 1, 0), 1e-10) : 1.0;
  return D;
}

// [[Rcpp::export]]
List floor_dlba(NumericVector x, NumericVector A, NumericVector b, NumericVector v, NumericVector s,
                NumericVector t0, LogicalVector pos) {
  const int n = A.size();
  const R_xlen_t m = x.size();
  const std::vector<double> D = denominators(v, s, pos);
  List out(n);
  std::vector<double*> row(n);
  for (int k = 0; k < n; ++k) {
    NumericVector r(no_init(m));
    out[k] = r;
    row[k] = r.begin();
  }
  std::vector<fp> at(n);
  for (R_xlen_t i = 0; i < m; ++i) {
    evaluate_all(x[i], n, A.begin(), b.begin(), v.begin(), s.begin(), t0.begin(), D.data(), at.data());
    for (int k = 0; k < n; ++k) {
      double product = 1.0;
      for (int l = 0; l < n; ++l)
        if (l != k) product = product * (1 - at[l].F);
      row[k][i] = product * at[k].f;
    }
  }
  return out;
}

// Node-1 density: accumulator 1 times the survivors of the others, each
// distribution floored at 1e-10 and a NaN product replaced by 1e-10.
// [[Rcpp::export]]
NumericVector floor_n1(NumericVector x, NumericVector A, NumericVector b, NumericVector v, NumericVector s,
                       NumericVector t0, LogicalVector pos) {
  const int n = A.size();
  const R_xlen_t m = x.size();
  const std::vector<double> D = denominators(v, s, pos);
  NumericVector out(no_init(m));
  std::vector<fp> at(n);
  for (R_xlen_t i = 0; i < m; ++i) {
    evaluate_all(x[i], n, A.begin(), b.begin(), v.begin(), s.begin(), t0.begin(), D.data(), at.data());
    double pdf = at[0].f;
    for (int l = 1; l < n; ++l) {
      pdf = (1 - (at[l].F < 1e-10 ? 1e-10 : at[l].F)) * pdf;
      if (std::isnan(pdf)) pdf = 1e-10;
    }
    out[i] = pdf;
  }
  return out;
}
'
Rcpp::sourceCpp(code = floor_code, env = environment())

rt_dLBA_all <- function(x, pm) {
  a <- rtdists_args(pm)
  lapply(seq_len(ncol(pm)), function(k) do.call(rtdists::dLBA, c(list(rt = x, response = k), a)))
}
rt_dLBA_one <- function(x, response, pm) do.call(rtdists::dLBA, c(list(rt = x, response = response), rtdists_args(pm)))
rt_n1PDF <- function(x, pm) do.call(rtdists::n1PDF, c(list(rt = x), rtdists_args(pm)))
floor_args <- function(pm) list(A = pm["A", ], b = pm["b", ], v = pm["mean_v", ], s = pm["sd_v", ],
                                t0 = pm["t0", ], pos = rep(TRUE, ncol(pm)))

set.seed(20240611)
rows <- list()
dlba_per_point <- c()
for (model_name in names(models)) {
  pm <- models[[model_name]]
  fa <- floor_args(pm)
  for (n_times in c(1e5, 1e6)) {
    x <- runif(n_times, 0.1, 3)
    response <- sample.int(ncol(pm), n_times, replace = TRUE)

    # Sanity: the floor reproduces dlba bit for bit, rtdists agrees closely.
    ours <- dlba(x, pm)
    stopifnot(identical(ours, do.call(floor_dlba, c(list(x), fa))))
    stopifnot(identical(n1PDF(x, pm), do.call(floor_n1, c(list(x), fa))))
    theirs <- rt_dLBA_all(x[1:1000], pm)
    stopifnot(isTRUE(all.equal(lapply(ours, `[`, 1:1000), theirs, tolerance = 1e-6)))
    rm(ours, theirs)

    ours <- mark_rounds(alist(
      dlba = dlba(x, pm),
      floor_dlba = do.call(floor_dlba, c(list(x), fa)),
      n1PDF = n1PDF(x, pm),
      floor_n1 = do.call(floor_n1, c(list(x), fa))
    ), rounds = if (n_times >= 1e6) 15 else 41)
    # rtdists is much slower: fewer rounds, with dlba and n1PDF in each.
    with_rtdists <- mark_rounds(alist(
      dlba = dlba(x, pm),
      n1PDF = n1PDF(x, pm),
      rtdists_dLBA_all = rt_dLBA_all(x, pm),
      rtdists_dLBA_one = rt_dLBA_one(x, response, pm),
      rtdists_n1PDF = rt_n1PDF(x, pm)
    ), rounds = if (n_times >= 1e6) 5 else 11)
    t <- ours$median
    fastest <- ours$min
    r <- with_rtdists$median
    if (n_times == 1e6) dlba_per_point[model_name] <- t[["dlba"]] / n_times
    rows[[length(rows) + 1]] <- data.frame(
      model = model_name, times = format(n_times, scientific = TRUE),
      dlba_ms = 1e3 * t[["dlba"]],
      floor_ms = 1e3 * t[["floor_dlba"]],
      rtdists_all_ms = 1e3 * r[["rtdists_dLBA_all"]],
      "rtdists_all/dlba" = r[["rtdists_dLBA_all"]] / r[["dlba"]],
      "rtdists_one/dlba" = r[["rtdists_dLBA_one"]] / r[["dlba"]],
      "dlba/floor" = t[["dlba"]] / t[["floor_dlba"]],
      "dlba/floor (min)" = fastest[["dlba"]] / fastest[["floor_dlba"]],
      n1PDF_ms = 1e3 * t[["n1PDF"]],
      "rtdists_n1PDF/n1PDF" = r[["rtdists_n1PDF"]] / r[["n1PDF"]],
      "n1PDF/floor_n1" = t[["n1PDF"]] / t[["floor_n1"]],
      check.names = FALSE
    )
  }
}
res <- do.call(rbind, rows)
cat("\n== Race densities: medians (ms) and ratios of medians ==\n")
cat("rtdists_all = one rtdists::dLBA call per accumulator (the same output as one dlba call);\n")
cat("rtdists_one = a single rtdists::dLBA call with one response per time.\n")
print(format(res, digits = 3), row.names = FALSE)
cat("\nGoals: rtdists_all/dlba >= 3.5 (2 acc) and >= 6 (4 acc); dlba/floor <= 1.2\n")
for (i in seq_len(nrow(res))) {
  goal <- if (res$model[i] == "2 acc") 3.5 else 6
  cat(sprintf("  %s, %s times: speed-up %.2f (goal %.1f) %s; dlba/floor %.3f %s\n", res$model[i], res$times[i],
              res[["rtdists_all/dlba"]][i], goal, if (res[["rtdists_all/dlba"]][i] >= goal) "met" else "MISSED",
              res[["dlba/floor"]][i], if (res[["dlba/floor"]][i] <= 1.2) "met" else "MISSED"))
}

# Grid routines on the default grid c(0, 10, 0.01): 1001 points. Their cost
# per grid point is set against dlba's cost per time point (1e6 times above).
# With unequal non-decision times every accumulator's grid is a different set
# of observed times, so the race is evaluated at n times per grid index; with
# equal ones the accumulators share one evaluation per grid index.
cat("\n== Grid routines, default grid c(0, 10, 0.01) ==\n")
time_parameter <- c(0, 10, 0.01)
n_grid <- 1001
n_trials <- 1e6
grid_rows <- list()
for (model_name in names(models)) {
  for (t0_kind in c("unequal t0", "equal t0")) {
    pm <- models[[model_name]]
    if (t0_kind == "equal t0") pm["t0", ] <- 0.2
    n_acc <- ncol(pm)
    sim <- rlba_r(pm, n = n_trials)
    sim_response <- as.integer(sim$R)
    plba_x <- runif(n_trials, 0, 3)
    t <- mark_rounds(alist(
      theoretical_dlba = theoretical_dlba(pm, time_parameter_r = time_parameter),
      theoretical_plba = theoretical_plba(pm, time_parameter_r = time_parameter),
      plba_grid = plba(seq(0, 10, length.out = n_grid), pm, time_parameter_r = time_parameter),
      plba_1e6 = plba(plba_x, pm, time_parameter_r = time_parameter),
      dlba_inverse_external_1e6 = dlba_inverse_external(sim$RT, sim_response, pm,
                                                        time_parameter_r = time_parameter),
      dlba_grid = dlba(seq(0, 10, length.out = n_grid), pm)
    ), rounds = 15)$median
    per_point <- dlba_per_point[[model_name]]
    grid_rows[[length(grid_rows) + 1]] <- data.frame(
      model = model_name, t0 = t0_kind,
      routine = c("theoretical_dlba", "theoretical_plba", "plba (1001 times)", "plba (1e6 times)",
                  "dlba_inverse_external (1e6 trials)", "dlba (1001 times)"),
      median_ms = 1e3 * c(t[["theoretical_dlba"]], t[["theoretical_plba"]], t[["plba_grid"]],
                          t[["plba_1e6"]], t[["dlba_inverse_external_1e6"]], t[["dlba_grid"]]),
      per = c("grid point", "grid point", "grid point", "requested time", "trial", "time"),
      ns_per = 1e9 * c(t[["theoretical_dlba"]] / n_grid, t[["theoretical_plba"]] / n_grid,
                       t[["plba_grid"]] / n_grid, t[["plba_1e6"]] / n_trials,
                       t[["dlba_inverse_external_1e6"]] / n_trials, t[["dlba_grid"]] / n_grid),
      "x dlba per point" = c(t[["theoretical_dlba"]] / n_grid, t[["theoretical_plba"]] / n_grid,
                             t[["plba_grid"]] / n_grid, t[["plba_1e6"]] / n_trials,
                             t[["dlba_inverse_external_1e6"]] / n_trials, t[["dlba_grid"]] / n_grid) / per_point,
      check.names = FALSE
    )
  }
}
cat("dlba time per time point (1e6 times):",
    paste(sprintf("%s %.1f ns", names(dlba_per_point), 1e9 * dlba_per_point), collapse = ", "), "\n")
print(format(do.call(rbind, grid_rows), digits = 3), row.names = FALSE)
