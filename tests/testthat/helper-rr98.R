# Brightness discrimination of rtdists::rr98 (Ratcliff & Rouder, 1998) in the
# layout fit_lba reads: the strength of a stimulus cut into the five bins of
# rtdists' reanalysis, outliers removed, one participant and instruction.
rr98_trials <- function(id, instruction) {
  data("rr98", package = "rtdists", envir = environment())
  kept <- rr98[!rr98$outlier & rr98$id == id & rr98$instruction == instruction, ]
  bin <- cut(kept$strength, breaks = c(-0.5, 10.5, 13.5, 16.5, 19.5, 32.5), include.lowest = TRUE,
             labels = as.character(1:5))
  data.frame(bin = bin, R = kept$response, RT = kept$rt)
}

# The LBA of that reanalysis: a start-point range per response, one
# threshold b, a drift per bin for "dark" and one minus it for "light", sd_v
# and t0 free, st0 = 0.
rr98_model <- function() {
  light <- sprintf("mean_v.%d.light", 1:5)
  build_model(factors = list(bin = as.character(1:5)), responses = c("dark", "light"),
              parameter_map = list(A = "R", b = "1", mean_v = c("bin", "R"), sd_v = "1", t0 = "1"),
              constants = c(st0 = 0),
              derived = setNames(lapply(sprintf("~ 1 - mean_v.%d.dark", 1:5), stats::as.formula), light))
}
