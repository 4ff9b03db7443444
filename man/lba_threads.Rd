\name{lba_threads}
\alias{lba_threads}
\title{Number of threads of the likelihood and density loops}
\description{
  Sets or reports the number of threads on which \code{\link{log_likelihood}}
  (and so \code{\link{fit_lba}}) and the standard family's \code{dLBA},
  \code{pLBA} and \code{qLBA} spread their trials: at most this many, fewer
  for little work.
}
\usage{
lba_threads(n = NULL)
}
\arguments{
  \item{n}{\code{NULL} to ask; a whole number from 1 to 1024 to set the
    count; 0 to go back to the default.}
}
\details{
  \strong{The default} is the number of cores this R process may use by the
  rules of R's parallel ecosystem, as \code{parallelly::availableCores()}
  gives them when the package loads or at \code{lba_threads(0)}: the CPU
  affinity, cgroups limits, job schedulers' limits (such as
  \env{SLURM_CPUS_PER_TASK}), and at most 2 while \command{R CMD check} limits
  the cores a package may use (\env{_R_CHECK_LIMIT_CORES_}); also no more
  than \env{OMP_NUM_THREADS} when it is set. At each call, the default is
  further held to the option \code{mc.cores} when it is set, which
  \pkg{future} sets to 1 in its workers: a \code{future_lapply} over fits,
  \code{fit_lba(by = )} and the chains of \code{sample_lba(sampler = "pmwg")}
  on a multisession or multicore plan run each worker on one thread.
  \code{sample_lba(sampler = "nuts")} instead gives each chain's
  participants the count set here, or else its share of the cores (see
  \code{sampler} in \code{\link{sample_lba}}). In a process forked from
  the one that set the count (\code{parallel::mclapply}, \pkg{future}'s
  multicore plan) the loops run on one thread, as \pkg{data.table}'s do,
  unless \code{lba_threads(n)} is called in the child. A count set with
  \code{lba_threads(n)} overrides the default.

  \strong{Little work stays on one thread.} Waking a second thread costs more
  than it saves below about 2,000 trials of the likelihood (measured in
  \file{bench/threads.R}), so a loop takes one thread per 1,024 units of work
  at the most, a unit being about one trial's density (a distribution value
  of \code{pLBA}, a quantile and a censoring or truncation probability count
  as more). The option \code{Tevrane.throttle} (a number \eqn{\ge}{>=} 1)
  changes the 1,024; any other value of it is ignored.

  \strong{Threads that share the machine.} The loops run on worker threads
  of the package's own, next to R's thread. A worker joins a call only when
  it gets a core before the work runs out, and the call ends when the last
  piece of work is done: on a machine whose cores are busy with other
  processes, a worker that waits for a core does not hold the call up. One
  that loses its core in the middle of a block of trials still does, and so
  do workers that take R's own core. The work of a call runs in rounds of up
  to 512 blocks. A round with workers that took longer than its blocks took
  in processor time, summed over the threads that ran them (what R's thread
  alone would have taken, had it kept its core), is followed by rounds of
  the same loop and size on R's thread alone: 1, then 3, 7 and so on up to
  1,023 of them while such losses repeat, each round with workers that loses
  nothing stepping the wait down again. So on a loaded machine a call costs
  about what one thread costs (measured in \file{bench/threads.R} with one
  busy process per core); on an idle machine the threads share the
  processor time and no round loses.
  Between calls the workers sleep; they do not spin and take no core from
  other processes.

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
}
\section{Invalid input}{
  Any other \code{n} (negative, fractional, above 1024, missing or not a
  number) is the error \code{"n must be one whole number of threads from 1
  to 1024, or 0 for the default"}, and the count stays as it was.
}
\value{
  \code{lba_threads()}: the number of threads a call with enough work runs
  on now. \code{lba_threads(n)}:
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
