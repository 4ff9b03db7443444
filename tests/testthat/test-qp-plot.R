# The quantile-probability plot and the defective distributions, of one fit
# and averaged over participants.

test_that("the group plot averages each participant's quantiles and probabilities (quantile averaging)", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  fits <- f$moving_by
  probs <- c(0.1, 0.5, 0.9)
  tables <- lapply(unclass(fits), Tevrane:::qp_table, probs = probs, min_trials = 5)
  average <- Tevrane:::average_qp_tables(tables, probs)
  # Independently from the data: errors to word stimuli under accuracy
  # instructions.
  cell <- function(d) d[d$S == "word" & d$E == "accuracy", ]
  per_subject <- lapply(c("2", "3"), function(id) cell(f$data[f$data$subject == id, ]))
  errors <- lapply(per_subject, function(d) d$RT[d$R == "nonword"])
  expect_true(all(lengths(errors) >= 5))
  row <- average$S == "word" & average$E == "accuracy" & average$R == "nonword"
  expect_false(average$correct[row])
  expect_equal(unlist(average[row, c("q10", "q50", "q90")]),
               rowMeans(sapply(errors, quantile, probs = probs, type = 8)), ignore_attr = TRUE)
  expect_equal(average$probability[row], mean(sapply(per_subject, function(d) mean(d$R == "nonword"))))
  predicted <- sapply(c("2", "3"), function(id) {
    p <- predict(fits[[id]], probs = probs)
    unlist(p[p$S == "word" & p$E == "accuracy" & p$R == "nonword", c("probability", "q10", "q50", "q90")])
  })
  expect_equal(unlist(average[row, c("model_probability", "model_q10", "model_q50", "model_q90")]),
               rowMeans(predicted), ignore_attr = TRUE)

  # A response with fewer than min_trials trials has no data quantiles; the
  # model's quantiles then average only the participants that have them.
  few <- lapply(tables, function(t) t$n)
  strict <- Tevrane:::average_qp_tables(lapply(unclass(fits), Tevrane:::qp_table, probs = probs, min_trials = 40),
                                        probs)
  only_3 <- which(few[["2"]] < 40 & few[["3"]] >= 40)
  expect_gt(length(only_3), 0)
  expect_equal(strict$q50[only_3], tables[["3"]]$q50[only_3])
  expect_equal(strict$model_q50[only_3], tables[["3"]]$model_q50[only_3])
})

test_that("qp and cdf pictures of a fit and of fits are drawn on PNG devices; panels are checked", {
  skip_if_not_installed("rtdists")
  f <- speed_acc_fits()
  for (x in list(f$moving, f$moving_by)) for (type in c("qp", "cdf")) {
    file <- tempfile(fileext = ".png")
    png(file, width = 900, height = 500)
    expect_invisible(plot(x, type = type))
    expect_identical(par("mfrow"), c(1L, 1L))
    dev.off()
    expect_gt(file.size(file), 1000)
  }
  png(tempfile(fileext = ".png"))
  on.exit(dev.off())
  expect_invisible(plot(f$moving, type = "qp", panels = c("E", "S")))
  expect_error(plot(f$moving, type = "qp", panels = "instruction"),
               "panels must name factors of the model (S, E)", fixed = TRUE)
  expect_error(plot(f$moving_by, probs = 1.5), "probs must be numbers strictly between 0 and 1", fixed = TRUE)
})

test_that("the bottom legend gives every label its own width: none runs into the next at the default size", {
  model <- build_model(factors = list(stim_cat = c("word", "nonword"), condition = c("speed", "accuracy")),
                       responses = c("word", "nonword"),
                       parameter_map = list(A = "1", B = "condition", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
                       match_map = list(M = list(word = "word", nonword = "nonword")), constants = c(sd_v = 1, st0 = 0))
  truth <- c(A = 0.5, B.speed = 0.3, B.accuracy = 0.6, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
  fit <- suppressWarnings(fit_lba(model, simulate(model, 60, seed = 1, parameters = truth), starts = 1))
  labels <- list(qp = c("stim_cat = word", "stim_cat = nonword", "data", "model"),
                 cdf = c("response word", "response nonword", "data", "model"))
  # png()'s default size, 480 pixels at 72 per inch.
  pdf(NULL, width = 480 / 72, height = 480 / 72)
  on.exit(dev.off(), add = TRUE)
  for (type in names(labels)) {
    legend <- Tevrane:::plot_fits(list(fit), type)
    cex <- if (is.null(legend$cex)) 0.85 else legend$cex
    ends <- legend$text$x + strwidth(labels[[type]], cex = cex)
    # Between a label and the next one's text lies the next one's key (a
    # symbol or a line sample): at least two em, whatever the fonts.
    em <- strwidth("M", cex = cex)
    same_line <- legend$text$y[-1] == legend$text$y[-4]
    expect_true(all(!same_line | ends[-4] + 2 * em <= legend$text$x[-1]), label = type)
    expect_true(all(ends <= par("usr")[2]), label = type)
  }
})
