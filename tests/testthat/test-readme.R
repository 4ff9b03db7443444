# The README's first example, read out of the README and run as a reader
# runs it after the main job, so that it cannot fall out of step with the
# package. R CMD check builds the package without the README: the test is
# skipped there and runs in the project's own test command.

readme_path <- function() test_path("..", "..", "README.md")

# The lines of the R block that follows the readme-example marker.
readme_example <- function(path) {
  lines <- readLines(path, warn = FALSE, encoding = "UTF-8")
  marker <- grep("<!-- readme-example", lines, fixed = TRUE)
  if (length(marker) != 1) stop("README.md must mark exactly one example block, it marks ", length(marker))
  if (!identical(lines[marker + 1], "```r")) stop("the readme-example marker must stand right above a ```r block")
  fences <- which(lines == "```")
  close <- fences[fences > marker + 1][1]
  if (is.na(close)) stop("the README's example block is not closed")
  lines[(marker + 2):(close - 1)]
}

test_that("the README's first example runs as printed, in ten lines, and recovers its parameters", {
  skip_if_not(file.exists(readme_path()), "README.md is not in this tree (R CMD check builds without it)")
  code <- readme_example(readme_path())
  expect_lte(length(code), 10)

  # A reader loads the package from the project's library .lib/; the test
  # runs against whichever build is installed, and loaded, already.
  expect_identical(code[1], 'library(Tevrane, lib.loc = ".lib")')
  code[1] <- "library(Tevrane)"

  env <- new.env(parent = globalenv())
  output <- character()
  expect_no_warning(output <- utils::capture.output(
    source(exprs = parse(text = code), local = env, echo = FALSE, print.eval = TRUE)))
  expect_gt(length(output), 0)

  # The example fits the model to trials simulated from `truth`: the
  # estimates lie within four standard errors of it.
  fit <- get("fit", env)
  truth <- get("truth", env)
  expect_s3_class(fit, "lba_fit")
  se <- sqrt(diag(vcov(fit)))
  expect_true(all(is.finite(se)))
  expect_true(all(abs(coef(fit)[names(truth)] - truth) < 4 * se[names(truth)]))
})
