# Plain-R reference implementations of the model, written from the formulas
# and the order of random draws, shared by the tests. They are deliberately
# naive (loops where the order of floating-point operations matters) so that
# a fixed seed must reproduce the compiled routines bit for bit.

# Parameter matrix: rows A, b, mean_v, sd_v, st0, t0; one column per
# accumulator.
par_matrix <- function(A, b, mean_v, sd_v = 1, st0 = 0, t0 = 0) {
  n <- max(lengths(list(A, b, mean_v, sd_v, st0, t0)))
  rbind(A = rep_len(A, n), b = rep_len(b, n), mean_v = rep_len(mean_v, n),
        sd_v = rep_len(sd_v, n), st0 = rep_len(st0, n), t0 = rep_len(t0, n)) * 1.0
}

# The engine's built-in set, from which every engine is constructed.
default_parameters <- par_matrix(A = 1.2, b = 1.5, mean_v = c(2.4, 2.0), sd_v = 1, st0 = 0, t0 = 0.05)

# Standard maximum that ignores a NaN argument (C's fmax).
fmax_floor <- function(x, floor) {
  x[is.na(x) | x < floor] <- floor
  x
}

# Draws of an engine set-up: two uniforms for the default set (unless the
# engine already exists), then one per accumulator for the caller's set.
ref_t0_sampled <- function(P, default_engine = TRUE) {
  if (default_engine) runif(2)
  u <- runif(ncol(P))
  unname(P[6, ] + P[5, ] * u)
}

ref_denom <- function(P, pos) {
  out <- rep(1, ncol(P))
  q <- pnorm(unname(P[3, ] / P[4, ]))
  out[pos] <- fmax_floor(q, 1e-10)[pos]
  out
}

# Density and distribution of accumulator i at observed times x, with the
# floors of the race: density >= 1e-10 (NaN -> 1e-10), distribution clamped
# to [0, 1] (NaN kept), both 1e-10 before the non-decision time. Without
# floors (floored = FALSE): the density as computed, both 0 before t0.
# precise: early in the race (z1 > 0) the differences of lower tails, which
# cancel there, are written with upper tails, as the likelihood and the
# standard family compute them; the matrix routines keep the plain form.
ref_first_passage <- function(x, P, pos, t0s, i, floored = TRUE, precise = FALSE) {
  P <- unname(P)
  A <- P[1, i]; b <- P[2, i]; v <- P[3, i]; s <- P[4, i]
  D <- ref_denom(P, pos)[i]
  t <- x - t0s[i]
  if (isTRUE(A < 1e-10)) {
    f <- (b / (t * t)) * dnorm(b / t, v, s) / D
    F <- pnorm(b / t, v, s, lower.tail = FALSE)
  } else {
    z1 <- (b - A - t * v) / (t * s)
    z2 <- (b - t * v) / (t * s)
    phi1 <- dnorm(z1); phi2 <- dnorm(z2)
    Phi1 <- pnorm(z1); Phi2 <- pnorm(z2)
    f <- ((phi1 - phi2) * s + (Phi2 - Phi1) * v) / (A * D)
    F <- ((phi1 - phi2) * t * s + ((b - t * v - A) * Phi1 - (b - t * v) * Phi2)) / A + 1
    early <- precise & !is.na(z1) & z1 > 0
    if (any(early)) {
      Q1 <- pnorm(z1, lower.tail = FALSE); Q2 <- pnorm(z2, lower.tail = FALSE); d <- b - t * v
      f[early] <- (((phi1 - phi2) * s + (Q1 - Q2) * v) / (A * D))[early]
      F[early] <- (((phi1 - phi2) * t * s + d * Q2 - (d - A) * Q1) / A)[early]
    }
  }
  if (floored) f <- fmax_floor(f, 1e-10)
  F <- F / D
  F[!is.na(F) & F < 0] <- 0
  F[!is.na(F) & F > 1] <- 1
  before <- !is.na(t) & t < 0
  f[before] <- if (floored) 1e-10 else 0
  F[before] <- if (floored) 1e-10 else 0
  list(d = f, p = F)
}

