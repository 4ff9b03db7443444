# When the package loads: the default thread count, by R's rules for this
# process (a future worker gets 1).
.onLoad <- function(libname, pkgname) .lba_default_threads(available_threads())
