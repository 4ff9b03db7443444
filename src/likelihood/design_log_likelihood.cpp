#include "likelihood/design_log_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "kernels/first_passage_formula.h"
#include "kernels/race_kinks.h"
#include "kernels/race_view.h"
#include "likelihood/distribution_gradient.h"
#include "kernels/density_over_t0.h"
#include "kernels/gauss_kronrod.h"
#include "likelihood/race_gradient.h"
#include "likelihood/shared_st0_gradient.h"
#include "likelihood/log_sum.h"
#include "likelihood/shared_st0_likelihood.h"
#include "likelihood/st0_density_gradient.h"
#include "parallel/for_each_task.h"
#include "parallel/thread_count.h"
#include "standard/trial_distribution.h"

namespace likelihood {

namespace {

// Distinct times of one cell that one thread evaluates in one go: enough to
// make the hand-over cheap, few enough to share small data among threads.
constexpr std::size_t block_size = 256;

constexpr double infinity = std::numeric_limits<double>::infinity();

// The race's normal drift as the standard family's distribution reads it.
using normal_kernel = kernels::normal_drift<kernels::fast_normal>;

// A run of values of one race kept in race_storage.
template <class T>
struct slot_span {
  const T* first = nullptr;
  std::size_t n = 0;
  const T* data() const { return first; }
  const T* begin() const { return first; }
  const T* end() const { return first + n; }
  const T& operator[](std::size_t k) const { return first[k]; }
};

// The accumulators and non-decision times of every race of a call, in two
// arrays sized once for the most races the call can keep, so that keeping
// a race allocates nothing and its spans stay valid (a formula model keeps
// a race per distinct covariate row and response).
struct race_storage {
  std::vector<kernels::normal_accumulator> accumulators;
  std::vector<double> times;

  // Emptied, with room for n_races races of n_slots accumulators.
  void make_room(std::size_t n_races, std::size_t n_slots) {
    accumulators.clear();
    times.clear();
    accumulators.reserve(n_races * n_slots);
    times.reserve(2 * n_races * n_slots);
  }
};

// The race of node 1 in one cell under one parameter vector, its
// accumulators with their reciprocals (a copy of a loaded engine's, which
// the threads then only read), and what the data terms add to it.
struct cell_race {
  std::size_t cell;
  std::size_t n_accumulators;
  slot_span<kernels::normal_accumulator> accumulators;
  slot_span<double> t0, st0;
  bool fixed_t0;    // st0 = 0 for every accumulator
  bool one_st0;     // one st0 for all accumulators (0 included), as same_st0 tells
  bool shared_st0;  // one st0 the shared-st0 likelihood takes, as shares_st0 tells
  // The contaminant: its share and its density per response inside its range.
  double pc = 0.0, guess_density = 0.0;
  // The probabilities of node 1 winning below and above the censoring
  // bounds (mixture included), and the truncation window's probability in
  // the cell's condition, by which every contribution is divided.
  double below = 0.0, above = 0.0, window = 1.0;
  // With the gradient: the derivatives of below, above, window and of the
  // probability that node 1 wins at all with respect to the cell's engine
  // rows, pc's last (n_engine_rows * n_accumulators + 1 values each); and
  // what the terms shared by the cell's condition (windows, censored trials
  // without a response) add to the log-likelihood's derivatives.
  std::vector<double> d_below, d_above, d_window, d_finishes, d_terms;

  // The race of a filled matrix (the engine's six rows, one column per slot)
  // with the positive-drift flags in slot order: the accumulators an engine
  // loaded at t0 holds, built in place.
  cell_race(std::size_t cell, const std::vector<std::vector<double>>& matrix, const std::vector<bool>& slot_flags,
            bool engine_denominators, race_storage& storage)
      : cell(cell), n_accumulators(matrix[0].size()),
        accumulators(keep_accumulators(matrix, slot_flags, engine_denominators, storage)),
        t0(keep_times(matrix[5], storage)), st0(keep_times(matrix[4], storage)),
        fixed_t0(std::all_of(st0.begin(), st0.end(), [](double s) { return s == 0.0; })),
        one_st0(same_st0(st0.data(), n_accumulators)), shared_st0(!fixed_t0 && shares_st0(st0.data(), n_accumulators)) {}