ref_fptpdf <- function(x, P, pos, t0s) ref_first_passage(x, P, pos, t0s, 1)$d

ref_fptcdf <- function(x, P, pos, t0s) {
  F <- ref_first_passage(x, P, pos, t0s, 1)$p
  F[!is.na(x - t0s[1]) & x - t0s[1] < 0] <- 0
  F
}

# Defective densities of every accumulator finishing first at the times x.
ref_dlba <- function(x, P, pos, t0s) {
  n <- ncol(P)
  fp <- lapply(seq_len(n), function(i) ref_first_passage(x, P, pos, t0s, i))
  lapply(seq_len(n), function(k) {
    product <- rep(1, length(x))
    for (l in seq_len(n)) if (l != k) product <- product * (1 - fp[[l]]$p)
    product * fp[[k]]$d
  })
}

# Node-1 density with the survivor floors of n1PDF.
ref_n1pdf <- function(x, P, pos, t0s) {
  pdf <- ref_first_passage(x, P, pos, t0s, 1)$d
  for (i in seq_len(ncol(P))[-1]) {
    F <- ref_first_passage(x, P, pos, t0s, i)$p
    F[!is.na(F) & F < 1e-10] <- 1e-10
    pdf <- (1 - F) * pdf
    pdf[is.na(pdf)] <- 1e-10
  }
  pdf
}

# Node-1 density of the model itself, without floors: accumulator 1's
# density (0 where it is negative or NaN) times the others' survivors, at the
# non-decision times t0 (st0 = 0).
ref_node_1_unfloored <- function(x, P, pos) {
  t0s <- unname(P[6, ])
  g <- ref_first_passage(x, P, pos, t0s, 1, floored = FALSE, precise = TRUE)$d
  g[is.na(g) | g < 0] <- 0
  for (i in seq_len(ncol(P))[-1]) g <- g * (1 - ref_first_passage(x, P, pos, t0s, i, floored = FALSE, precise = TRUE)$p)
  g[is.na(g)] <- 0
  g
}

# Observed times of the grid of each accumulator (one row per accumulator).
ref_time_grid <- function(t0s, tp) {
  n_points <- trunc((tp[2] - tp[1]) / tp[3]) + 1
  grid <- t(vapply(t0s, function(t0) (t0 + tp[1]) + (seq_len(n_points) - 1) * tp[3], numeric(n_points)))
  if (n_points == 1) grid <- matrix(grid, ncol = 1)
  grid[, n_points] <- t0s + tp[2]
  grid
}

ref_theoretical_dlba <- function(P, pos, t0s, tp) {
  grid <- ref_time_grid(t0s, tp)
  lapply(seq_len(ncol(P)), function(k) ref_dlba(grid[k, ], P, pos, t0s)[[k]])
}

# Rectangle rule with step dt; F[1] uncapped, non-finite increments skipped.
ref_grid_cumulative <- function(D, dt) {
  F <- numeric(length(D))
  if (length(D) == 0) return(F)
  first <- D[1] * dt
  F[1] <- if (is.finite(first) && first > 0) first else 0
  for (k in seq_along(D)[-1]) {
    step <- D[k] * dt
    s <- F[k - 1] + (if (is.finite(step)) step else 0)
    F[k] <- if (s < 0) 0 else min(1, s)
  }
  F
}

ref_theoretical_plba <- function(P, pos, t0s, tp) {
  lapply(ref_theoretical_dlba(P, pos, t0s, tp), ref_grid_cumulative, dt = tp[3])
}

