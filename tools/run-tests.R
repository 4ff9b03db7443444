# Usage: Rscript tools/run-tests.R [TESTDIR [SUMMARY_FILE]]
# Runs the testthat suite against the installed Tevrane (first on the library
# path) and ends with the line "N passed, N failed, N skipped", counting
# test_that() blocks. Exits with status 1 when a test failed or raised an
# error, or when no test ran. SUMMARY_FILE, when given, receives that line.
args <- commandArgs(trailingOnly = TRUE)
test_dir <- if (length(args) >= 1) args[[1]] else "tests/testthat"
summary_file <- if (length(args) >= 2) args[[2]] else NULL

# The whole suite runs here, including the tests that skip_on_cran() keeps
# off CRAN's machines.
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")

results <- testthat::test_dir(
  test_dir,
  package = "Tevrane",
  load_package = "installed",
  reporter = testthat::ProgressReporter$new(show_praise = FALSE),
  stop_on_failure = FALSE,
  stop_on_warning = FALSE
)

tests <- as.data.frame(results)
failed <- tests$failed > 0 | tests$error
skipped <- !failed & tests$skipped
passed <- !failed & !skipped
line <- sprintf("%d passed, %d failed, %d skipped", sum(passed), sum(failed), sum(skipped))
if (!is.null(summary_file)) writeLines(line, summary_file)
cat("\n", line, "\n", sep = "")

if (nrow(tests) == 0) {
  cat("No test ran.\n")
  quit(status = 1)
}
quit(status = if (any(failed)) 1 else 0)
