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