  // The truncation denominators as the engine computes them (R's pnorm) when
  // engine_denominators, so that a race gives the distribution routines'
  // values to the last bit.
  static slot_span<kernels::normal_accumulator> keep_accumulators(const std::vector<std::vector<double>>& matrix,
                                                                  const std::vector<bool>& slot_flags,
                                                                  bool engine_denominators, race_storage& storage) {
    const std::size_t start = storage.accumulators.size(), n = matrix[0].size();
    const std::vector<double>&A = matrix[0], &b = matrix[1], &mean_v = matrix[2], &sd_v = matrix[3];
    for (std::size_t k = 0; k < n; ++k) {
      if (!slot_flags[k]) {
        storage.accumulators.emplace_back(A[k], b[k], mean_v[k], sd_v[k], 1.0);
      } else if (engine_denominators) {
        storage.accumulators.emplace_back(A[k], b[k], mean_v[k], sd_v[k],
                                          kernels::truncation_denominator<kernels::r_normal>(mean_v[k], sd_v[k]));
      } else {
        storage.accumulators.push_back(kernels::normal_accumulator::truncated(A[k], b[k], mean_v[k], sd_v[k]));
      }
    }
    return {storage.accumulators.data() + start, n};
  }
  static slot_span<double> keep_times(const std::vector<double>& times, race_storage& storage) {
    const std::size_t start = storage.times.size();
    storage.times.insert(storage.times.end(), times.begin(), times.end());
    return {storage.times.data() + start, times.size()};
  }
  // The density of node 1 winning at a finite time, st0 integrated out as
  // the standard family's dLBA does (same rule, same tolerances), so that
  // the log-likelihood is the sum of the trials' own log densities.
  double race_density(double rt, kernels::gauss_kronrod& st0_quadrature) const {
    const node_1_race race{accumulators.data()};
    if (fixed_t0)
      return kernels::race_density_at_u<node_1_race>{race, n_accumulators, 0, t0.data(), st0.data(), rt}(0.0);
    return kernels::density_over_t0(race, n_accumulators, 0, t0.data(), st0.data(), rt, st0_quadrature);
  }

  // The probability that node 1 wins by rt (rt may be Inf): with one st0
  // for the whole race, the standard family's distribution; with st0
  // differing between accumulators, the integral of the density over time.
  double race_distribution(double rt, standard::trial_workspace& w) const {
    if (rt == -infinity) return 0.0;
    kernels::trial_race& race = w.race;
    for (std::size_t k = 0; k < n_accumulators; ++k) {
      const kernels::normal_accumulator& a = accumulators[k];
      race.A[k] = a.A;
      race.b[k] = a.b;
      race.drift_1[k] = a.mean_v;
      race.drift_2[k] = a.sd_v;
      race.denom[k] = a.denom;
      race.t0[k] = t0[k];
      race.st0[k] = st0[k];
    }
    if (one_st0) return standard::trial_distribution<normal_kernel>(w, 0, rt);
    // Cut where an accumulator's non-decision time or its sharp steps enter
    // and leave the spread of its non-decision time.
    const double start = *std::min_element(t0.begin(), t0.end());
    if (!(rt > start)) return 0.0;
    const std::size_t n_kinks =
        kernels::race_kinks(node_1_race{accumulators.data()}, n_accumulators, t0.data(), w.kinks.data(), st0.data());
    kernels::gauss_kronrod& st0_quadrature = w.st0_quadrature;
    auto density = [&](double t) { return race_density(t, st0_quadrature); };
    return std::min(1.0, standard::detail::integral_over_time(density, start, rt, w.kinks.data(), n_kinks,
                                                              w.time_quadrature, w.cuts.data()));
  }
};

// The contaminant's distribution function on its range.
double uniform_distribution(double t, double lower, double upper) {
  if (!(t > lower)) return 0.0;
  if (!(t < upper)) return 1.0;
  return (t - lower) / (upper - lower);
}

// A run of distinct times of one cell under one parameter vector.
struct block {
  std::size_t race;
  std::size_t begin, end;
};

// The contribution of one distinct time from the race density there (0 at
// an infinite time): the mixed density of a finite time, the censored
// probability of an infinite one, divided by the window.
double contribution(const cell_race& cell, double rt, double race_density, const data_terms& terms) {
  double value;
  if (rt == -infinity) {
    value = cell.below;
  } else if (rt == infinity) {
    value = cell.above;
  } else {
    value = race_density;
    if (cell.pc > 0.0) {
      const bool guessable = rt >= terms.contaminant_lower && rt <= terms.contaminant_upper;
      value = (1.0 - cell.pc) * value + (guessable ? cell.guess_density : 0.0);
    }
  }
  return value / cell.window;
}

// The scratch of one thread: its quadratures and the densities of a block.
struct thread_workspace {
  standard::trial_workspace trial;
  // The shared-st0 integrals over the panels where h is too steep to
  // expand: tight, so that the sum stays smooth in the parameters.
  kernels::gauss_kronrod piece_quadrature{1e-12, 0.0, 64};
  std::vector<double> densities;
  // d log(density) of each time of a block with respect to the engine rows
  // of each slot (sized only for calls that take the gradient).
  std::vector<double> d_log;
  // Those derivatives trial by trial, where st0 differs between accumulators.
  st0_density_gradient_workspace st0_gradient;
  // The panels of the shared-st0 likelihood and the scratch of its
  // derivatives, which take each time's share of the gradient.
  shared_st0_workspace shared_st0;
  shared_st0_gradient_workspace shared_st0_gradient;
  std::vector<double> shares;

  thread_workspace(std::size_t n_accumulators, bool with_gradient)
      : trial(n_accumulators), densities(block_size),
        d_log(with_gradient ? block_size * n_engine_rows * n_accumulators : 0),
        st0_gradient(with_gradient ? n_accumulators : 0) {}

