# The checks of a sampler's draws: one table of diagnostics, each against
# its usual limit, named in warnings and printouts with the worst values.

# A summary's group table with the given R-hat and ESS, and a sampler's own
# rows of the kind a gradient-based sampler reports per chain.
group_table <- function(rhat, bulk, tail) {
  m <- cbind(Mean = 1, `R-hat` = rhat, `ESS bulk` = bulk, `ESS tail` = tail)
  rownames(m) <- c("A", "B", "t0", "v")[seq_along(rhat)]
  m
}
sampler_rows <- function(divergent, bfmi) rbind(
  Tevrane:::diagnostic_row("divergent transitions", c(`chain 1` = divergent[1], `chain 2` = divergent[2]), 0,
                           "above", "chains", 0, "the sampler missed parts of the posterior", "raise adapt_delta"),
  Tevrane:::diagnostic_row("E-BFMI", c(`chain 1` = bfmi[1], `chain 2` = bfmi[2]), 0.3, "below", "chains", 2,
                           "the momenta explored the energy poorly", "reparameterise"))

test_that("each diagnostic outside its limit is named with its worst values, a sampler's own rows alike", {
  cases <- list(
    list(table = Tevrane:::convergence_diagnostics(group_table(c(1.002, 1.19, 1.05, NA), c(900, 6, 450, 1200),
                                                               c(500, 410, 800, 700))),
         problems = c(`R-hat` = "R-hat above 1.01 for 3 of 4 group means (worst: v NA, B 1.190, t0 1.050)",
                      `bulk ESS` = "bulk ESS below 400 for 1 of 4 group means (worst: B 6)")),
    list(table = Tevrane:::convergence_diagnostics(group_table(c(1.001, 1.01), c(400, 2000), c(401, 1000))),
         problems = character()),
    list(table = rbind(Tevrane:::convergence_diagnostics(group_table(1, 500, 500)), sampler_rows(c(0, 2), c(0.8, 0.25))),
         problems = c(`divergent transitions` = "divergent transitions above 0 for 1 of 2 chains (worst: chain 2 2)",
                      `E-BFMI` = "E-BFMI below 0.3 for 1 of 2 chains (worst: chain 2 0.25)")))
  for (case in cases) expect_identical(Tevrane:::diagnostic_problems(case$table), case$problems)
})

test_that("summary's warnings say what each problem means and what to do; sampling ends with one warning for all", {
  table <- rbind(Tevrane:::convergence_diagnostics(group_table(c(1.002, 1.19), c(900, 6), c(500, 800))),
                 sampler_rows(c(5, 1), c(0.9, 0.8)))
  said <- character()
  withCallingHandlers(Tevrane:::warn_diagnostics(table), warning = function(w) {
    said <<- c(said, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_identical(said, c(
    paste0("R-hat above 1.01 for 1 of 2 group means (worst: B 1.190): the chains have not mixed; run more burn-in ",
           "and sampling iterations or more chains, and look at plot(samples, type = \"chains\")"),
    paste0("bulk ESS below 400 for 1 of 2 group means (worst: B 6): too few effective draws for the posterior means; ",
           "run more sampling iterations or more chains"),
    paste0("divergent transitions above 0 for 2 of 2 chains (worst: chain 1 5, chain 2 1): the sampler missed parts ",
           "of the posterior; raise adapt_delta")))
  expect_warning(Tevrane:::warn_diagnostics(table, together = TRUE), paste0(
    "sampling ended outside the usual limits: R-hat above 1.01 for 1 of 2 group means (worst: B 1.190); bulk ESS ",
    "below 400 for 1 of 2 group means (worst: B 6); divergent transitions above 0 for 2 of 2 chains (worst: chain 1 ",
    "5, chain 2 1). To do: run more burn-in and sampling iterations or more chains, and look at plot(samples, type = ",
    "\"chains\"); run more sampling iterations or more chains; raise adapt_delta (see summary(samples))"), fixed = TRUE)
  expect_output(Tevrane:::print_diagnostics(table), paste0(
    "Diagnostics outside their usual limits (R-hat <= 1.01, bulk ESS >= 400, tail ESS >= 400, divergent ",
    "transitions <= 0, E-BFMI >= 0.3):\n  R-hat above 1.01"), fixed = TRUE)
  fine <- Tevrane:::convergence_diagnostics(group_table(1, 500, 500))
  expect_silent(Tevrane:::warn_diagnostics(fine))
  expect_identical(capture.output(Tevrane:::print_diagnostics(fine)),
                   c("", "Diagnostics within their usual limits (R-hat <= 1.01, bulk ESS >= 400, tail ESS >= 400)"))
})
