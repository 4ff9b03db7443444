# Checks of the counts and seeds that the front ends take.

# TRUE when x holds whole numbers from lower to upper, n of them when n is
# given: 2.5 draws, a seed of 1.9 or a count of NA is no count.
whole_numbers <- function(x, lower = -Inf, upper = Inf, n = NULL) {
  is.numeric(x) && (is.null(n) || length(x) == n) && !anyNA(x) && all(is.finite(x)) && all(x == round(x)) &&
    all(x >= lower & x <= upper)
}

# Stops unless x holds whole numbers >= minimum (one of them when n = 1),
# saying what they count when `counting` is given.
check_count <- function(x, what, minimum, n = NULL, counting = NULL) {
  if (!whole_numbers(x, minimum, n = n))
    stop(what, " must be ", if (identical(n, 1)) "one whole number" else "whole numbers", " >= ", minimum,
         if (!is.null(counting)) paste0(" (", counting, ")"), call. = FALSE)
}

# A seed for set.seed: one whole number R's generator takes, or NULL.
check_seed <- function(seed) {
  if (!is.null(seed) && !whole_numbers(seed, -.Machine$integer.max, .Machine$integer.max, n = 1))
    stop("seed must be one whole number from -", .Machine$integer.max, " to ", .Machine$integer.max,
         " (for set.seed), or NULL; it is ", paste(format(seed), collapse = ", "), call. = FALSE)
}