  // Room for the densities of n times: a shared-st0 cell's block holds all
  // its times (and takes no d_log).
  void fit(std::size_t n) {
    if (n > densities.size()) densities.resize(n);
  }
};

// One st0 for all accumulators: the densities of the block's ascending
// times (all the cell's) into w.densities, from one set of panels.
void shared_st0_block_densities(const cell_race& cell, const double* rt, std::size_t n, thread_workspace& w) {
  w.fit(n);
  shared_st0_densities(node_1_race{cell.accumulators.data()}, cell.n_accumulators, cell.t0.data(), cell.st0[0], rt,
                       n, w.densities.data(), w.piece_quadrature, w.shared_st0);
}

// Sum of weight * log(max(contribution, min_density)) over the times of a
// block; min_density is the only floor, and the st0 = 0 density is the limit
// of the st0 > 0 one. Writes each unfloored contribution to `out` when given.
double block_log_likelihood(const cell_race& cell, const double* rt, const double* weight, std::size_t n,
                            double min_density, thread_workspace& w, const data_terms& terms, double* out) {
  if (cell.shared_st0) {
    shared_st0_block_densities(cell, rt, n, w);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      w.densities[i] = std::isfinite(rt[i]) ? cell.race_density(rt[i], w.trial.st0_quadrature) : 0.0;
  }
  log_sum sum;
  for (std::size_t i = 0; i < n; ++i) {
    const double value = contribution(cell, rt[i], w.densities[i], terms);
    if (out) out[i] = value;
    sum.add(std::max(value, min_density), weight[i]);
  }
  return sum.value();
}

// The densities of a block's times into w.densities, with what their
// derivatives need: d log(density) of each time with respect to the engine
// rows in w.d_log, or, for a shared-st0 cell, w.shares cleared for the
// times' shares of the gradient, which add_shared_st0_gradient takes once
// they are known (the derivatives are linear in them).
void block_densities_with_gradient(const cell_race& cell, const double* rt, std::size_t n, thread_workspace& w) {
  const std::size_t n_values = n_engine_rows * cell.n_accumulators;
  if (cell.shared_st0) {
    shared_st0_block_densities(cell, rt, n, w);
    w.shares.assign(n, 0.0);
  } else if (cell.fixed_t0) {
    for (std::size_t i = 0; i < n; ++i)
      w.densities[i] = std::isfinite(rt[i]) ? node_1_density_gradient(cell.accumulators.data(), cell.n_accumulators,
                                                                       cell.t0.data(), rt[i],
                                                                       w.d_log.data() + i * n_values)
                                            : 0.0;
  } else {
    // st0 differing between accumulators: the value as block_log_likelihood
    // computes it, the derivatives by their own integral over U.
    for (std::size_t i = 0; i < n; ++i) {
      w.densities[i] = std::isfinite(rt[i]) ? cell.race_density(rt[i], w.trial.st0_quadrature) : 0.0;
      if (w.densities[i] > 0)
        st0_density_gradient(cell.accumulators.data(), cell.n_accumulators, cell.t0.data(), cell.st0.data(), rt[i],
                             w.d_log.data() + i * n_values, w.st0_gradient);
    }
  }
}

// block_log_likelihood, also adding weight * d log(contribution) of every
// time above min_density to `gradient` (the engine rows of each slot,
// n_engine_rows * n_accumulators values, then pc's): value and derivatives
// from one evaluation of each first passage. The window's share is left to
// the caller, which gets the weight of those times in `unfloored`.
double block_log_likelihood_with_gradient(const cell_race& cell, const double* rt, const double* weight,
                                          std::size_t n, double min_density, thread_workspace& w,
                                          const data_terms& terms, double* out, double* gradient,
                                          double& unfloored) {
  const std::size_t n_values = n_engine_rows * cell.n_accumulators;
  block_densities_with_gradient(cell, rt, n, w);
  // A guess's density per unit of pc inside the contaminant's range.
  const double guess_unit = terms.pc ? terms.guess_density(1.0) : 0.0;
  log_sum sum;
  unfloored = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double value = contribution(cell, rt[i], w.densities[i], terms);
    if (out) out[i] = value;
    sum.add(std::max(value, min_density), weight[i]);
    if (!(value > min_density)) continue;
    unfloored += weight[i];
    if (!std::isfinite(rt[i])) {
      // A censored trial: d log of its probability below or above.
      const std::vector<double>& d = rt[i] < 0 ? cell.d_below : cell.d_above;
      const double scale = weight[i] / (rt[i] < 0 ? cell.below : cell.above);
      for (std::size_t m = 0; m <= n_values; ++m) gradient[m] += scale * d[m];
      continue;
    }
    const double g = w.densities[i];
    const bool guessable = rt[i] >= terms.contaminant_lower && rt[i] <= terms.contaminant_upper;
    const double guess = terms.pc && guessable ? guess_unit : 0.0;
    const double mixed = cell.pc > 0.0 ? (1.0 - cell.pc) * g + cell.pc * guess : g;
    if (g > 0) {
      const double share = weight[i] * (1.0 - cell.pc) * g / mixed;
      if (cell.shared_st0) {
        w.shares[i] = share;
      } else {
        for (std::size_t m = 0; m < n_values; ++m) gradient[m] += share * w.d_log[i * n_values + m];
      }
    }
    if (terms.pc) gradient[n_values] += weight[i] * (guess - g) / mixed;
  }
  if (cell.shared_st0)
    add_shared_st0_gradient(node_1_race{cell.accumulators.data()}, cell.n_accumulators, cell.t0.data(), cell.st0[0],
                            rt, n, w.densities.data(), w.shares.data(), gradient, w.shared_st0,
                            w.shared_st0_gradient);
  return sum.value();
}

// The probabilities the data terms need for one cell: node 1's mass below
// and above the censoring bounds and in the truncation window, each mixed
// with the contaminant. `window` holds the cell's own share of its
// condition's window until the shares are summed; `finishes` the
// probability that node 1 wins at all. With `gradient` (a workspace for the
// distribution's derivatives), the derivatives of each go to the cell's
// d_ vectors; a probability clamped at 0 gets none.
void data_term_masses(cell_race& cell, const data_terms& terms, standard::trial_workspace& w, double& finishes,
                      distribution_gradient_workspace* gradient) {
  const std::size_t c = cell.cell;
  const double pc = cell.pc, guess = 1.0 / static_cast<double>(terms.n_responses);
  const std::size_t n_values = n_engine_rows * cell.n_accumulators;
  // With the gradient, the race distribution's derivatives at every bound
  // and at Inf, from one pass over time.
  double times[5];
  std::size_t n_times = 0;
  std::vector<double> d_race;
  if (gradient) {
    for (const double* bounds : {terms.censor_lower, terms.censor_upper, terms.truncate_lower, terms.truncate_upper})
      if (bounds && std::isfinite(bounds[c])) times[n_times++] = bounds[c];
    times[n_times++] = infinity;
    std::sort(times, times + n_times);
    d_race.resize(n_times * n_values);
    distribution_gradients(cell.accumulators.data(), cell.n_accumulators, cell.t0.data(),
                           cell.fixed_t0 ? 0.0 : cell.st0[0], times, n_times, d_race.data(), *gradient);
  }
  // The mixed distribution at t, its derivatives (pc's last) in d when given.
  auto mixed = [&](double t, std::vector<double>* d) {
    const double race = cell.race_distribution(t, w);
    const double guessed =
        t == infinity ? 1.0 : uniform_distribution(t, terms.contaminant_lower, terms.contaminant_upper);
    if (d) {
      const double* d_at = d_race.data() + (std::find(times, times + n_times, t) - times) * n_values;
      d->assign(n_values + 1, 0.0);
      for (std::size_t m = 0; m < n_values; ++m) (*d)[m] = (1.0 - pc) * d_at[m];
      if (terms.pc) (*d)[n_values] = guess * guessed - race;
    }
    if (pc == 0.0) return race;
    return (1.0 - pc) * race + pc * guess * guessed;
  };
  std::vector<double> at_bound, at_upper_bound;
  std::vector<double>* d_bound = gradient ? &at_bound : nullptr;
  // d = a - b, or zeros where the difference is clamped at 0.
  auto difference = [&](std::vector<double>& d, const std::vector<double>& a, const std::vector<double>& b,
                        bool clamped) {
    d.assign(n_values + 1, 0.0);
    if (!clamped)
      for (std::size_t m = 0; m <= n_values; ++m) d[m] = a[m] - b[m];
  };
  const std::vector<double> zeros(gradient ? n_values + 1 : 0, 0.0);
  finishes = mixed(infinity, gradient ? &cell.d_finishes : nullptr);
  if (terms.censor_lower) {
    const double lower = terms.censor_lower[c], upper = terms.censor_upper[c];
    cell.below = lower == -infinity ? 0.0 : mixed(lower, gradient ? &cell.d_below : nullptr);
    if (gradient && lower == -infinity) cell.d_below = zeros;
    const double at_upper = upper == infinity ? finishes : mixed(upper, d_bound);
    cell.above = upper == infinity ? 0.0 : std::max(0.0, finishes - at_upper);
    if (gradient) difference(cell.d_above, cell.d_finishes, at_bound, !(finishes - at_upper > 0.0) || upper == infinity);
  }
  cell.window = 1.0;
  if (terms.truncate_lower) {
    const double lower = terms.truncate_lower[c], upper = terms.truncate_upper[c];
    const double at_upper = upper == infinity ? finishes : mixed(upper, gradient ? &at_upper_bound : nullptr);
    if (gradient && upper == infinity) at_upper_bound = cell.d_finishes;
    const double at_lower = lower == -infinity ? 0.0 : mixed(lower, d_bound);
    if (gradient && lower == -infinity) at_bound = zeros;
    cell.window = std::max(0.0, at_upper - at_lower);
    if (gradient) difference(cell.d_window, at_upper_bound, at_bound, !(at_upper - at_lower > 0.0));
    // A trial censored below was kept, so it lies between the window's
    // lower end and the censoring bound.
    if (terms.censor_lower && lower != -infinity && terms.censor_lower[c] != -infinity) {
      const double at_censor = cell.below;
      cell.below = std::max(0.0, at_censor - at_lower);
      if (gradient) {
        const std::vector<double> d_censor = cell.d_below;
        difference(cell.d_below, d_censor, at_bound, !(at_censor - at_lower > 0.0));
      }
    }
    if (terms.censor_lower && upper != infinity && terms.censor_upper[c] != infinity) {
      const double at_censor = mixed(terms.censor_upper[c], d_bound);
      cell.above = std::max(0.0, at_upper - at_censor);
      if (gradient) difference(cell.d_above, at_upper_bound, at_bound, !(at_upper - at_censor > 0.0));
    }
  }
}

// The races of every parameter vector and the blocks of their times: those
// of vector j are races[first_race[j]] up to races[first_race[j + 1] - 1],
// and blocks likewise from first_block[j].
struct loaded_races {
  race_storage storage;
  std::vector<cell_race> races;
  std::vector<block> blocks;
  std::vector<std::size_t> first_block, first_race;

