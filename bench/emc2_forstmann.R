# EMC2's own hierarchical sampler on the Forstmann data (pmwg's copy) with
# its model of them (its forstmann example): v ~ lM, sv ~ lM with the false
# accumulator's sv fixed at 1, B ~ E, A and t0 shared; make_emc's and fit's
# defaults but for two chains, which fit runs on two cores. Prints the wall
# time, the worst bulk ESS of the group means (posterior::ess_bulk over both
# chains' sampling draws), the largest R-hat, and one machine-readable line
# "emc2 <wall> <worst ESS> <max R-hat>" for bench/nuts_forstmann.R.
# Usage: taskset -c 2-3 Rscript bench/emc2_forstmann.R [EMC2_LIB]
# EMC2 is installed by install_emc2() of bench/likelihood.R when missing.
args <- commandArgs(TRUE)
lib <- if (length(args) >= 1) args[[1]] else Sys.getenv("TEVRANE_BENCH_LIB", file.path(dirname(tempdir()), "tevrane-bench-lib"))
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
.libPaths(c(lib, .libPaths()))
if (!requireNamespace("EMC2", quietly = TRUE)) {
  source_lines <- readLines(file.path("bench", "likelihood.R"))
  first <- grep("^install_emc2 <- function", source_lines)
  last <- first + which(source_lines[first:length(source_lines)] == "}")[1] - 1
  eval(parse(text = source_lines[first:last]))
  failed <- install_emc2(lib)
  if (!is.null(failed)) stop(failed)
}
library(EMC2)
f <- pmwg::forstmann
emphasis <- c("accuracy", "neutral", "speed")
sides <- c("left", "right")
data <- data.frame(subjects = factor(f$subject), E = factor(emphasis[f$condition], emphasis),
                   S = factor(sides[f$stim], sides), R = factor(sides[f$resp], sides), rt = f$rt)
design_BE <- design(data = data, model = LBA, matchfun = function(d) d$S == d$lR,
                    formula = list(v ~ lM, sv ~ lM, B ~ E, A ~ 1, t0 ~ 1), constants = c(sv = log(1)))
set.seed(1)
wall <- system.time(emc <- fit(make_emc(data, design_BE, n_chains = 2), verbose = FALSE))[["elapsed"]]
chains <- get_pars(emc, selection = "mu", stage = "sample")
draws <- simplify2array(lapply(chains, as.matrix))  # iterations x parameters x chains
ess <- apply(draws, 2, function(x) posterior::ess_bulk(x))
rhat <- apply(draws, 2, function(x) posterior::rhat(x))
print(round(rbind(`ESS bulk` = ess, `R-hat` = rhat), 3))
cat(sprintf("\n== emc2: wall %.1f s, %d sampling draws per chain, worst bulk ESS %.0f (%s), %.3f per s; max R-hat %.3f\n",
            wall, dim(draws)[1], min(ess), names(which.min(ess)), min(ess) / wall, max(rhat)))
cat(sprintf("emc2 %.3f %.3f %.4f\n", wall, min(ess), max(rhat)))
