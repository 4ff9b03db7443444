// Where the engine's hidden random draws happen: the draws that no result
// shows but that move R's stream. The engine's routines (dlba, n1PDF, rlba_r,
// simulate_lba_trials and the others on lba_class) reproduce their results
// from a seed set in R because these draws happen in this order and nowhere
// else:
//
//  - every engine starts as the built-in two-accumulator engine, and building
//    it draws two uniforms (its non-decision times), in new_default_engine;
//  - every set_parameters draws one uniform per accumulator, in accumulator
//    order, for its non-decision time t0 + st0 * U, whatever st0 is (also
//    0), in draw_non_decision_times; set_parameters_at_t0 draws nothing;
//  - n1PDF and simulate_lba_trials each keep one engine between calls, built
//    (with its two draws) on their first call only, so only the first call
//    of each after loading the library draws those two.
//
// The draws that make the trials themselves (start points, then drifts, or
// one uniform per trial by inverse transform) are the samplers' own, in
// lba_sampling.cpp and tnorm_class.cpp.
#ifndef TEVRANE_ENGINE_RANDOM_NUMBER_CONTRACT_H
#define TEVRANE_ENGINE_RANDOM_NUMBER_CONTRACT_H

#include <vector>

#include "engine/lba_class.h"

namespace engine {

// The built-in engine every routine starts from (A 1.2, b 1.5, mean_v 2.4
// and 2.0, sd_v 1, st0 0, t0 0.05, both drifts truncated, grid c(0, 10,
// 0.01)); building it draws two uniforms.
lba_class new_default_engine();

// t0_sampled[i] = t0[i] + st0[i] * U for every accumulator i in order, one
// uniform U each. t0_sampled holds as many entries as t0 and st0.
void draw_non_decision_times(const std::vector<double>& t0, const std::vector<double>& st0,
                             std::vector<double>& t0_sampled);

// The engines kept for the life of the library, one per routine. The first
// call of each builds its engine (two uniform draws); later calls draw nothing
// here. Every use reloads all the parameters it needs.
lba_class& n1PDF_engine();
lba_class& simulate_lba_trials_engine();

}  // namespace engine

#endif
