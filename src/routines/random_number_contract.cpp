/*
 * Hands out engines by value for one call, or by reference to separate function-local statics
 * whose state persists.
 */
#include "routines/random_number_contract.h"

namespace routines {

lba::lba_class new_call_engine() { return lba::new_default_engine(); }

lba::lba_class& n1PDF_engine() {
  static lba::lba_class engine = lba::new_default_engine();
  return engine;
}

lba::lba_class& simulate_lba_trials_engine() {
  static lba::lba_class engine = lba::new_default_engine();
  return engine;
}

}  // namespace routines
