# When the package loads: the default thread count, by R's rules for this
# process (a future worker gets 1).
.onLoad <- function(libname, pkgname) .lba_default_threads(available_threads())

# The compiled library's workers are stopped as it unloads (R_unload_Tevrane).
.onUnload <- function(libpath) library.dynam.unload("Tevrane", libpath)
