// validate_lba_parameters: does a free-parameter vector give valid LBA
// parameters in every cell of a model?
#include <Rcpp.h>

#include "design/compiled_model.h"
#include "design/design_checks.h"
#include "design/fill_cell.h"
#include "design/model_readers.h"
#include "engine/lba_class.h"
#include "engine/random_number_contract.h"

using namespace Rcpp;

// [[Rcpp::export(.validate_lba_parameters)]]
bool validate_lba_parameters(const S4& rt_model, const NumericVector& parameters, bool debug) {
  std::shared_ptr<design::design_class> design = design::new_design_light_rt_model(rt_model);
  // Comes before the loop, so that fill_cell only runs on a vector whose length has been checked
  // against the design.
  design::check_parameter_length(*design, parameters.size());
  design::check_engine_design(*design, "validate_lba_parameters");

  const std::shared_ptr<design::compiled_model> model = design::read_compiled_model(rt_model);
  const std::vector<double> values = as<std::vector<double>>(parameters);
  engine::lba_class engine = engine::new_default_engine();
  // Without cells the loop would never run and the vector would pass unchecked, so an empty design
  // counts as invalid.
  if (design->n_cells == 0) return false;

  for (uint64_t i = 0; i < design->n_cells; ++i) {
    // One engine serves all cells in turn: its parameters must be replaced before each validation,
    // or the previous cell's would be judged again.
    engine.set_parameters(design::fill_cell(*design, i, values), model->is_positive_drift);
    if (!engine.validate_parameters(debug)) {
      // Printed whatever debug is; the first invalid cell ends the search, so later ones go
      // unreported.
      Rcout << "Invalid LBA parameters at the condition, " << design->cell_names[i] << ": \n";
      engine.print_parameters("");
      return false;
    }
  }
  return true;
}
