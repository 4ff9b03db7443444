# Formula models: every LBA parameter (and the contaminant's pc) a linear
# predictor of the trial's factors and numeric covariates, as lm, brms and
# EMC2 write them: list(mean_v ~ M * strength, B ~ E, A ~ 1, t0 ~ 1).
#
# The model object is an rt_model of the factors alone (every parameter "1"),
# whose cells give each trial its accumulators' order (node 1 first) and its
# data terms, with the formulas beside it. Coefficients are named as
# model.matrix names its columns, prefixed by the parameter and a dot:
# mean_v.(Intercept), mean_v.Mfalse, mean_v.Mfalse:strength. M (levels true,
# false: true is the reference) and R (the responses) vary by accumulator.

setClass("rt_formula_model", contains = "rt_model", representation(formula = "list"))

# Links: each parameter's default is its scale in parameter_table (log for
# the positive ones, logit for pc, identity for the drift means); these are
# the links that keep it in its domain.
formula_parameters <- c("A", "B", "mean_v", "sd_v", "st0", "t0", "pc")
allowed_links <- list(A = c("log", "identity"), B = c("log", "identity"), mean_v = c("identity", "log"),
                      sd_v = c("log", "identity"), st0 = c("log", "identity"), t0 = c("log", "identity"),
                      pc = c("logit", "identity"))
formula_rows <- formula_parameters[1:6]

is_formula_model <- function(model) inherits(model, "rt_formula_model")

# The rt_model of the factors that a formula model stands on.
factor_model_of <- function(model) new("rt_model", model = model@model, is_positive_drift = model@is_positive_drift)

build_formula_model <- function(factors, responses, formula, covariates, links, match_map, constants,
                                is_positive_drift, contaminant_range, censor, truncate) {
  formula <- check_formulas(formula)
  covariates <- check_covariates(covariates, factors)
  check_formula_variables(formula, factors, covariates, match_map)
  if (!is.numeric(constants) || (length(constants) && (is.null(names(constants)) || anyNA(names(constants)))))
    refuse("constants must be named numbers")
  if (anyDuplicated(names(constants)))
    refuse("constants give \"", names(constants)[duplicated(names(constants))][1], "\" twice")
  as_parameter <- names(constants) %in% formula_parameters
  fixed_parameters <- constants[as_parameter]
  twice <- intersect(names(fixed_parameters), names(formula))
  if (length(twice)) refuse("parameter ", twice[1], " has a formula and a constant; give one of them, or fix ",
                            "one of its coefficients by name (", twice[1], ".(Intercept) = ...)")
  missing <- setdiff(formula_rows, c(names(formula), names(fixed_parameters)))
  if (length(missing)) refuse("formula lacks the LBA parameter ", missing[1], " (give it a formula or a constant)")
  check_constant_domains(fixed_parameters[names(fixed_parameters) != "pc"], "lba")
  if ("pc" %in% names(fixed_parameters) && !(fixed_parameters[["pc"]] >= 0 && fixed_parameters[["pc"]] <= 1))
    refuse("constant pc = ", format(fixed_parameters[["pc"]]), " is outside the domain of pc (a probability from 0 to 1)")
  not_finite <- which(!is.finite(constants[!as_parameter]))
  if (length(not_finite)) refuse("constant ", names(constants[!as_parameter])[not_finite[1]], " = ",
                                 format(constants[!as_parameter][[not_finite[1]]]), " must be a finite number")
  check_used_covariates(formula, covariates)

  uses_pc <- "pc" %in% c(names(formula), names(fixed_parameters))
  links <- check_links(links, names(formula), names(fixed_parameters), uses_pc)
  if (!is.null(contaminant_range) && !uses_pc)
    refuse("contaminant_range needs the contaminant parameter pc in formula or constants")
  base_map <- setNames(as.list(rep("1", length(formula_rows))), formula_rows)
  if (uses_pc) base_map$pc <- "1"
  base <- build_model(factors, responses, base_map, match_map = match_map, is_positive_drift = is_positive_drift,
                      contaminant_range = contaminant_range, censor = censor, truncate = truncate)

  # A constant parameter is ~ 1 on the identity scale, its intercept fixed.
  for (p in names(fixed_parameters)) {
    formula[[p]] <- stats::as.formula(paste(p, "~ 1"))
    links[[p]] <- "identity"
  }
  parameters <- intersect(c(formula_rows, "pc"), names(formula))
  match <- base@model@match_map$M
  reference <- reference_frame(factors, responses, match, covariates)
  terms <- lapply(setNames(parameters, parameters), function(p) {
    rhs <- stats::delete.response(stats::terms(formula[[p]]))
    if (p == "pc" && any(c("M", "R") %in% all.vars(rhs)))
      refuse("pc is one share per trial: its formula may not use M or R")
    check_fixed_transforms(p, rhs, reference)
    columns <- colnames(stats::model.matrix(rhs, reference))
    if (!length(columns))
      refuse("the formula of ", p, " has no terms (", p, " ~ 0); give ", p, " a constant instead (constants = c(",
             p, " = ...))")
    list(terms = rhs, link = links[[p]], coefficients = paste0(p, ".", columns))
  })
  coefficients <- unlist(lapply(terms, `[[`, "coefficients"), use.names = FALSE)
  if (anyDuplicated(coefficients))
    refuse("coefficient ", coefficients[duplicated(coefficients)][1], " comes twice from the formulas (a covariate's ",
           "name is that of a factor's column of the design matrix); rename the covariate")
  fixed <- c(setNames(fixed_parameters, sprintf("%s.(Intercept)", names(fixed_parameters))),
             constants[!as_parameter])
  if (anyDuplicated(names(fixed)))
    refuse("constants fix \"", names(fixed)[duplicated(names(fixed))][1], "\" twice (as a parameter and by name)")
  stray <- setdiff(names(fixed), coefficients)
  if (length(stray)) refuse("constant \"", stray[1], "\" names no parameter and no coefficient (coefficients: ",
                            paste(coefficients, collapse = ", "), ")")
  methods::new("rt_formula_model", base,
               formula = list(parameters = terms, covariates = covariates, coefficients = coefficients,
                              fixed = fixed))
}

