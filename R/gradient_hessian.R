# The Hessian of a function from central differences of its exact
# gradient: column i is (g(x + step_i e_i) - g(x - step_i e_i)) / (2
# step_i), symmetrised, the 2k points evaluated in one batch call. Its
# error is of order step^2 times the third derivatives, against the
# rounding of values that differences of differences of values carry.
#
# g_batch takes a matrix with one point per column and returns the
# gradients as a matrix with one column per point; a non-finite element
# stops with central_hessian's message.
gradient_hessian <- function(g_batch, x, step) {
  k <- length(x)
  names <- names(x)
  x <- as.double(x)
  points <- matrix(x, k, 2 * k)
  for (i in seq_len(k)) {
    points[i, i] <- x[i] + step[i]
    points[i, k + i] <- x[i] - step[i]
  }
  G <- matrix(g_batch(points), k, 2 * k)
  bad <- which(!is.finite(G), arr.ind = TRUE)
  if (length(bad)) stop(sprintf("non-finite finite-difference value [%d]", bad[1, 1]), call. = FALSE)
  H <- (G[, seq_len(k), drop = FALSE] - G[, k + seq_len(k), drop = FALSE]) / rep(2 * step, each = k)
  H <- 0.5 * (H + t(H))
  if (!is.null(names)) dimnames(H) <- list(names, names)
  H
}
