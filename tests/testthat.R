library(testthat)
library(Tevrane)

test_check("Tevrane")
