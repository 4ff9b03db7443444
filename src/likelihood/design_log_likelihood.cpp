#include "likelihood/design_log_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "design/fill_cell.h"
#include "engine/lba_class.h"
#include "kernels/race_view.h"
#include "likelihood/distribution_gradient.h"
#include "likelihood/free_value_gradient.h"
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

// The race of node 1 in one cell under one parameter vector, its
// accumulators with their reciprocals (a copy of a loaded engine's, which
// the threads then only read), and what the data terms add to it.
struct cell_race {
  std::size_t cell;
  std::size_t n_accumulators;
  std::vector<kernels::normal_accumulator> accumulators;
  std::vector<double> t0, st0;
  bool fixed_t0;    // st0 = 0 for every accumulator
  bool shared_st0;  // one st0 for all accumulators, as shares_st0 tells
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

  cell_race(std::size_t cell, const engine::lba_class& engine)
      : cell(cell), n_accumulators(engine.n_accumulators), t0(engine.t0), st0(engine.st0),
        fixed_t0(std::all_of(st0.begin(), st0.end(), [](double s) { return s == 0.0; })),
        shared_st0(!fixed_t0 && shares_st0(st0.data(), n_accumulators)) {
    accumulators.reserve(n_accumulators);
    for (std::size_t k = 0; k < n_accumulators; ++k)
      accumulators.emplace_back(engine.A[k], engine.b[k], engine.mean_v[k], engine.sd_v[k], engine.denom[k]);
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
    const bool shared_st0 = std::all_of(st0.begin(), st0.end(), [this](double s) { return s == st0[0]; });
    if (shared_st0) return standard::trial_distribution<normal_kernel>(w, 0, rt);
    // Kinks where an accumulator's non-decision time starts or ends, and
    // where its sharp steps enter and leave the spread of its non-decision
    // time.
    const double start = *std::min_element(t0.begin(), t0.end());
    std::vector<double> kinks;
    for (std::size_t k = 0; k < n_accumulators; ++k) {
      kinks.push_back(t0[k]);
      kinks.push_back(t0[k] + st0[k]);
      double bends[6];
      const std::size_t n_bends =
          node_1_race{accumulators.data()}.sharp_bends(k, t0[k], kernels::sharp_in_time{start}, bends);
      for (std::size_t i = 0; i < n_bends; ++i) {
        kinks.push_back(bends[i]);
        kinks.push_back(bends[i] + st0[k]);
      }
    }
    std::vector<double> cuts(kinks.size() + 2);
    kernels::gauss_kronrod& st0_quadrature = w.st0_quadrature;
    auto density = [&](double t) { return race_density(t, st0_quadrature); };
    if (!(rt > start)) return 0.0;
    return std::min(1.0, standard::detail::integral_over_time(density, start, rt, kinks.data(), kinks.size(),
                                                              w.time_quadrature, cuts.data()));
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

// Sum of weight * log(max(contribution, min_density)) over the times of a
// block; min_density is the only floor, and the st0 = 0 density is the limit
// of the st0 > 0 one. Writes each unfloored contribution to `out` when given.
double block_log_likelihood(const cell_race& cell, const double* rt, const double* weight, std::size_t n,
                            double min_density, thread_workspace& w, const data_terms& terms, double* out) {
  if (cell.shared_st0) {
    // One st0 for all accumulators: one set of panels over the block's
    // ascending times (all the cell's).
    w.fit(n);
    shared_st0_densities(node_1_race{cell.accumulators.data()}, cell.n_accumulators, cell.t0.data(), cell.st0[0],
                         rt, n, w.densities.data(), w.piece_quadrature, w.shared_st0);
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

// block_log_likelihood, also
// adding weight * d log(contribution) of every time above min_density to
// `gradient` (the engine rows of each slot, n_engine_rows * n_accumulators
// values, then pc's): value and derivatives from one evaluation of each
// first passage. The window's share is left to the caller, which gets the
// weight of those times in `unfloored`.
double block_log_likelihood_with_gradient(const cell_race& cell, const double* rt, const double* weight,
                                          std::size_t n, double min_density, thread_workspace& w,
                                          const data_terms& terms, double* out, double* gradient,
                                          double& unfloored) {
  const std::size_t n_values = n_engine_rows * cell.n_accumulators;
  if (cell.shared_st0) {
    // The values as block_log_likelihood computes them; the derivatives,
    // linear in each time's share, once the shares are known.
    w.fit(n);
    shared_st0_densities(node_1_race{cell.accumulators.data()}, cell.n_accumulators, cell.t0.data(), cell.st0[0],
                         rt, n, w.densities.data(), w.piece_quadrature, w.shared_st0);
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
  // A guess's density per unit of pc inside the contaminant's range.
  const double guess_unit =
      terms.pc ? 1.0 / (static_cast<double>(terms.n_responses) * (terms.contaminant_upper - terms.contaminant_lower))
               : 0.0;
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

}  // namespace

std::vector<double> design_log_likelihoods(design::design_class& design, const std::vector<bool>& is_positive_drift,
                                           const double* parameters, std::size_t n_vectors,
                                           const prepared_trials& trials, double min_density,
                                           const data_terms& terms, double* contributions, double* gradient,
                                           double* pc_gradient) {
  const std::size_t n_cells = design.n_cells;
  const std::size_t n_slots = design.n_accumulators;
  const std::size_t n_free = design.n_free_parameters;
  // Censored trials without a response and truncation windows need every
  // cell of a condition, also those without trials.
  const bool every_cell = terms.truncate_lower || terms.no_response_below;
  // Censoring and truncation need each cell's probabilities of a response.
  const bool needs_masses = terms.censor_lower || terms.truncate_lower || terms.no_response_below;

  // Filling cells writes into the design, so it happens here, on R's thread;
  // the loaded races of every vector are kept for the threads. No draws: the
  // engine is loaded with t0_sampled = t0.
  const std::vector<std::vector<double>> no_accumulators(6);
  engine::lba_class loader(no_accumulators, std::vector<bool>(), std::vector<double>{0.0, 10.0, 0.01});
  std::vector<cell_race> races;
  std::vector<block> blocks;
  std::vector<std::size_t> first_block(n_vectors + 1, 0), first_race(n_vectors + 1, 0);
  std::vector<double> result(n_vectors, 0.0);
  std::vector<double> vector_j(n_free);
  std::vector<bool> slot_flags(n_slots);
  for (std::size_t j = 0; j < n_vectors; ++j) {
    first_block[j] = blocks.size();
    first_race[j] = races.size();
    vector_j.assign(parameters + j * n_free, parameters + (j + 1) * n_free);
    bool valid = true;
    for (std::size_t c = 0; c < n_cells && valid; ++c) {
      const std::vector<std::vector<double>>& matrix = design::fill_cell(design, c, vector_j);
      for (const std::vector<double>& row : matrix)
        for (double value : row) valid = valid && std::isfinite(value);
      const double pc = terms.pc ? terms.pc[c + n_cells * j] : 0.0;
      valid = valid && pc >= 0.0 && pc <= 1.0;
      if (!valid) break;
      for (std::size_t k = 0; k < n_slots; ++k) slot_flags[k] = is_positive_drift[design.node_1_index[c][k]];
      loader.set_parameters_at_t0(matrix, slot_flags);
      valid = loader.validate_parameters(false);
      const std::size_t begin = static_cast<std::size_t>(trials.cell_start[c]);
      const std::size_t end = static_cast<std::size_t>(trials.cell_start[c + 1]);
      if (!valid || (begin == end && !every_cell)) continue;
      races.emplace_back(c, loader);
      cell_race& race = races.back();
      if (gradient && needs_masses && !race.fixed_t0 &&
          !std::all_of(race.st0.begin(), race.st0.end(), [&race](double s) { return s == race.st0[0]; }))
        throw std::invalid_argument("the gradient of censored and truncated trials is computed for one st0 shared by "
                                    "all accumulators; cell " + design.cell_names[c] + " has st0 differing between "
                                    "accumulators under parameter vector " + std::to_string(j + 1));
      race.pc = pc;
      if (pc > 0.0)
        race.guess_density = pc / (static_cast<double>(terms.n_responses) *
                                   (terms.contaminant_upper - terms.contaminant_lower));
      // A cell with one shared st0 is one block: its panels of the race
      // density are built once for all its times.
      const std::size_t step = race.shared_st0 ? std::max<std::size_t>(end - begin, 1) : block_size;
      for (std::size_t first = begin; first < end; first += step)
        blocks.push_back({races.size() - 1, first, std::min(end, first + step)});
    }
    if (!valid) {
      result[j] = -infinity;
      races.erase(races.begin() + static_cast<std::ptrdiff_t>(first_race[j]), races.end());
      blocks.resize(first_block[j]);
    }
  }
  first_block[n_vectors] = blocks.size();
  first_race[n_vectors] = races.size();

  // The work of the trials, in closed-form densities (with the gradient the
  // same: two threads start to pay at about the same number of trials); a
  // censoring or truncation mass is an integral of the race over time.
  double trial_work = 0;
  for (const block& run : blocks) trial_work += static_cast<double>(run.end - run.begin);
  const double mass_work = needs_masses ? 64.0 * static_cast<double>(races.size()) : 0.0;
  const int threads = parallel::threads_for(std::max(trial_work, mass_work));
  std::vector<thread_workspace> workspaces(static_cast<std::size_t>(threads),
                                           thread_workspace(n_slots, gradient != nullptr));
  const std::size_t n_row_values = n_engine_rows * n_slots;
  const std::size_t n_conditions = terms.n_conditions;
  // With the gradient, per vector and condition: the window, and the weight
  // of the trials above the floor, every one of which is divided by it.
  std::vector<double> condition_window(gradient ? n_vectors * n_conditions : 0, 1.0);
  std::vector<double> condition_weight(gradient ? n_vectors * n_conditions : 0, 0.0);

  // The censoring and truncation probabilities of every cell, then the
  // windows and the no-response probabilities of every condition.
  std::vector<double> finishes(races.size(), 0.0);
  if (needs_masses) {
    std::vector<distribution_gradient_workspace> gradient_workspaces;
    if (gradient) gradient_workspaces.assign(static_cast<std::size_t>(threads), distribution_gradient_workspace(n_slots));
    parallel::for_each_task(races.size(), threads, [&](std::size_t r, int thread) {
      const std::size_t t = static_cast<std::size_t>(thread);
      data_term_masses(races[r], terms, workspaces[t].trial, finishes[r], gradient ? &gradient_workspaces[t] : nullptr);
    });
    std::vector<double> window(n_conditions), finished(n_conditions), below(n_conditions), above(n_conditions);
    // Conditions whose window is open above: there a race in which no
    // accumulator ever finishes is kept, as a censored trial without response.
    std::vector<bool> open_above(n_conditions, true);
    if (terms.truncate_upper)
      for (std::size_t c = 0; c < n_cells; ++c)
        if (terms.truncate_upper[c] != infinity) open_above[static_cast<std::size_t>(terms.cell_condition[c])] = false;
    // Conditions with data (trials, or censored trials without a response):
    // a window there that the model cannot reach makes the data impossible.
    std::vector<bool> observed(n_conditions, false);
    if (terms.truncate_lower) {
      for (std::size_t c = 0; c < n_cells; ++c)
        if (trials.cell_start[c + 1] > trials.cell_start[c])
          observed[static_cast<std::size_t>(terms.cell_condition[c])] = true;
      if (terms.no_response_below)
        for (std::size_t k = 0; k < n_conditions; ++k)
          if (terms.no_response_below[k] > 0 || terms.no_response_above[k] > 0) observed[k] = true;
    }
    for (std::size_t j = 0; j < n_vectors; ++j) {
      if (result[j] == -infinity) continue;
      std::fill(window.begin(), window.end(), 0.0);
      std::fill(finished.begin(), finished.end(), 0.0);
      std::fill(below.begin(), below.end(), 0.0);
      std::fill(above.begin(), above.end(), 0.0);
      for (std::size_t r = first_race[j]; r < first_race[j + 1]; ++r) {
        const std::size_t k = static_cast<std::size_t>(terms.cell_condition[races[r].cell]);
        window[k] += races[r].window;
        finished[k] += finishes[r];
        below[k] += races[r].below;
        above[k] += races[r].above;
        if (gradient) races[r].d_terms.assign(n_row_values + 1, 0.0);
      }
      for (std::size_t r = first_race[j]; r < first_race[j + 1]; ++r)
        races[r].window = terms.truncate_lower ? window[terms.cell_condition[races[r].cell]] : 1.0;
      bool reachable = true;
      for (std::size_t k = 0; k < n_conditions; ++k) reachable = reachable && (!observed[k] || window[k] > 0.0);
      if (!reachable) {
        result[j] = -infinity;
        continue;
      }
      if (gradient && terms.truncate_lower) std::copy(window.begin(), window.end(), &condition_window[j * n_conditions]);
      if (!terms.no_response_below) continue;
      log_sum sum;
      for (std::size_t k = 0; k < n_conditions; ++k) {
        const double scale = terms.truncate_lower ? window[k] : 1.0;
        // Above the bound without a response: any accumulator finishing
        // later, or none ever finishing.
        const double none = open_above[k] ? std::max(0.0, 1.0 - finished[k]) : 0.0;
        if (terms.no_response_below[k] > 0)
          sum.add(std::max(below[k] / scale, min_density), terms.no_response_below[k]);
        if (terms.no_response_above[k] > 0)
          sum.add(std::max((above[k] + none) / scale, min_density), terms.no_response_above[k]);
        if (!gradient) continue;
        // d log of each condition's probability, shared out to its cells.
        const double count_below = terms.no_response_below[k], count_above = terms.no_response_above[k];
        const bool none_counts = open_above[k] && 1.0 - finished[k] > 0.0;
        for (std::size_t r = first_race[j]; r < first_race[j + 1]; ++r) {
          cell_race& race = races[r];
          if (static_cast<std::size_t>(terms.cell_condition[race.cell]) != k) continue;
          for (std::size_t m = 0; m <= n_row_values; ++m) {
            if (count_below > 0 && below[k] / scale > min_density)
              race.d_terms[m] += count_below * race.d_below[m] / below[k];
            if (count_above > 0 && (above[k] + none) / scale > min_density)
              race.d_terms[m] +=
                  count_above * (race.d_above[m] - (none_counts ? race.d_finishes[m] : 0.0)) / (above[k] + none);
          }
        }
        if (count_below > 0 && below[k] / scale > min_density) condition_weight[j * n_conditions + k] += count_below;
        if (count_above > 0 && (above[k] + none) / scale > min_density)
          condition_weight[j * n_conditions + k] += count_above;
      }
      result[j] += sum.value();
    }
  }

  std::vector<double> block_sums(blocks.size());
  // Each block's derivatives with respect to its cell's engine rows and pc,
  // and the weight of its times above the floor.
  const std::size_t n_block_values = n_row_values + 1;
  std::vector<double> block_gradients(gradient ? blocks.size() * n_block_values : 0, 0.0);
  std::vector<double> block_unfloored(gradient ? blocks.size() : 0, 0.0);
  parallel::for_each_task(blocks.size(), threads, [&](std::size_t k, int thread) {
    const block& run = blocks[k];
    if (gradient) {
      block_sums[k] = block_log_likelihood_with_gradient(
          races[run.race], trials.rt + run.begin, trials.weight + run.begin, run.end - run.begin, min_density,
          workspaces[static_cast<std::size_t>(thread)], terms, contributions ? contributions + run.begin : nullptr,
          block_gradients.data() + k * n_block_values, block_unfloored[k]);
      return;
    }
    block_sums[k] = block_log_likelihood(races[run.race], trials.rt + run.begin, trials.weight + run.begin,
                                         run.end - run.begin, min_density,
                                         workspaces[static_cast<std::size_t>(thread)], terms,
                                         contributions ? contributions + run.begin : nullptr);
  });

  for (std::size_t j = 0; j < n_vectors; ++j)
    if (result[j] != -infinity)
      for (std::size_t k = first_block[j]; k < first_block[j + 1]; ++k) result[j] += block_sums[k];
  if (gradient) {
    const double not_a_number = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t j = 0; j < n_vectors; ++j) {
      double* vector_gradient = gradient + j * n_free;
      const double start = result[j] == -infinity ? not_a_number : 0.0;
      std::fill(vector_gradient, vector_gradient + n_free, start);
      if (pc_gradient) std::fill(pc_gradient + j * n_cells, pc_gradient + (j + 1) * n_cells, start);
      if (result[j] == -infinity) continue;
      for (std::size_t k = first_block[j]; k < first_block[j + 1]; ++k) {
        const std::size_t cell = races[blocks[k].race].cell;
        const double* d = block_gradients.data() + k * n_block_values;
        add_free_value_gradient(design, cell, d, vector_gradient);
        if (pc_gradient) pc_gradient[j * n_cells + cell] += d[n_row_values];
        if (terms.truncate_lower)
          condition_weight[j * n_conditions + static_cast<std::size_t>(terms.cell_condition[cell])] += block_unfloored[k];
      }
      if (!needs_masses) continue;
      // Every term divided by its condition's window: minus the weight of
      // the terms above the floor times d log(window).
      for (std::size_t r = first_race[j]; r < first_race[j + 1]; ++r) {
        cell_race& race = races[r];
        if (terms.truncate_lower) {
          const std::size_t k = j * n_conditions + static_cast<std::size_t>(terms.cell_condition[race.cell]);
          if (condition_window[k] > 0.0)
            for (std::size_t m = 0; m <= n_row_values; ++m)
              race.d_terms[m] -= condition_weight[k] * race.d_window[m] / condition_window[k];
        }
        add_free_value_gradient(design, race.cell, race.d_terms.data(), vector_gradient);
        if (pc_gradient) pc_gradient[j * n_cells + race.cell] += race.d_terms[n_row_values];
      }
    }
  }
  return result;
}

}  // namespace likelihood