# Probability of each accumulator having won by x, read off the accumulator's
# own grid of observed times (origin t0_sampled + tmin).
ref_plba <- function(x, P, pos, t0s, tp) {
  Fs <- ref_theoretical_plba(P, pos, t0s, tp)
  n <- length(Fs[[1]])
  dt <- tp[3]
  total <- 0
  for (F in Fs) total <- total + F[n]
  if (total > 1.0001) {
    scale <- 1 / total
    Fs <- lapply(Fs, function(F) F * scale)
  }
  lapply(seq_along(Fs), function(j) {
    F <- Fs[[j]]
    origin <- t0s[j] + tp[1]
    vapply(x, function(t) {
      if (!is.na(t) && t <= origin) return(0)
      if (is.na(t) || t >= origin + (n - 1) * dt) return(F[n])
      B <- floor((t - origin) / dt)
      if (B >= n - 1) return(F[n])
      tB <- B * dt + origin
      value <- F[B + 1] + (t - tB) / ((tB + dt) - tB) * (F[B + 2] - F[B + 1])
      min(1, max(0, value))
    }, numeric(1))
  })
}

# Grid density of the responding accumulator (response counted from 0).
ref_dlba_inverse <- function(x, response, P, pos, t0s, tp) {
  D <- ref_theoretical_dlba(P, pos, t0s, tp)
  grid <- ref_time_grid(t0s, tp)
  vapply(seq_along(x), function(i) {
    d <- response[i]; t <- x[i]
    if (is.na(d) || d < 0 || d >= ncol(P)) return(0)
    if (!is.na(t) && (t < tp[1] || t > tp[2])) return(0)
    g <- grid[d + 1, ]; Dd <- D[[d + 1]]
    k <- if (is.na(t)) 1L else match(TRUE, g >= t)
    if (is.na(k)) return(Dd[length(Dd)])
    if (k == 1) return(Dd[1])
    Dd[k - 1] + (t - g[k - 1]) / (g[k] - g[k - 1]) * (Dd[k] - Dd[k - 1])
  }, numeric(1))
}

# One draw of the truncated-normal sampler (the mixed rejection scheme),
# with its region table and its order of draws.
ref_tnorm <- function(mean, sd, lower, upper) {
  l <- (lower - mean) / sd
  u <- (upper - mean) / sd
  T_lower <- function(l) l + (3.2974425414002564 / (l + sqrt(l * l + 4))) * exp((2 * l - l * sqrt(l * l + 4)) / 4)
  T_upper <- function(u) -u + (3.2974425414002564 / (sqrt(u * u + 4) - u)) * exp((2 * u + u * sqrt(u * u + 4)) / 4)
  if ((l < 0 && u == Inf) || (l == -Inf && u > 0) ||
      (is.finite(l) && is.finite(u) && l < 0 && u > 0 && u - l > 2.5066282746310007)) {
    repeat {
      z <- rnorm(1)
      if (l <= z && z <= u) return(z * sd + mean)
    }
  }
  if (l >= 0 && u > T_lower(l)) {
    alpha <- (l + sqrt(l * l + 4)) / 2
    k <- -1 / alpha
    repeat {
      u1 <- runif(1); u2 <- runif(1)
      x <- log(u1) * k + l
      rho <- exp((x - alpha) * (-0.5) * (x - alpha))
      if (rho >= u2 && x <= u) return(x * sd + mean)
    }
  }
  if (u <= 0 && -l > T_upper(u)) {
    alpha <- (sqrt(u * u + 4) - u) / 2
    k <- -1 / alpha
    repeat {
      u1 <- runif(1); u2 <- runif(1)
      x <- log(u1) * k - u
      rho <- exp((x - alpha) * (-0.5) * (x - alpha))
      if (rho >= u2 && x <= -l) return((-x) * sd + mean)
    }
  }
  repeat {
    x <- runif(1, l, u)
    rho <- if (l > 0) exp((l * l - x * x) * 0.5) else if (u < 0) exp((u * u - x * x) * 0.5) else exp(x * (-0.5) * x)
    if (rho >= runif(1)) return(x * sd + mean)
  }
}

