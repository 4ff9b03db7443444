# Race densities at observed times: dlba (every accumulator) and n1PDF
# (the first accumulator, with its kept engine and validation).

race_models <- list(
  unequal   = list(P = par_matrix(A = c(0.5, 0.3), b = c(1, 1.2), mean_v = c(2, 1), sd_v = c(1, 0.8), t0 = c(0.2, 0.3)),
                   pos = c(TRUE, TRUE)),
  mixed     = list(P = par_matrix(A = c(0.6, 0, 0.4), b = c(1.1, 0.9, 1), mean_v = c(1.5, 0.7, -0.4),
                                  sd_v = c(0.8, 1, 1.3), st0 = c(0.2, 0, 0.1), t0 = c(0.1, 0.25, 0.15)),
                   pos = c(TRUE, FALSE, TRUE)),
  untrunc   = list(P = par_matrix(A = 0.5, b = 1, mean_v = c(1.2, -0.3), t0 = 0.2), pos = c(FALSE, FALSE)),
  forty     = list(P = par_matrix(A = 0.5, b = 1, mean_v = seq(0.2, 3, length.out = 40), sd_v = 1.1,
                                  t0 = seq(0.05, 0.4, length.out = 40)),
                   pos = rep(c(TRUE, FALSE), 20))
)
race_times <- c(-0.5, 0, 0.1, 0.2, 0.2000001, 0.29, 0.3, seq(0.35, 4, length.out = 33), NA, Inf)

test_that("dlba reproduces the race densities with the seeded non-decision times", {
  for (name in names(race_models)) {
    m <- race_models[[name]]
    set.seed(202)
    got <- dlba(race_times, m$P, m$pos)
    after <- runif(1)
    set.seed(202)
    t0s <- ref_t0_sampled(m$P)
    expect_identical(got, ref_dlba(race_times, m$P, m$pos, t0s), label = name)
    expect_identical(after, runif(1), label = name)
    expect_null(names(got))
    expect_length(got, ncol(m$P))
  }
})

test_that("dlba's shape: unnamed list, one vector per accumulator, empty times give empty vectors", {
  P <- race_models$unequal$P
  got <- dlba(c(0.4, 0.5, 0.6, 0.7, 0.8), P)
  expect_type(got, "list")
  expect_identical(lengths(got), c(5L, 5L))
  expect_identical(dlba(numeric(0), P), list(numeric(0), numeric(0)))
  expect_identical(dlba(numeric(0), race_models$forty$P), rep(list(numeric(0)), 40))
})

test_that("one accumulator gives the plain density; identical accumulators give f (1 - F)", {
  x <- seq(0.1, 3, length.out = 40)
  P1 <- par_matrix(A = 0.5, b = 1, mean_v = 1.5, t0 = 0.2)
  set.seed(1); a <- dlba(x, P1)
  set.seed(1); expect_identical(a, list(fptpdf(x, P1)))
  P2 <- par_matrix(A = 0.5, b = 1, mean_v = c(1.5, 1.5), t0 = 0.2)
  g <- dlba(x, P2)
  expect_identical(g[[1]], g[[2]])
  after <- x >= 0.2
  expect_identical(g[[1]][after], ((1 - fptcdf(x, P2)) * fptpdf(x, P2))[after])
  # Before t0 every row is the floor times the survivors, never 0.
  below <- dlba(c(0, 0.1, 0.19), P2)
  expect_identical(below[[1]], rep(1e-10 * (1 - 1e-10), 3))
})

test_that("with st0 > 0 each call draws its own non-decision times", {
  P <- race_models$mixed$P
  x <- c(0.5, 1, 1.5)
  expect_false(identical(dlba(x, P), dlba(x, P)))
  set.seed(77); a <- dlba(x, P)
  set.seed(77); expect_identical(dlba(x, P), a)
})

