/*
 * Holds one constant Chebyshev rule that the panel builders share.
 */
#include "likelihood/shared_st0_panels.h"

namespace likelihood {

const st0_panel_rule& st0_panels_rule() {
  // Concurrent first calls wait for one construction.
  static const st0_panel_rule rule;
  return rule;
}

}  // namespace likelihood
