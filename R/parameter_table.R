# What each parameter of an LBA model is, in one table that the model
# builder, the fit and the sampler read; an entry ("mean_v.true") is what
# its parameter (the name before the first dot) is. One row per parameter:
#   design     one of the race's six (b stands in for B, its threshold
#              written whole rather than as the distance above A; pc is a
#              real-data term beside the design)
#   lower,     the lower end of its domain and whether the end is excluded
#   open       (sd_v = 0 makes every drift fixed, which the race's formulas
#              do not cover); upper, the upper end
#   fit_lower, the box a fit searches: sd_v stays away from 0; t0 is bounded
#   fit_upper  further by the fastest trial it applies to (natural_bounds)
#   scale      the sampler's scale: log for the positive ones, logit for a
#              probability, the drift means as they are
#   start      a fit's start, in the quantities default_start works out from
#              the data: t0 just below the fastest trial, the decision time
#              the median leaves, half of what an accumulator rising at 1.5
#              covers in it; NA for the drift means, which start from how
#              often their accumulator wins
parameter_table <- data.frame(
  parameter = c("A",    "B",    "b",        "mean_v",   "sd_v", "st0",          "t0",  "pc"),
  design    = c(TRUE,   TRUE,   FALSE,      TRUE,       TRUE,   TRUE,           TRUE,  FALSE),
  lower     = c(0,      0,      0,          -Inf,       0,      0,              0,     0),
  open      = c(FALSE,  FALSE,  FALSE,      FALSE,      TRUE,   FALSE,          FALSE, FALSE),
  upper     = c(Inf,    Inf,    Inf,        Inf,        Inf,    Inf,            Inf,   1),
  fit_lower = c(0,      0,      0,          -Inf,       1e-6,   0,              0,     0),
  fit_upper = c(Inf,    Inf,    Inf,        Inf,        Inf,    Inf,            Inf,   1),
  scale     = c("log",  "log",  "log",      "identity", "log",  "log",          "log", "logit"),
  start     = c("half", "half", "2 * half", NA,         "1",    "decision / 5", "t0",  "0.02"),
  stringsAsFactors = FALSE)

# The column `column` of the rows of `parameters` (names before the first
# dot); `otherwise` for a parameter the table does not hold.
parameter_fact <- function(parameters, column, otherwise) {
  value <- parameter_table[[column]][match(parameters, parameter_table$parameter)]
  replace(value, is.na(value), otherwise)
}

# The LBA parameters of a design, B as the threshold.
lba_parameters <- parameter_table$parameter[parameter_table$design]

# The rows of a parameter matrix, in the order the compiled routines read
# them: the design's parameters with the threshold b.
parameter_rows <- replace(lba_parameters, lba_parameters == "B", "b")
