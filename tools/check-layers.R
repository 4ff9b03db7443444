# Checks the floors of src/ that src/README.md draws: every #include "..."
# goes to the same folder or to a folder on a lower floor, no file includes
# itself through a chain of others, and every file in a folder opens only the
# namespace named after its folder (and namespaces nested in it).
#
#   Rscript tools/check-layers.R        (from the package root)

floors <- c(kernels = 0, parallel = 0, design = 0,
            engine = 1,
            standard = 2, routines = 2, simulation = 2,
            likelihood = 3, bridge = 3,
            "." = 4)

files <- list.files("src", pattern = "\\.(h|cpp)$", recursive = TRUE)
folder_of <- function(path) if (grepl("/", path)) sub("/.*", "", path) else "."
unknown <- setdiff(unique(vapply(files, folder_of, "")), names(floors))
if (length(unknown)) stop("folders without a floor: ", paste(unknown, collapse = ", "))

includes <- lapply(files, function(f) {
  lines <- readLines(file.path("src", f), warn = FALSE)
  sub('^#include "([^"]+)".*', "\\1", grep('^#include "', lines, value = TRUE))
})
names(includes) <- files

problems <- character()
for (f in files) {
  from <- folder_of(f)
  for (target in includes[[f]]) {
    if (!file.exists(file.path("src", target))) {
      problems <- c(problems, sprintf("%s includes %s, which does not exist", f, target))
      next
    }
    to <- folder_of(target)
    if (to != from && floors[[to]] >= floors[[from]])
      problems <- c(problems, sprintf("%s (floor %d) includes %s (floor %d)", f, floors[[from]], target,
                                      floors[[to]]))
  }
}

# Cycles between files: depth-first search over the include graph.
state <- setNames(rep(0L, length(files)), files)  # 0 new, 1 on the path, 2 done
visit <- function(f, path) {
  state[[f]] <<- 1L
  for (target in intersect(includes[[f]], files)) {
    if (state[[target]] == 1L) problems <<- c(problems, paste("cycle:", paste(c(path, f, target), collapse = " -> ")))
    else if (state[[target]] == 0L) visit(target, c(path, f))
  }
  state[[f]] <<- 2L
}
for (f in files) if (state[[f]] == 0L) visit(f, character())

# Namespaces: at the top level of a file, only `namespace <folder> {`, so a
# name's folder is read off its qualification. Nested namespaces (detail,
# anonymous) are the file's own. bridge/ also opens Rcpp, whose templates it
# specialises for the generated wrappers. Strings and comments are dropped
# first so that their braces do not count.
also_opens <- list(bridge = "Rcpp")
for (f in files[grepl("/", files)]) {
  folder <- folder_of(f)
  code <- paste(gsub('"([^"\\\\]|\\\\.)*"|\'([^\'\\\\]|\\\\.)*\'|//.*$', "",
                     readLines(file.path("src", f), warn = FALSE)), collapse = "\n")
  tokens <- regmatches(code, gregexpr("namespace\\s*[A-Za-z_0-9:]*\\s*\\{|[{}]", code))[[1]]
  depth <- 0
  for (token in tokens) {
    if (token == "}") {
      depth <- depth - 1
      next
    }
    if (depth == 0 && token != "{") {
      name <- sub("::.*", "", sub("^namespace\\s*([A-Za-z_0-9:]*).*", "\\1", token))
      if (!name %in% c(folder, also_opens[[folder]]))
        problems <- c(problems, sprintf("%s opens namespace %s, not %s", f,
                                        if (nzchar(name)) name else "{} (anonymous)", folder))
    }
    depth <- depth + 1
  }
}

if (length(problems)) {
  writeLines(problems)
  quit(status = 1)
}
cat(length(files), "files: every include stays on its floor or goes down, no include cycle, and each",
    "folder's files open only its namespace\n")
