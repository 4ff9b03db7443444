# The Hessian of a function by central differences of central differences
# (stats::optimHess's scheme), with the 2k^2 + 1 distinct points it needs
# evaluated in one batch call: a fit's standard errors then cost one call of
# the likelihood over 73 parameter vectors (k = 6) instead of 144 calls of
# one vector each.
#
# f_batch takes a matrix with one point per column and returns one value per
# column; x is the point, step the difference step of each coordinate. As
# in optimHess (parscale and fnscale 1, control$ndeps = step), column i is
# the difference of the central-difference gradients at x + step_i e_i and
# x - step_i e_i over 2 step_i, the result is symmetrised, and a non-finite
# gradient element stops with optimHess's message. optimHess moves one
# working point up and down in place, so its points carry rounding from the
# coordinates moved before; these are exact offsets of x, so that the
# gradients share their points, and the two agree to rounding.
central_hessian <- function(f_batch, x, step) {
  k <- length(x)
  names <- names(x)
  x <- as.double(x)
  step <- as.double(step)

  # Columns: x; x + 2 step_i e_i and x - 2 step_i e_i for each i; and the
  # four x +- step_i e_i +- step_j e_j of each pair i < j, from column
  # first[i, j] on in the sign order ++, +-, -+, --.
  n_pairs <- k * (k - 1) / 2
  points <- matrix(x, k, 1 + 2 * k + 4 * n_pairs)
  for (i in seq_len(k)) {
    points[i, 1 + i] <- x[i] + 2 * step[i]
    points[i, 1 + k + i] <- x[i] - 2 * step[i]
  }
  first <- matrix(NA_integer_, k, k)
  column <- 2L + 2L * k
  for (i in seq_len(k - 1)) for (j in (i + 1):k) {
    first[i, j] <- column
    points[i, column + 0:3] <- x[i] + c(1, 1, -1, -1) * step[i]
    points[j, column + 0:3] <- x[j] + c(1, -1, 1, -1) * step[j]
    column <- column + 4L
  }
  values <- f_batch(points)

  # f at x + s step_i e_i + t step_j e_j (signs +-1).
  value_at <- function(i, s, j, t) {
    if (i == j) return(values[if (s + t == 0) 1 else if (s > 0) 1 + i else 1 + k + i])
    if (i > j) return(value_at(j, t, i, s))
    values[first[i, j] + 2 * (s < 0) + (t < 0)]
  }
  # The central-difference gradient at x + s step_i e_i.
  gradient <- function(i, s) {
    g <- vapply(seq_len(k), function(j) (value_at(i, s, j, 1) - value_at(i, s, j, -1)) / (2 * step[j]), 0)
    bad <- which(!is.finite(g))
    if (length(bad)) stop(sprintf("non-finite finite-difference value [%d]", bad[1]), call. = FALSE)
    g
  }
  H <- matrix(0, k, k)
  for (i in seq_len(k)) H[, i] <- (gradient(i, 1) - gradient(i, -1)) / (2 * step[i])
  H <- 0.5 * (H + t(H))
  if (!is.null(names)) dimnames(H) <- list(names, names)
  H
}
