// Where the routines' random draws come from. A seed set in R reproduces every
// result because the draws below happen in this order and nowhere else:
//
//  - every engine starts as the built-in two-accumulator engine, and building
//    it draws two uniforms (its non-decision times);
//  - every set_parameters draws one uniform per accumulator (t0 + st0 * U),
//    whatever st0 is; set_parameters_at_t0 draws nothing;
//  - the samplers draw what lba_sampling.cpp says (start points, then drifts;
//    or one uniform per trial by inverse transform);
//  - n1PDF and simulate_lba_trials each keep one engine between calls, built
//    (with its two draws) on their first call only, so only the first call
//    of each after loading the library draws those two.
//
// The routines take their engines from here, so that the draws a call makes
// can be read off in one place.
#ifndef TEVRANE_ROUTINES_RANDOM_NUMBER_CONTRACT_H
#define TEVRANE_ROUTINES_RANDOM_NUMBER_CONTRACT_H

#include "engine/lba_class.h"

namespace routines {

// A new engine for one call: the built-in set, two uniform draws.
lba::lba_class new_call_engine();

// The engines kept for the life of the library, one per routine. The first
// call of each builds its engine (two uniform draws); later calls draw nothing
// here. Every use reloads all the parameters it needs.
lba::lba_class& n1PDF_engine();
lba::lba_class& simulate_lba_trials_engine();

}  // namespace routines

#endif