test_that("n1PDF reproduces the node-1 density from the second call on, with n draws", {
  n1PDF(0, race_models$unequal$P)   # the kept engine exists from here on
  for (name in names(race_models)) {
    m <- race_models[[name]]
    set.seed(303)
    got <- n1PDF(race_times, m$P, m$pos)
    after <- runif(1)
    set.seed(303)
    t0s <- ref_t0_sampled(m$P, default_engine = FALSE)
    expect_identical(got, ref_n1pdf(race_times, m$P, m$pos, t0s), label = name)
    expect_identical(after, runif(1), label = name)
  }
  expect_identical(n1PDF(numeric(0), race_models$unequal$P), numeric(0))
  P1 <- par_matrix(A = 0.5, b = 1, mean_v = 1.5, t0 = 0.2)
  x <- seq(0.1, 3, length.out = 40)
  expect_identical(n1PDF(x, P1), fptpdf(x, P1))
})

test_that("n1PDF's first call in a process draws two more uniforms than later calls", {
  rscript <- file.path(R.home("bin"), "Rscript")
  skip_if_not(file.exists(rscript))
  skip_if(length(find.package("Tevrane", lib.loc = .libPaths(), quiet = TRUE)) == 0, "Tevrane is not installed")
  m <- race_models$mixed
  x <- seq(0.05, 3, length.out = 40)
  script <- tempfile(fileext = ".R")
  input <- tempfile(fileext = ".rds")
  result <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, input, result)))
  saveRDS(list(P = m$P, pos = m$pos, x = x), input)
  writeLines(c(
    "suppressPackageStartupMessages(library(Tevrane))",
    sprintf("input <- readRDS(%s); P <- input$P; pos <- input$pos; x <- input$x", deparse(input)),
    "set.seed(404); first <- n1PDF(x, P, pos); after_first <- runif(1)",
    "set.seed(404); second <- n1PDF(x, P, pos); after_second <- runif(1)",
    "set.seed(404); third <- n1PDF(x, P, pos)",
    sprintf("saveRDS(list(first, after_first, second, after_second, third), %s)", deparse(result))
  ), script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  status <- system2(rscript, c("--vanilla", shQuote(script)), env = paste0("R_LIBS=", shQuote(libs)),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  got <- readRDS(result)

  set.seed(404)
  t0s <- ref_t0_sampled(m$P, default_engine = TRUE)
  expect_identical(got[[1]], ref_n1pdf(x, m$P, m$pos, t0s))
  expect_identical(got[[2]], runif(1))
  set.seed(404)
  t0s <- ref_t0_sampled(m$P, default_engine = FALSE)
  expect_identical(got[[3]], ref_n1pdf(x, m$P, m$pos, t0s))
  expect_identical(got[[4]], runif(1))
  expect_identical(got[[5]], got[[3]])
  expect_false(identical(got[[1]], got[[3]]))
})

test_that("n1PDF and dlba agree except where survivors are floored differently", {
  P <- par_matrix(A = c(0.5, 0.3, 0.4), b = c(1, 1.2, 0.9), mean_v = c(2, 1, 1.5), t0 = c(0.2, 0.3, 0.25))
  x <- seq(0.45, 3, length.out = 40)
  F_others <- cbind(fptcdf(x, P[, c(2, 1, 3)]), fptcdf(x, P[, c(3, 1, 2)]))
  expect_true(all(F_others >= 1e-10 & F_others <= 1))
  # The same factors, multiplied in another order.
  expect_equal(n1PDF(x, P), dlba(x, P)[[1]], tolerance = 1e-15)
  # Before the others' t0 both use the survivor 1 - 1e-10.
  expect_equal(n1PDF(c(0.21, 0.24), P), dlba(c(0.21, 0.24), P)[[1]], tolerance = 1e-15)
  # Just after t0 the others' distributions are below 1e-10: dlba keeps
  # them (survivors 1), n1PDF raises them to 1e-10.
  x <- c(0.3000001, 0.301)
  F_others <- cbind(fptcdf(x, P[, c(2, 1, 3)]), fptcdf(x, P[, c(3, 1, 2)]))
  expect_true(all(F_others < 1e-16))
  d <- dlba(x, P)[[1]]
  expect_identical(d, fptpdf(x, P))
  expect_identical(n1PDF(x, P), (1 - 1e-10) * ((1 - 1e-10) * d))
  # A missing time or a missing distribution: dlba NaN, n1PDF the floor.
  expect_true(is.na(dlba(NaN, P)[[1]]))
  expect_identical(n1PDF(NaN, P), 1e-10)
  Pinf <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), sd_v = c(1, Inf), t0 = c(0.2, 0.3))
  expect_true(all(is.nan(dlba(c(0.5, 1), Pinf)[[1]])))
  expect_identical(n1PDF(c(0.5, 1), Pinf), c(1e-10, 1e-10))
})