  std::size_t held_bytes() const {
    return storage.accumulators.capacity() * sizeof(kernels::normal_accumulator) +
           storage.times.capacity() * sizeof(double) + races.capacity() * sizeof(cell_race) +
           blocks.capacity() * sizeof(block) + (first_block.capacity() + first_race.capacity()) * sizeof(std::size_t);
  }
};

// What a thread keeps between calls is given back once it passes this size,
// so that one call on a huge batch of vectors or covariate rows does not hold
// its memory for the rest of the session; an optimiser's or sampler's calls
// on a data set of ordinary size keep theirs and fault nothing in anew.
constexpr std::size_t kept_bytes_limit = std::size_t(64) << 20;

// Fills cell c from `vector` and sets the positive-drift flags in the
// cell's slot order; false where the matrix holds a value that is not
// finite, pc lies outside [0, 1] or the parameters leave their domain (as
// the engine's check: A, b, sd_v, st0, t0 below 0, or A above b).
bool load_cell(cell_source& cells, std::size_t c, const double* vector, double pc,
               const std::vector<bool>& is_positive_drift, std::vector<bool>& slot_flags,
               const std::vector<std::vector<double>>*& filled) {
  const std::vector<std::vector<double>>& matrix = cells.fill(c, vector);
  filled = &matrix;
  for (const std::vector<double>& row : matrix)
    for (double value : row)
      if (!std::isfinite(value)) return false;
  if (!(pc >= 0.0 && pc <= 1.0)) return false;
  for (std::size_t k = 0; k < slot_flags.size(); ++k) slot_flags[k] = is_positive_drift[cells.slot_accumulator(c, k)];
  const std::vector<double>&A = matrix[0], &b = matrix[1], &sd_v = matrix[3], &st0 = matrix[4], &t0 = matrix[5];
  for (std::size_t k = 0; k < A.size(); ++k)
    if (A[k] < 0 || b[k] < 0 || A[k] > b[k] || sd_v[k] < 0 || st0[k] < 0 || t0[k] < 0) return false;
  return true;
}

// Keeps the race loaded for cell c of vector j (0-based) and cuts its
// distinct times [begin, end) into blocks: a cell with one shared st0 is one
// block, so that its panels of the race density are built once for all its
// times. Refuses the gradient of censored or truncated trials where st0
// differs between the cell's accumulators.
void keep_race(loaded_races& loaded, const std::vector<std::vector<double>>& matrix,
               const std::vector<bool>& slot_flags, const cell_source& cells, std::size_t c, std::size_t j, double pc,
               std::size_t begin, std::size_t end, const data_terms& terms, bool with_gradient) {
  loaded.races.emplace_back(c, matrix, slot_flags, cells.engine_denominators(), loaded.storage);
  cell_race& race = loaded.races.back();
  if (with_gradient && terms.needs_masses() && !race.one_st0)
    throw std::invalid_argument("the gradient of censored and truncated trials is computed for one st0 shared by "
                                "all accumulators; cell " + cells.cell_name(c) + " has st0 differing between "
                                "accumulators under parameter vector " + std::to_string(j + 1));
  race.pc = pc;
  if (pc > 0.0) race.guess_density = terms.guess_density(pc);
  const std::size_t step = race.shared_st0 ? std::max<std::size_t>(end - begin, 1) : block_size;
  for (std::size_t first = begin; first < end; first += step)
    loaded.blocks.push_back({loaded.races.size() - 1, first, std::min(end, first + step)});
}

// Into `loaded` (emptied first), the races of every cell of every vector
// that has trials or that the data terms need (every cell of a condition,
// for its window and its censored trials without a response). Filling cells
// writes into the design, so this runs on R's thread, before the threads
// read the races. A vector with a cell that does not load gets result -Inf
// and keeps no races.
void load_races(loaded_races& loaded, cell_source& cells, const std::vector<bool>& is_positive_drift,
                const double* parameters, std::size_t n_vectors, const prepared_trials& trials,
                const data_terms& terms, bool with_gradient, std::vector<double>& result) {
  const std::size_t n_cells = cells.n_cells(), n_free = cells.n_values();
  loaded.storage.make_room(n_cells * n_vectors, cells.n_slots());
  loaded.races.clear();
  loaded.blocks.clear();
  loaded.first_block.assign(n_vectors + 1, 0);
  loaded.first_race.assign(n_vectors + 1, 0);
  // One race per cell and vector at most: room made once, since a formula
  // model has a cell per distinct covariate row and response.
  loaded.races.reserve(n_cells * n_vectors);
  loaded.blocks.reserve(n_cells * n_vectors);
  std::vector<bool> slot_flags(cells.n_slots());
  for (std::size_t j = 0; j < n_vectors; ++j) {
    loaded.first_block[j] = loaded.blocks.size();
    loaded.first_race[j] = loaded.races.size();
    const double* vector_j = parameters + j * n_free;
    bool valid = true;
    for (std::size_t c = 0; c < n_cells && valid; ++c) {
      const double pc = terms.pc ? terms.pc[c + n_cells * j] : 0.0;
      const std::vector<std::vector<double>>* matrix = nullptr;
      valid = load_cell(cells, c, vector_j, pc, is_positive_drift, slot_flags, matrix);
      const std::size_t begin = static_cast<std::size_t>(trials.cell_start[c]);
      const std::size_t end = static_cast<std::size_t>(trials.cell_start[c + 1]);
      if (valid && (begin < end || terms.needs_every_cell()))
        keep_race(loaded, *matrix, slot_flags, cells, c, j, pc, begin, end, terms, with_gradient);
    }
    if (!valid) {
      result[j] = -infinity;
      loaded.races.erase(loaded.races.begin() + static_cast<std::ptrdiff_t>(loaded.first_race[j]),
                         loaded.races.end());
      loaded.blocks.resize(loaded.first_block[j]);
    }
  }
  loaded.first_block[n_vectors] = loaded.blocks.size();
  loaded.first_race[n_vectors] = loaded.races.size();
}

// The threads for the call: the work of the trials in closed-form densities
// (with the gradient the same: two threads start to pay at about the same
// number of trials), or of the censoring and truncation masses, each an
// integral of the race over time, where that is more.
int threads_for_call(const loaded_races& loaded, const data_terms& terms) {
  double trial_work = 0;
  for (const block& run : loaded.blocks) trial_work += static_cast<double>(run.end - run.begin);
  const double mass_work = terms.needs_masses() ? 64.0 * static_cast<double>(loaded.races.size()) : 0.0;
  return parallel::threads_for(std::max(trial_work, mass_work));
}

// With the gradient, per vector j and condition k (at j * n_conditions + k):
// the window, and the weight of the terms above the floor, every one of
// which is divided by it.
struct condition_shares {
  std::vector<double> window, weight;
};

// What the conditions hold under one vector: the sums over their cells of
// the windows, of the probabilities that node 1 finishes at all, and of the
// censored masses below and above.
struct condition_sums {
  std::vector<double> window, finished, below, above;