# formula: a list of two-sided formulas, one per parameter.
check_formulas <- function(formula) {
  if (inherits(formula, "formula")) formula <- list(formula)
  if (!is.list(formula) || !length(formula) ||
      !all(vapply(formula, function(f) inherits(f, "formula") && length(f) == 3, logical(1))))
    refuse("formula must be a list of two-sided formulas, one per parameter, e.g. list(mean_v ~ M * x, B ~ 1)")
  parameters <- vapply(formula, function(f) paste(deparse(f[[2]]), collapse = ""), character(1))
  unknown <- setdiff(parameters, formula_parameters)
  if (length(unknown)) refuse("formula names \"", unknown[1], "\", which is no parameter of the LBA (",
                              paste(formula_parameters, collapse = ", "), ")")
  if (anyDuplicated(parameters)) refuse("formula gives parameter ", parameters[duplicated(parameters)][1], " twice")
  setNames(formula, parameters)
}

check_covariates <- function(covariates, factors) {
  if (!is.character(covariates) || anyNA(covariates)) refuse("covariates must be the names of numeric columns")
  clash <- intersect(covariates, c(names(factors), "M", "R", data_columns))
  if (length(clash)) refuse("covariate \"", clash[1], "\" has the name of a factor or of a column of the data")
  covariates
}

# Every variable of a formula is a factor, M, R or a covariate.
check_formula_variables <- function(formula, factors, covariates, match_map) {
  for (p in names(formula)) {
    used <- all.vars(formula[[p]][[3]])
    unknown <- setdiff(used, c(names(factors), "M", "R", covariates))
    if (length(unknown)) refuse("the formula of ", p, " uses \"", unknown[1], "\", which is no factor, M, R or ",
                                "covariate (declare numeric covariates in covariates = )")
    if ("M" %in% used && is.null(match_map$M))
      refuse("the formula of ", p, " uses M, so match_map$M must name the matching response of every level ",
             "of one factor, e.g. list(M = list(s1 = \"r1\", s2 = \"r2\"))")
  }
}

# Every declared covariate is used by some formula: an unused one would
# split trials into covariate rows for nothing and be required in the data.
check_used_covariates <- function(formula, covariates) {
  used <- unique(unlist(lapply(formula, function(f) all.vars(f[[3]]))))
  unused <- setdiff(covariates, used)
  if (length(unused)) refuse("covariate \"", unused[1], "\" is declared in covariates but no formula uses it")
}

# Terms whose values depend on all the data at once (poly, ns, scale: their
# predvars differ from their variables) would be computed anew on each set of
# covariate rows, so a trial's parameters would depend on the other trials;
# offsets would be left out of the linear predictor. Both are refused.
check_fixed_transforms <- function(p, rhs, reference) {
  if (!is.null(attr(rhs, "offset")))
    refuse("the formula of ", p, " has an offset(), which formula models do not take; give the offset's ",
           "coefficient as a constant instead (a covariate with a fixed coefficient)")
  variables <- attr(rhs, "variables")
  if (length(variables) < 2) return(invisible())
  # A probe with distinct covariate values, so that poly and ns can be built.
  probe <- reference[rep(seq_len(nrow(reference)), length.out = max(24, nrow(reference))), , drop = FALSE]
  numeric <- vapply(probe, is.numeric, logical(1))
  probe[numeric] <- lapply(probe[numeric], function(x) seq(1, 2, length.out = length(x)))
  predvars <- tryCatch(suppressWarnings(attr(stats::terms(stats::model.frame(rhs, probe)), "predvars")),
                       error = function(e) NULL)
  if (is.null(predvars)) return(invisible())
  differ <- which(!mapply(identical, as.list(variables)[-1], as.list(predvars)[-1]))
  if (length(differ))
    refuse("the formula of ", p, " uses ", paste(deparse(variables[[differ[1] + 1]]), collapse = ""),
           ", whose values depend on all the trials at once (as poly, ns and scale do); compute it as a column ",
           "of the data and declare it a covariate, or write a polynomial as x + I(x^2)")
}

