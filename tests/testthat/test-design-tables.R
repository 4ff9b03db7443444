# The compiled design's table of which entry feeds each cell, parameter and
# accumulator, which the R front end reads instead of model_boolean.

test_that("the entry table of the worked design follows model_boolean: the j-th marked entry feeds row j", {
  for (type in c("lba", "fastdm")) {
    model <- worked_model(type, cells = c("s1.r2", "s1.r1"))
    entries <- Tevrane:::.design_tables(model)
    expect_identical(dimnames(entries), list(c("s1.r2", "s1.r1"), c("A", "B", "mean_v", "sd_v", "st0", "t0"),
                                             c("r1", "r2")))
    # Accumulators in the model's order whatever the cells' slots: r1 takes
    # mean_v.1 (entry 3), r2 mean_v.2 (entry 4), in both cells.
    expect_identical(entries[, "mean_v", ], matrix(c(3L, 3L, 4L, 4L), 2, dimnames = dimnames(entries)[c(1, 3)]))
    mb <- model@model@model_boolean
    for (cell in 1:2) for (a in 1:2) expect_identical(unname(entries[cell, , a]), which(mb[cell, , a]))
  }
  expect_null(Tevrane:::.design_tables(worked_model("hyper")))
})

test_that("a builder-made design's table names, for every cell and accumulator, the entries of its levels", {
  model <- two_by_two()
  entries <- Tevrane:::.design_tables(model)
  names_of <- function(cell, accumulator)
    unname(model@model@parameter_x_condition_names[entries[cell, , accumulator]])
  expect_identical(names_of("s2.r1", "r1"), c("A", "B.r1", "mean_v.false", "sd_v", "st0", "t0"))
  expect_identical(names_of("s2.r1", "r2"), c("A", "B.r2", "mean_v.true", "sd_v", "st0", "t0"))
})

test_that("the front end words a start of the wrong length as the compiled routines do", {
  expect_identical(Tevrane:::.parameter_length_message(5, 4),
                   conditionMessage(error_of(validate_lba_parameters(worked_model(), worked_parameters[1:4]))))
})