  explicit condition_sums(std::size_t n_conditions)
      : window(n_conditions), finished(n_conditions), below(n_conditions), above(n_conditions) {}
};

// The conditions whose window is open above: there a race in which no
// accumulator ever finishes is kept, as a censored trial without response.
std::vector<bool> open_above(const data_terms& terms, std::size_t n_cells) {
  std::vector<bool> open(terms.n_conditions, true);
  if (terms.truncate_upper)
    for (std::size_t c = 0; c < n_cells; ++c)
      if (terms.truncate_upper[c] != infinity) open[static_cast<std::size_t>(terms.cell_condition[c])] = false;
  return open;
}

// The truncated conditions with data (trials, or censored trials without a
// response): a window there that the model cannot reach makes the data
// impossible.
std::vector<bool> observed_conditions(const data_terms& terms, const prepared_trials& trials, std::size_t n_cells) {
  std::vector<bool> observed(terms.n_conditions, false);
  if (!terms.truncate_lower) return observed;
  for (std::size_t c = 0; c < n_cells; ++c)
    if (trials.cell_start[c + 1] > trials.cell_start[c])
      observed[static_cast<std::size_t>(terms.cell_condition[c])] = true;
  if (terms.no_response_below)
    for (std::size_t k = 0; k < terms.n_conditions; ++k)
      if (terms.no_response_below[k] > 0 || terms.no_response_above[k] > 0) observed[k] = true;
  return observed;
}

// Sums the races of vector j into its conditions, gives every race its
// condition's window (and, with the gradient, zeroed condition terms) and
// tells whether every observed condition's window can be reached.
bool sum_conditions(loaded_races& loaded, std::size_t j, const std::vector<double>& finishes, const data_terms& terms,
                    const std::vector<bool>& observed, bool with_gradient, std::size_t n_row_values,
                    condition_sums& sums) {
  for (std::vector<double>* v : {&sums.window, &sums.finished, &sums.below, &sums.above})
    std::fill(v->begin(), v->end(), 0.0);
  for (std::size_t r = loaded.first_race[j]; r < loaded.first_race[j + 1]; ++r) {
    cell_race& race = loaded.races[r];
    const std::size_t k = static_cast<std::size_t>(terms.cell_condition[race.cell]);
    sums.window[k] += race.window;
    sums.finished[k] += finishes[r];
    sums.below[k] += race.below;
    sums.above[k] += race.above;
    if (with_gradient) race.d_terms.assign(n_row_values + 1, 0.0);
  }
  for (std::size_t r = loaded.first_race[j]; r < loaded.first_race[j + 1]; ++r)
    loaded.races[r].window = terms.truncate_lower ? sums.window[terms.cell_condition[loaded.races[r].cell]] : 1.0;
  bool reachable = true;
  for (std::size_t k = 0; k < terms.n_conditions; ++k)
    reachable = reachable && (!observed[k] || sums.window[k] > 0.0);
  return reachable;
}

// The log-likelihood of vector j's censored trials without a response,
// condition by condition, each probability divided by its window; with
// `shares`, d log of each condition's probability shared out to its cells'
// condition terms, and the weight of the terms above the floor added.
double no_response_log_likelihood(loaded_races& loaded, std::size_t j, const condition_sums& sums,
                                  const std::vector<bool>& open, const data_terms& terms, double min_density,
                                  std::size_t n_row_values, condition_shares* shares) {
  log_sum sum;
  for (std::size_t k = 0; k < terms.n_conditions; ++k) {
    const double scale = terms.truncate_lower ? sums.window[k] : 1.0;
    // Above the bound without a response: any accumulator finishing
    // later, or none ever finishing.
    const double none = open[k] ? std::max(0.0, 1.0 - sums.finished[k]) : 0.0;
    const double below = sums.below[k], above = sums.above[k] + none;
    const double count_below = terms.no_response_below[k], count_above = terms.no_response_above[k];
    if (count_below > 0) sum.add(std::max(below / scale, min_density), count_below);
    if (count_above > 0) sum.add(std::max(above / scale, min_density), count_above);
    if (!shares) continue;
    const bool below_counts = count_below > 0 && below / scale > min_density;
    const bool above_counts = count_above > 0 && above / scale > min_density;
    const bool none_counts = open[k] && 1.0 - sums.finished[k] > 0.0;
    for (std::size_t r = loaded.first_race[j]; r < loaded.first_race[j + 1]; ++r) {
      cell_race& race = loaded.races[r];
      if (static_cast<std::size_t>(terms.cell_condition[race.cell]) != k) continue;
      for (std::size_t m = 0; m <= n_row_values; ++m) {
        if (below_counts) race.d_terms[m] += count_below * race.d_below[m] / below;
        if (above_counts)
          race.d_terms[m] += count_above * (race.d_above[m] - (none_counts ? race.d_finishes[m] : 0.0)) / above;
      }
    }
    if (below_counts) shares->weight[j * terms.n_conditions + k] += count_below;
    if (above_counts) shares->weight[j * terms.n_conditions + k] += count_above;
  }
  return sum.value();
}

// The terms shared by the cells of a condition: the censoring and
// truncation probabilities of every race (on the threads), then per vector
// its conditions' windows (an unreachable one makes the result -Inf) and its
// censored trials without a response, added to the result.
void add_condition_terms(loaded_races& loaded, const data_terms& terms, const prepared_trials& trials,
                         std::size_t n_cells, std::size_t n_slots, double min_density, int threads,
                         std::vector<thread_workspace>& workspaces, condition_shares* shares,
                         std::vector<double>& result) {
  std::vector<cell_race>& races = loaded.races;
  std::vector<double> finishes(races.size(), 0.0);
  std::vector<distribution_gradient_workspace> gradient_workspaces;
  if (shares) gradient_workspaces.assign(static_cast<std::size_t>(threads), distribution_gradient_workspace(n_slots));
  parallel::for_each_task(races.size(), threads, [&](std::size_t r, int thread) {
    const std::size_t t = static_cast<std::size_t>(thread);
    data_term_masses(races[r], terms, workspaces[t].trial, finishes[r], shares ? &gradient_workspaces[t] : nullptr);
  });
  const std::size_t n_conditions = terms.n_conditions, n_row_values = n_engine_rows * n_slots;
  const std::vector<bool> open = open_above(terms, n_cells);
  const std::vector<bool> observed = observed_conditions(terms, trials, n_cells);
  condition_sums sums(n_conditions);
  for (std::size_t j = 0; j + 1 < loaded.first_race.size(); ++j) {
    if (result[j] == -infinity) continue;
    if (!sum_conditions(loaded, j, finishes, terms, observed, shares != nullptr, n_row_values, sums)) {
      result[j] = -infinity;
      continue;
    }
    if (shares && terms.truncate_lower)
      std::copy(sums.window.begin(), sums.window.end(), &shares->window[j * n_conditions]);
    if (terms.no_response_below)
      result[j] += no_response_log_likelihood(loaded, j, sums, open, terms, min_density, n_row_values, shares);
  }
}

// Each block's log-likelihood, on the threads; with block_gradients, also
// its derivatives with respect to its cell's engine rows and pc
// (n_block_values each) and the weight of its times above the floor.
std::vector<double> block_sums(const loaded_races& loaded, const prepared_trials& trials, double min_density,
                               const data_terms& terms, int threads, std::vector<thread_workspace>& workspaces,
                               double* contributions, double* block_gradients, std::size_t n_block_values,
                               double* block_unfloored) {
  std::vector<double> sums(loaded.blocks.size());
  parallel::for_each_task(loaded.blocks.size(), threads, [&](std::size_t k, int thread) {
    const block& run = loaded.blocks[k];
    const cell_race& race = loaded.races[run.race];
    thread_workspace& w = workspaces[static_cast<std::size_t>(thread)];
    const double *rt = trials.rt + run.begin, *weight = trials.weight + run.begin;
    const std::size_t n = run.end - run.begin;
    double* out = contributions ? contributions + run.begin : nullptr;
    sums[k] = block_gradients ? block_log_likelihood_with_gradient(race, rt, weight, n, min_density, w, terms, out,
                                                                   block_gradients + k * n_block_values,
                                                                   block_unfloored[k])
                              : block_log_likelihood(race, rt, weight, n, min_density, w, terms, out);
  });
  return sums;
}

// The gradient of vector j with respect to its free values (and pc of each
// cell): the blocks' derivatives, then every race's condition terms less
// the weight of the terms above the floor times d log(window). NaN for a
// vector whose result is -Inf.
void gather_gradient(const cell_source& cells, const double* parameters, loaded_races& loaded, std::size_t j,
                     bool valid,
                     const data_terms& terms, const std::vector<double>& block_gradients,
                     const std::vector<double>& block_unfloored, condition_shares& shares, double* gradient,
                     double* pc_gradient) {
  const std::size_t n_cells = cells.n_cells(), n_free = cells.n_values();
  const std::size_t n_conditions = terms.n_conditions, n_row_values = n_engine_rows * cells.n_slots();
  double* vector_gradient = gradient + j * n_free;
  const double* vector = parameters + j * n_free;
  const double start = valid ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  std::fill(vector_gradient, vector_gradient + n_free, start);
  if (pc_gradient) std::fill(pc_gradient + j * n_cells, pc_gradient + (j + 1) * n_cells, start);
  if (!valid) return;
  for (std::size_t k = loaded.first_block[j]; k < loaded.first_block[j + 1]; ++k) {
    const std::size_t cell = loaded.races[loaded.blocks[k].race].cell;
    const double* d = block_gradients.data() + k * (n_row_values + 1);
    cells.add_gradient(cell, vector, d, vector_gradient);
    if (pc_gradient) pc_gradient[j * n_cells + cell] += d[n_row_values];
    if (terms.truncate_lower)
      shares.weight[j * n_conditions + static_cast<std::size_t>(terms.cell_condition[cell])] += block_unfloored[k];
  }
  if (!terms.needs_masses()) return;
  for (std::size_t r = loaded.first_race[j]; r < loaded.first_race[j + 1]; ++r) {
    cell_race& race = loaded.races[r];
    if (terms.truncate_lower) {
      const std::size_t k = j * n_conditions + static_cast<std::size_t>(terms.cell_condition[race.cell]);
      if (shares.window[k] > 0.0)
        for (std::size_t m = 0; m <= n_row_values; ++m)
          race.d_terms[m] -= shares.weight[k] * race.d_window[m] / shares.window[k];
    }
    cells.add_gradient(race.cell, vector, race.d_terms.data(), vector_gradient);
    if (pc_gradient) pc_gradient[j * n_cells + race.cell] += race.d_terms[n_row_values];
  }
}

}  // namespace