# Racing: all start-point uniforms first, then drifts trial by trial and
# accumulator by accumulator; strict minimum, ties keep the earlier one.
ref_race <- function(P, pos, t0s, n) {
  n_acc <- ncol(P)
  U <- runif(n_acc * n)
  RT <- numeric(n); R <- numeric(n)
  for (i in seq_len(n)) {
    best <- Inf; winner <- 0
    for (j in seq_len(n_acc)) {
      v <- ref_tnorm(P[3, j], P[4, j], if (pos[j]) 0 else -Inf, Inf)
      time <- (P[2, j] - U[(i - 1) * n_acc + j] * P[1, j]) / v + t0s[j]
      if (!is.finite(time)) stop("LBA's r function generates non-finite response time.")
      if (time < best) {
        best <- time
        winner <- j - 1
      }
    }
    RT[i] <- best; R[i] <- winner
  }
  data.frame(RT = RT, R = R)
}

# Inverse transform over the trapezoid tables of the grid densities, the
# uniform scaled to the accumulators' total mass.
ref_race_inverse <- function(P, pos, t0s, tp, n) {
  D <- ref_theoretical_dlba(P, pos, t0s, tp)
  grid <- ref_time_grid(t0s, tp)
  n_acc <- ncol(P)
  C <- lapply(seq_len(n_acc), function(j) {
    Cj <- numeric(length(D[[j]]))
    for (k in seq_along(Cj)[-1])
      Cj[k] <- Cj[k - 1] + (D[[j]][k - 1] + D[[j]][k]) * 0.5 * (grid[j, k] - grid[j, k - 1])
    Cj
  })
  mass <- vapply(C, function(Cj) Cj[length(Cj)], numeric(1))
  total <- 0
  for (m in mass) total <- total + m
  RT <- numeric(n); R <- numeric(n)
  for (i in seq_len(n)) {
    u <- min(1, max(0, runif(1)))
    target <- if (total > 0) u * total else NaN
    running <- 0; chosen <- NA
    for (j in seq_len(n_acc)) {
      running <- running + mass[j]
      if (!is.na(target) && running >= target) { chosen <- j; break }
    }
    if (is.na(chosen)) { chosen <- n_acc; target <- running }
    j <- chosen
    r <- target - (running - mass[j])
    k <- match(TRUE, C[[j]] >= r)
    RT[i] <- if (is.na(k)) grid[j, ncol(grid)] else if (k == 1) grid[j, 1] else
      (r - C[[j]][k - 1]) / (C[[j]][k] - C[[j]][k - 1]) * (grid[j, k] - grid[j, k - 1]) + grid[j, k - 1]
    R[i] <- j - 1
  }
  data.frame(RT = RT, R = R)
}

# rlba_r from a seed already set: the engine's draws, then the trials.
ref_rlba <- function(P, pos, tp, n, inverse = FALSE) {
  t0s <- ref_t0_sampled(P)
  if (inverse) ref_race_inverse(P, pos, t0s, tp, n) else ref_race(P, pos, t0s, n)
}

# The error a call raises, as a condition (NULL when it succeeds).
error_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)

# Next uniform after running expr from the seed, and the reference's.
next_uniform_after <- function(seed, expr) {
  set.seed(seed)
  force(expr)
  runif(1)
}

# Parameter table as the engine prints it, built independently with sprintf.
ref_parameter_table <- function(P, pos, t0s, tp = c(0, 10, 0.01), title = "") {
  denom <- ref_denom(P, pos)
  rows <- vapply(seq_len(ncol(P)), function(i)
    paste0(sprintf("%6d", i - 1),
           paste(sprintf("%8.2f", c(P[1:6, i], t0s[i])), collapse = ""),
           sprintf("%8d", as.integer(pos[i])), sprintf("%8.2f", denom[i])), character(1))
  c(title,
    "  Accu       A       b  mean_v    sd_v     st0      t0  t0+st0 +drift?   denom",
    rows,
    sprintf("[min, max, time_step]: [%.2f, %.2f, %.2f]", tp[1], tp[2], tp[3]),
    "")
}
