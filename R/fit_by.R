# Fitting many participants: one fit per level of a column of the data,
# through the future framework, so that the user's plan decides where the
# fits run (sequentially, on the cores of one machine, on a cluster).

# by names one column of data, whose groups are fitted or sampled ("fit",
# "sample") one by one.
check_by_column <- function(data, by, verb) {
  if (!is.character(by) || length(by) != 1 || is.na(by))
    stop("by must name one column of data, e.g. by = \"subject\"", call. = FALSE)
  if (!is.data.frame(data))
    stop("data must be a data frame of trials with a column ", by, " to ", verb, " by; it is ",
         what_data_is(data), call. = FALSE)
  if (!(by %in% names(data))) stop("data has no column ", by, " to ", verb, " by", call. = FALSE)
}

fit_lba_by <- function(model, data, by, call, ...) {
  check_by_column(data, by, "fit")
  for (package in c("future.apply", "progressr"))
    if (!requireNamespace(package, quietly = TRUE))
      stop("fit_lba(by = ) needs the package ", package, call. = FALSE)
  groups <- data[[by]]
  if (anyNA(groups)) stop("data$", by, " has missing values", call. = FALSE)
  keys <- if (is.factor(groups)) levels(droplevels(groups)) else as.character(sort(unique(groups)))
  parts <- split(data, factor(as.character(groups), levels = keys))
  arguments <- list(...)

  progress <- progressr::progressor(along = keys)
  main_process <- Sys.getpid()
  fits <- future.apply::future_lapply(keys, function(key) {
    # In a worker process the fits themselves run the likelihood on one
    # thread: the plan already shares the cores out among the workers.
    if (Sys.getpid() != main_process) {
      one_thread_until_exit()
    }
    fit <- tryCatch(naming_participant(do.call(fit_lba, c(list(model, parts[[key]]), arguments)), by, key),
                    error = function(e) structure(list(error = conditionMessage(e)), class = "lba_fit_failure"))
    progress(sprintf("%s = %s", by, key))
    # The call that fits this participant alone, for print and update().
    if (!fit_failed(fit)) {
      fit$call <- call
      fit$call$by <- NULL
      fit$call$data <- call("subset", call$data, call("==", as.name(by), key))
    }
    fit
  }, future.seed = TRUE, future.packages = "Tevrane")
  names(fits) <- keys
  structure(fits, class = "lba_fits", by = by, model = model, call = call)
}

# Warnings and messages raised while evaluating expr, given again with the
# participant they are about ("subject = 3: ...").
naming_participant <- function(expr, by, key) {
  prefix <- sprintf("%s = %s: ", by, key)
  withCallingHandlers(expr,
    warning = function(w) {
      warning(paste0(prefix, conditionMessage(w)), call. = FALSE)
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      message(prefix, conditionMessage(m), appendLF = FALSE)
      invokeRestart("muffleMessage")
    })
}

fit_failed <- function(fit) inherits(fit, "lba_fit_failure")

coef.lba_fits <- function(object, ...) {
  free <- free_parameters(attr(object, "model"))
  out <- matrix(NA_real_, length(object), length(free), dimnames = list(names(object), free))
  for (key in names(object)) if (!fit_failed(object[[key]])) out[key, ] <- coef(object[[key]])
  out
}

# The sum over participants, with the sum of their free parameters as df; NA
# when a fit failed.
logLik.lba_fits <- function(object, ...) {
  fitted <- Filter(Negate(fit_failed), unclass(object))
  value <- if (length(fitted) < length(object)) NA_real_ else sum(vapply(fitted, function(f) f$loglik, 0))
  structure(value, df = sum(vapply(fitted, function(f) f$npar, 0L)),
            nobs = sum(vapply(fitted, function(f) f$nobs, 0L)), class = "logLik")
}

# One row per participant and parameter; a failed fit keeps one row per
# parameter with NA and its error message.
as.data.frame.lba_fits <- function(x, ...) {
  by <- attr(x, "by")
  free <- free_parameters(attr(x, "model"))
  rows <- lapply(names(x), function(key) {
    fit <- x[[key]]
    failed <- fit_failed(fit)
    data.frame(by = key, parameter = free,
               estimate = if (failed) NA_real_ else unname(coef(fit)),
               se = if (failed) NA_real_ else unname(fit$se),
               at_bound = if (failed) NA else unname(fit$at_bound),
               converged = if (failed) NA else fit$convergence$code == 0,
               error = if (failed) fit$error else NA_character_,
               stringsAsFactors = FALSE)
  })
  out <- do.call(rbind, rows)
  names(out)[1] <- by
  out
}

print.lba_fits <- function(x, ...) {
  failed <- vapply(x, fit_failed, NA)
  converged <- vapply(x, function(f) !fit_failed(f) && f$convergence$code == 0, NA)
  cat("LBA model fitted by maximum likelihood to ", length(x), " levels of ", attr(x, "by"), "\n", sep = "")
  cat(sum(converged), " converged, ", sum(!failed & !converged), " did not converge, ", sum(failed), " failed\n",
      sep = "")
  for (key in names(x)[failed]) cat("  ", attr(x, "by"), " = ", key, ": ", x[[key]]$error, "\n", sep = "")
  cat("\nEstimates:\n")
  print(coef(x), ...)
  invisible(x)
}
