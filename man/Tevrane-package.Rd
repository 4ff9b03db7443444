\name{Tevrane-package}
\alias{Tevrane-package}
\alias{Tevrane}
\docType{package}
\title{The Linear Ballistic Accumulator model of choice and response time}
\description{
  Tevrane computes the Linear Ballistic Accumulator (LBA) model of Brown and
  Heathcote (2008) in compiled code: its densities, distributions and random
  trials, experimental designs in which the parameters vary with the
  conditions, and maximum-likelihood fits of such designs to observed trials.
  Every random draw comes from R's generator, so \code{set.seed} reproduces
  every result.

  The vignette \code{vignette("tevrane", package = "Tevrane")} takes a new
  user from the model to fits of a published lexical-decision study.
}
\details{
  \strong{The model.} A choice is a race between independent accumulators,
  one per response. On every trial, accumulator \eqn{i} starts at a point
  drawn uniformly from \eqn{[0, A_i]}, rises linearly at a drift rate drawn
  from a normal distribution with mean \code{mean_v} and standard deviation
  \code{sd_v} (optionally truncated to positive values), and finishes when it
  reaches its threshold \eqn{b_i}. The first accumulator to finish gives the
  response; its finishing time plus a non-decision time, uniform on
  \eqn{[t_0, t_0 + s_{t0}]}{[t0, t0 + st0]}, gives the response time. Times
  (\code{t0}, \code{st0} and every response time) are in seconds, and drift
  rates in units of evidence per second: the help pages, their defaults
  (such as the time grid from 0 to 10) and the data checks assume seconds.

  \strong{Four layers} share one compiled engine.
  \enumerate{
    \item \emph{Matrix routines}, for one parameter matrix with one column
      per accumulator and the rows \code{A}, \code{b}, \code{mean_v},
      \code{sd_v}, \code{st0}, \code{t0}:
      \code{\link{fptpdf}}, \code{\link{fptcdf}} (one accumulator's finishing
      time), \code{\link{dlba}}, \code{\link{n1PDF}} (densities of winning the
      race), \code{\link{theoretical_dlba}}, \code{\link{theoretical_plba}},
      \code{\link{plba}}, \code{\link{dlba_inverse_external}} (the race on a
      time grid) and \code{\link{rlba_r}} (random trials). Their results,
      random draws and messages are fixed: scripts written for them give
      the same numbers from the same seed. Invalid parameters are answered
      the way each page describes (a printed table and zeros, or no check
      at all), not with an error.
    \item \emph{The standard family} \code{\link{dLBA}}, \code{\link{pLBA}}, \code{\link{qLBA}},
      \code{\link{rLBA}}, with the arguments of the rtdists package: the defective
      density, distribution and quantile function of each response, and
      random trials, of the LBA as the literature defines it, with normal
      or other drift-rate distributions (Terry et al., 2015). Every invalid
      argument is an error that names it.
    \item \emph{Designs and fitting}: \code{\link{build_model}} describes an
      experiment (its factors, responses and which parameters vary with
      which conditions, in the style of Heathcote et al., 2019, or, with
      \code{formula =}, one R formula per parameter over factors and numeric
      covariates, so that parameters follow the trial; see
      \code{\link{lba_formula_fit}} for the fits of such models);
      \code{\link{log_likelihood}} gives the log-likelihood of observed
      trials under it; \code{\link{fit_lba}} fits it by maximum likelihood,
      to one participant or, with \code{by =}, to each of many (in parallel
      through the future framework); \code{\link[=predict.lba_fit]{predict}} and
      \code{plot(fit, type = "qp")} set the fit's predicted response
      probabilities and quantiles beside the data;
      \code{\link[=simulate.rt_model]{simulate}} draws
      data sets from a model or a fit. \code{\link{simulate_lba_trials}}
      and \code{\link{validate_lba_parameters}}, with their fixed
      contract, simulate trials for every condition and check a parameter
      vector.
    \item \emph{Hierarchical Bayesian estimation}: \code{\link{sample_lba}}
      samples every participant's parameters and their group distribution
      at once, by Stan's No-U-Turn sampler on the likelihood's exact
      gradients (the default; needs \pkg{rstan}) or by the \pkg{pmwg}
      sampler on this package's likelihood, warning when the diagnostics
      are outside their usual limits;
      \code{\link[=loo.lba_samples]{loo}} compares such models by PSIS-LOO.
  }

  \strong{Two meanings of st0.} The matrix routines and
  \code{\link{simulate_lba_trials}} draw \emph{one} non-decision time per
  accumulator per call, \code{t0 + st0 * runif(1)}, and use it for every
  time or trial of that call: with \code{st0 > 0} two calls of
  \code{\link{dlba}} at the same times differ, and all trials of one call of
  \code{\link{rlba_r}} share one non-decision time. The standard family and
  the fitting layer follow the model above: \code{\link{dLBA}}, \code{\link{pLBA}},
  \code{\link{qLBA}} and \code{\link{log_likelihood}} integrate the non-decision
  time out (one per trial, shared by the accumulators), and \code{\link{rLBA}}
  draws a new one on every trial. Use the standard family and the fitting
  layer for data analysis; use the matrix routines where their fixed
  results are needed (scripts and results made with them before).
}
\references{
  Brown, S. D. and Heathcote, A. (2008). The simplest complete model of
  choice response time: Linear ballistic accumulation. \emph{Cognitive
  Psychology}, 57(3), 153--178. \doi{10.1016/j.cogpsych.2007.12.002}

  Heathcote, A., Lin, Y.-S., Reynolds, A., Strickland, L., Gretton, M. and
  Matzke, D. (2019). Dynamic models of choice. \emph{Behavior Research
  Methods}, 51(2), 961--985. \doi{10.3758/s13428-018-1067-y}

  Terry, A., Marley, A. A. J., Barnwal, A., Wagenmakers, E.-J., Heathcote,
  A. and Brown, S. D. (2015). Generalising the drift rate distribution for
  linear ballistic accumulators. \emph{Journal of Mathematical Psychology},
  68--69, 49--58. \doi{10.1016/j.jmp.2015.09.002}
}
\seealso{
  \code{vignette("tevrane", package = "Tevrane")}; \code{\link{LBA}} for
  the standard family; \code{\link{fit_lba}} for fitting; \code{\link{rlba_r}} and \code{\link{dlba}} for the matrix
  routines.
}
\examples{
## Layer 1: the matrix routines. Two accumulators, times in seconds.
p <- matrix(c(0.5, 1, 2.4, 1, 0, 0.2,
              0.5, 1, 1.6, 1, 0, 0.2), nrow = 6,
            dimnames = list(c("A", "b", "mean_v", "sd_v", "st0", "t0"), NULL))
dlba(c(0.4, 0.6, 0.8), p)              # density of each response winning
set.seed(1)
trials <- rlba_r(p, n = 1000)          # RT in seconds, R counted from 0
table(trials$R) / 1000

## Layer 2: the standard family, with rtdists' arguments.
dLBA(c(0.4, 0.6, 0.8), response = 1, A = 0.5, b = 1, t0 = 0.2,
     mean_v = c(2.4, 1.6), sd_v = 1, st0 = 0.1)
pLBA(Inf, response = 1, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1)
set.seed(1)
head(rLBA(5, A = 0.5, b = 1, t0 = 0.2, mean_v = c(2.4, 1.6), sd_v = 1, st0 = 0.1))

## Layer 3: a design with two stimuli, fitted to data simulated from it.
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "1", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1, st0 = 0))
truth <- c(A = 0.5, B = 0.6, mean_v.true = 2.5, mean_v.false = 1, t0 = 0.2)
data <- simulate(model, 1000, seed = 2, parameters = truth)   # S, R, RT (seconds)
fit <- fit_lba(model, data)
cbind(truth, estimate = coef(fit))
predict(fit)
}
\keyword{package}
