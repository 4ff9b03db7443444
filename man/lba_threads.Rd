\name{lba_threads}
\alias{lba_threads}
\title{Number of threads of the likelihood and density loops}
\description{
  Sets or reports the number of threads on which \code{\link{log_likelihood}}
  (and so \code{\link{fit_lba}}) and the standard family's \code{dLBA},
  \code{pLBA} and \code{qLBA} spread their trials.
}
\usage{
lba_threads(n = NULL)
}
\arguments{
  \item{n}{\code{NULL} to ask; a whole number from 1 to 1024 to set the
    count; 0 to go back to the default.}
}
\details{
  The default is the number of processors this R process may run on as
  OpenMP sees them (its CPU affinity, \env{OMP_NUM_THREADS} and
  \env{OMP_THREAD_LIMIT} are respected), and at most 2 while \command{R CMD
  check} limits the cores a package may use (\env{_R_CHECK_LIMIT_CORES_} set).
  A package built without OpenMP runs on one thread whatever the setting, and
  \code{lba_threads()} reports 1.

  \strong{The same numbers on any number of threads.} The trials are cut
  into fixed blocks (the same blocks whatever the thread count), each block
  is summed by one thread, and the block sums are added in a fixed order
  afterwards. A log-likelihood therefore does not change, not even in its
  last bit, when the thread count does.

  The threads run only compiled code that reads its inputs and writes its
  own results; they never call into R. The user can interrupt a long call
  between rounds of blocks. Functions that draw random numbers
  (\code{\link{rlba_r}}, \code{\link{simulate_lba_trials}}, \code{rLBA})
  always run on R's thread, so that a seed reproduces their results.

  On a machine that is busy with other work, more threads can make a call
  slower: a call waits for its slowest thread.
}
\section{Invalid input}{
  Any other \code{n} (negative, fractional, above 1024, missing or not a
  number) is the error \code{"n must be one whole number of threads from 1
  to 1024, or 0 for the default"}, and the count stays as it was.
}
\value{
  \code{lba_threads()}: the number of threads in use. \code{lba_threads(n)}:
  the number in use before the call, invisibly.
}
\seealso{\code{\link{log_likelihood}}, \code{\link{fit_lba}}}
\examples{
lba_threads()              # the count in use
old <- lba_threads(1)      # one thread from now on
model <- build_model(
  factors = list(S = c("s1", "s2")), responses = c("r1", "r2"),
  parameter_map = list(A = "1", B = "R", mean_v = "M", sd_v = "1", st0 = "1", t0 = "1"),
  match_map = list(M = list(s1 = "r1", s2 = "r2")),
  constants = c(sd_v = 1))
truth <- c(A = 0.5, B.r1 = 0.6, B.r2 = 0.8, mean_v.true = 2.5, mean_v.false = 1,
           st0 = 0.1, t0 = 0.2)
set.seed(1)
trials <- prepare_trials(model, simulate_lba_trials(model, replace(truth, "st0", 0), 2000))
one <- log_likelihood(model, truth, trials)
lba_threads(2)
identical(log_likelihood(model, truth, trials), one)   # TRUE
lba_threads(0)             # back to the default
}
