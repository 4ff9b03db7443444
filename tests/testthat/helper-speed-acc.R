# Lexical decisions of rtdists::speed_acc (Wagenmakers et al., 2008) in the
# layout fit_lba reads, and the models of the reporting tests: thresholds
# that move with the instruction E (B ~ E) or not (B ~ 1).

speed_acc_trials <- function(subjects) {
  data("speed_acc", package = "rtdists", envir = environment())
  kept <- speed_acc[!speed_acc$censor & speed_acc$id %in% subjects, ]
  droplevels(data.frame(subject = kept$id, S = kept$stim_cat, E = kept$condition, R = kept$response,
                        RT = kept$rt))
}

# Parameters not named vary with nothing; NULL removes one (B = NULL, b = "E"
# for thresholds b per instruction).
speed_acc_model <- function(..., constants = c(sd_v = 1, st0 = 0)) {
  map <- utils::modifyList(list(A = "1", B = "1", mean_v = c("S", "M"), sd_v = "1", st0 = "1", t0 = "1"), list(...))
  build_model(factors = list(S = c("word", "nonword"), E = c("speed", "accuracy")),
              responses = c("word", "nonword"), parameter_map = map,
              match_map = list(M = list(word = "word", nonword = "nonword")), constants = constants)
}

# Fits of participants 2 and 3 under both models, made once per test run.
speed_acc_fits <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      data <- speed_acc_trials(c("2", "3"))
      one <- data[data$subject == "2", ]
      cache <<- list(data = data, one = one,
                     fixed = fit_lba(speed_acc_model(), one), moving = fit_lba(speed_acc_model(B = "E"), one),
                     fixed_by = fit_lba(speed_acc_model(), data, by = "subject"),
                     moving_by = fit_lba(speed_acc_model(B = "E"), data, by = "subject"))
    }
    cache
  }
})