test_that("n1PDF with invalid parameters prints the table and returns zeros", {
  P <- par_matrix(A = 0.5, b = 1, mean_v = c(2, 1), sd_v = c(1, -0.5), t0 = 0.2)
  x <- seq(0.3, 2, length.out = 40)
  set.seed(12)
  out <- capture.output(got <- n1PDF(x, P))
  set.seed(12)
  t0s <- ref_t0_sampled(P, default_engine = FALSE)
  expect_identical(out, ref_parameter_table(P, c(TRUE, TRUE), t0s))
  expect_identical(got, numeric(40))
  e <- error_of(n1PDF(x, P, debug = TRUE))
  expect_identical(conditionMessage(e), "invalid parameter sd_v = -0.500000")
  # Valid parameters with debug: the table, then the densities.
  P <- race_models$unequal$P
  set.seed(12)
  out <- capture.output(got <- n1PDF(x, P, debug = TRUE))
  set.seed(12)
  t0s <- ref_t0_sampled(P, default_engine = FALSE)
  expect_identical(out, ref_parameter_table(P, c(TRUE, TRUE), t0s))
  expect_identical(got, ref_n1pdf(x, P, c(TRUE, TRUE), t0s))
})

test_that("dlba prints the table with debug and never validates", {
  P <- par_matrix(A = c(2, 0.5), b = 1, mean_v = c(2, 1), t0 = 0.2)
  set.seed(5)
  out <- capture.output(got <- dlba(c(0.5, 1), P, debug = TRUE))
  set.seed(5)
  t0s <- ref_t0_sampled(P)
  expect_identical(out, ref_parameter_table(P, c(TRUE, TRUE), t0s))
  expect_identical(got, ref_dlba(c(0.5, 1), P, c(TRUE, TRUE), t0s))
})

test_that("dlba and n1PDF agree with rtdists' dLBA and n1PDF", {
  skip_if_not_installed("rtdists")
  A <- c(0.5, 0.3, 0.7); b <- c(1, 1.2, 1.1); t0 <- c(0.2, 0.3, 0.25)
  v <- c(2, 1, -0.5); s <- c(1, 0.8, 1.4)
  P <- par_matrix(A = A, b = b, mean_v = v, sd_v = s, t0 = t0)
  x <- seq(0.35, 3, length.out = 25)
  for (pos in c(TRUE, FALSE)) {
    ours <- dlba(x, P, rep(pos, 3))
    for (k in 1:3) {
      theirs <- rtdists::dLBA(x, rep(k, length(x)), A = as.list(A), b = as.list(b), t0 = as.list(t0),
                              mean_v = v, sd_v = s, args.dist = list(posdrift = pos), silent = TRUE)
      keep <- ours[[k]] > 1e-8
      expect_gt(sum(keep), 10)
      expect_equal(ours[[k]][keep], theirs[keep], tolerance = 1e-9, label = paste("dLBA", k, pos))
    }
    theirs <- rtdists::n1PDF(x, A = as.list(A), b = as.list(b), t0 = as.list(t0), mean_v = v, sd_v = s,
                             args.dist = list(posdrift = pos), silent = TRUE)
    expect_equal(n1PDF(x, P, rep(pos, 3)), theirs, tolerance = 1e-9, label = paste("n1PDF", pos))
  }
})