# links: NULL, or a named list or character vector of links by parameter;
# only parameters with a formula take one.
check_links <- function(links, parameters, constant, uses_pc) {
  chosen <- setNames(as.list(parameter_fact(formula_parameters, "scale", "identity")), formula_parameters)
  if (is.null(links)) return(chosen)
  if (!(is.character(links) || is.list(links)) || is.null(names(links)))
    refuse("links must be named by parameter, e.g. links = c(B = \"identity\")")
  if (anyDuplicated(names(links))) refuse("links give ", names(links)[duplicated(names(links))][1], " twice")
  for (p in names(links)) {
    if (!(p %in% formula_parameters)) refuse("links names \"", p, "\", which is no parameter of the LBA")
    if (p %in% constant) refuse("links give a link for ", p, ", which is a constant (on its own scale); ",
                                "give ", p, " a formula to give it a link")
    if (p == "pc" && !uses_pc) refuse("links give a link for pc, but the model has no pc (in formula or constants)")
    link <- links[[p]]
    if (!is.character(link) || length(link) != 1 || !(link %in% allowed_links[[p]]))
      refuse("the link of ", p, " must be one of ", paste(allowed_links[[p]], collapse = ", "),
             "; other links map outside its domain")
    chosen[[p]] <- link
  }
  chosen
}

# Every condition and accumulator with each covariate 1: the rows that name
# the model matrices' columns.
reference_frame <- function(factors, responses, match, covariates) {
  grid <- condition_grid(factors)$grid
  covariate_frame(grid[rep(seq_len(nrow(grid)), each = length(responses)), , drop = FALSE],
                  rep(seq_along(responses), nrow(grid)), factors, responses, match,
                  lapply(setNames(covariates, covariates), function(x) 1))
}

# Rows of (condition levels, accumulator) as model.matrix reads them: the
# factors with the model's levels, M and R per accumulator, the covariates.
covariate_frame <- function(levels, accumulator, factors, responses, match, covariates) {
  frame <- lapply(names(factors), function(f) factor(levels[[f]], levels = factors[[f]]))
  names(frame) <- names(factors)
  frame$R <- factor(responses[accumulator], levels = responses)
  if (!is.null(match)) {
    owner <- names(factors)[vapply(factors, function(l) setequal(l, names(match)), logical(1))]
    matches <- unlist(match)[as.character(levels[[owner]])] == responses[accumulator]
    frame$M <- factor(ifelse(matches, "true", "false"), levels = c("true", "false"))
  }
  as.data.frame(c(frame, covariates), optional = TRUE)
}

# A parameter's value from its linear predictor, and back.
inverse_link <- function(link, eta) switch(link, log = exp(eta), logit = stats::plogis(eta), eta)
link_scale <- function(link, value) switch(link, log = log(value), logit = stats::qlogis(value), value)

# The coefficients a fit moves: all but the fixed ones.
formula_free_parameters <- function(model) {
  f <- model@formula
  setdiff(f$coefficients, names(f$fixed))
}

# Full coefficient vectors (rows) from free ones, the fixed coefficients
# put in.
full_coefficients <- function(model, parameters) {
  f <- model@formula
  parameters <- as.matrix(parameters)
  full <- matrix(0, length(f$coefficients), ncol(parameters))
  free <- !(f$coefficients %in% names(f$fixed))
  full[free, ] <- parameters
  full[!free, ] <- f$fixed[f$coefficients[!free]]
  full
}

setMethod("show", "rt_formula_model", function(object) {
  spec <- object@model
  f <- object@formula
  cat("An rt_model of type lba with formulas\n")
  cat("Factors:\n")
  for (name in names(spec@factors)) cat("  ", name, ": ", paste(spec@factors[[name]], collapse = ", "), "\n", sep = "")
  cat("Responses: ", paste(spec@accumulators, collapse = ", "), "\n", sep = "")
  if (length(f$covariates)) cat("Covariates: ", paste(f$covariates, collapse = ", "), "\n", sep = "")
  cat("Formulas (link):\n")
  for (p in names(f$parameters))
    cat("  ", p, " ~ ", paste(deparse(f$parameters[[p]]$terms[[2]]), collapse = " "), " (", f$parameters[[p]]$link,
        ")\n", sep = "")
  free <- formula_free_parameters(object)
  cat("Free coefficients (", length(free), "): ", paste(free, collapse = ", "), "\n", sep = "")
  cat("Fixed: ", if (length(f$fixed)) paste(names(f$fixed), format(f$fixed), sep = " = ", collapse = ", ")
      else "none", "\n", sep = "")
  show_data_terms(spec)
  invisible(object)
})
