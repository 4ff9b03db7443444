// The integration kernels the likelihood's code names without qualification:
// the adaptive Gauss-Kronrod rule and the st0 integral of a race density,
// written once below the likelihood (kernels/) because the standard family
// integrates with them too.
#ifndef TEVRANE_LIKELIHOOD_INTEGRATION_H
#define TEVRANE_LIKELIHOOD_INTEGRATION_H

#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"

namespace likelihood {

using lba::density_over_t0;
using lba::gauss_kronrod;
using lba::race_density_at_u;

}  // namespace likelihood

#endif
