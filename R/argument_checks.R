# Checks of the counts and seeds that the front ends take.

# TRUE when x holds whole numbers from lower to upper, n of them when n is
# given: 2.5 draws, a seed of 1.9 or a count of NA is no count.
whole_numbers <- function(x, lower = -Inf, upper = Inf, n = NULL) {
  is.numeric(x) && (is.null(n) || length(x) == n) && !anyNA(x) && all(is.finite(x)) && all(x == round(x)) &&
    all(x >= lower & x <= upper)
}

# A seed for set.seed: one whole number R's generator takes, or NULL.
check_seed <- function(seed) {
  if (!is.null(seed) && !whole_numbers(seed, -.Machine$integer.max, .Machine$integer.max, n = 1))
    stop("seed must be one whole number from -", .Machine$integer.max, " to ", .Machine$integer.max,
         " (for set.seed), or NULL; it is ", paste(format(seed), collapse = ", "), call. = FALSE)
}