std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density,
                                           const data_terms& terms, double* contributions, double* gradient,
                                           double* pc_gradient) {
  design_cells cells(design);
  return cell_log_likelihoods(cells, is_positive_drift, parameters, n_vectors, trials, min_density, terms,
                              contributions, gradient, pc_gradient);
}

std::vector<double> cell_log_likelihoods(cell_source& cells, const std::vector<bool>& is_positive_drift,
                                         const double* parameters, std::size_t n_vectors,
                                         const prepared_trials& trials, double min_density, const data_terms& terms,
                                         double* contributions, double* gradient, double* pc_gradient) {
  std::vector<double> result(n_vectors, 0.0);
  // The races of this thread's calls, kept from call to call up to
  // kept_bytes_limit: a formula model keeps a race per distinct covariate row
  // and response, and storage of that size handed back to the system would be
  // faulted in anew on every call.
  thread_local loaded_races loaded;
  load_races(loaded, cells, is_positive_drift, parameters, n_vectors, trials, terms, gradient != nullptr, result);
  const std::size_t n_slots = cells.n_slots();
  const int threads = threads_for_call(loaded, terms);
  std::vector<thread_workspace> workspaces(static_cast<std::size_t>(threads),
                                           thread_workspace(n_slots, gradient != nullptr));
  const std::size_t n_shares = gradient ? n_vectors * terms.n_conditions : 0;
  condition_shares shares{std::vector<double>(n_shares, 1.0), std::vector<double>(n_shares, 0.0)};
  if (terms.needs_masses())
    add_condition_terms(loaded, terms, trials, cells.n_cells(), n_slots, min_density, threads, workspaces,
                        gradient ? &shares : nullptr, result);

  const std::size_t n_block_values = n_engine_rows * n_slots + 1;
  // Kept from call to call as the races are: a block per covariate row.
  thread_local std::vector<double> block_gradients, block_unfloored;
  block_gradients.assign(gradient ? loaded.blocks.size() * n_block_values : 0, 0.0);
  block_unfloored.assign(gradient ? loaded.blocks.size() : 0, 0.0);
  const std::vector<double> sums =
      block_sums(loaded, trials, min_density, terms, threads, workspaces, contributions,
                 gradient ? block_gradients.data() : nullptr, n_block_values, block_unfloored.data());
  for (std::size_t j = 0; j < n_vectors; ++j)
    if (result[j] != -infinity)
      for (std::size_t k = loaded.first_block[j]; k < loaded.first_block[j + 1]; ++k) result[j] += sums[k];
  if (gradient)
    for (std::size_t j = 0; j < n_vectors; ++j)
      gather_gradient(cells, parameters, loaded, j, result[j] != -infinity, terms, block_gradients, block_unfloored, shares,
                      gradient, pc_gradient);
  if (loaded.held_bytes() + (block_gradients.capacity() + block_unfloored.capacity()) * sizeof(double) >
      kept_bytes_limit) {
    loaded = loaded_races();
    std::vector<double>().swap(block_gradients);
    std::vector<double>().swap(block_unfloored);
  }
  return result;
}

}  // namespace likelihood
