# The values a constant of an LBA model may take: a constant outside its
# parameter's domain would build a model that no data can be fitted with,
# and the fit's complaint about its start values would not name it.

# A parameter's domain as these checks read it: the lower end and whether
# the end is excluded (parameter_table); NULL for a parameter the table
# does not hold.
lba_domain <- function(parameter) {
  row <- match(parameter, parameter_table$parameter)
  if (is.na(row)) NULL else c(parameter_table$lower[row], parameter_table$open[row])
}

domain_text <- function(domain)
  if (domain[1] == -Inf) "a finite number" else sprintf("a finite number %s %g", if (domain[2]) ">" else ">=", domain[1])

# TRUE where value is in the domain (finite, above the lower end).
in_domain <- function(value, domain) is.finite(value) & (if (domain[2]) value > domain[1] else value >= domain[1])

# Stops at the first constant outside its parameter's domain, naming it; in
# models of other types a constant must be finite.
check_constant_domains <- function(constants, type) {
  parameter <- entry_parameter(names(constants))
  for (i in seq_along(constants)) {
    domain <- if (type == "lba") lba_domain(parameter[i]) else c(-Inf, 0)
    if (is.null(domain)) domain <- c(-Inf, 0)
    if (!in_domain(constants[[i]], domain))
      refuse("constant ", names(constants)[i], " = ", format(constants[[i]]), " is outside the domain of ",
             parameter[i], " (", domain_text(domain), ")")
  }
}
