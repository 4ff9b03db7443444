// The likelihood of participants as a compiled Stan program calls it:
// participants registered once from R, by their prepared trials, and C
// functions, registered with R_RegisterCCallable, that give a registered
// participant's log-likelihood and gradient, or the sum over several spread
// over threads, without calling R.
#include <Rcpp.h>
#include <R_ext/Rdynload.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "design/compiled_model.h"
#include "parallel/for_each_task.h"
#include "likelihood/formula_participant.h"
#include "likelihood/participant_likelihood.h"

using namespace Rcpp;

namespace {

// The participants registered in this process, by number. Registering and
// releasing happen on R's thread; a Stan chain calls from R's thread as well
// (rstan runs a chain on the thread that called it), so the table needs no
// lock.
std::map<int, std::unique_ptr<likelihood::participant>>& participants() {
  static std::map<int, std::unique_ptr<likelihood::participant>> table;
  return table;
}

SEXP participant_tag() {
  static SEXP tag = Rf_install("Tevrane participant likelihood");
  return tag;
}

// The handle's finalizer: the participant leaves the table when R drops it.
void release_participant(SEXP handle) {
  if (R_ExternalPtrAddr(handle) == nullptr) return;
  participants().erase(INTEGER(R_ExternalPtrProtected(handle))[0]);
  R_ClearExternalPtr(handle);
}

// The number of a live participant handle, or -1 for anything else.
int registered_id(SEXP handle) {
  if (TYPEOF(handle) != EXTPTRSXP || R_ExternalPtrTag(handle) != participant_tag() ||
      R_ExternalPtrAddr(handle) == nullptr)
    return -1;
  return INTEGER(R_ExternalPtrProtected(handle))[0];
}

std::vector<double> numbers_or_empty(const List& terms, const char* name) {
  if (!terms.containsElementNamed(name) || Rf_isNull(terms[name])) return {};
  const NumericVector x = terms[name];
  return {x.begin(), x.end()};
}

likelihood::owned_data_terms read_owned_terms(SEXP terms_sexp, std::size_t n_accumulators) {
  likelihood::owned_data_terms terms;
  terms.n_responses = n_accumulators;
  if (Rf_isNull(terms_sexp)) return terms;
  const List list(terms_sexp);
  const std::vector<double> range = numbers_or_empty(list, "contaminant_range");
  if (range.size() == 2) {
    terms.has_contaminant = true;
    terms.contaminant_lower = range[0];
    terms.contaminant_upper = range[1];
  }
  terms.censor = numbers_or_empty(list, "censor");
  terms.truncate = numbers_or_empty(list, "truncate");
  terms.no_response = numbers_or_empty(list, "no_response");
  if (list.containsElementNamed("cell_condition") && !Rf_isNull(list["cell_condition"])) {
    const IntegerVector condition = list["cell_condition"];
    terms.cell_condition.assign(condition.begin(), condition.end());
    for (int k : terms.cell_condition) terms.n_conditions = std::max<std::size_t>(terms.n_conditions, k + 1);
  }
  return terms;
}

// The participant entered in the table under a new number, and its handle.
SEXP participant_handle(std::unique_ptr<likelihood::participant> participant) {
  static int next_id = 0;
  const int id = ++next_id;
  participants()[id] = std::move(participant);
  const Shield<SEXP> key(Rf_ScalarInteger(id));
  const Shield<SEXP> handle(R_MakeExternalPtr(participants()[id].get(), participant_tag(), key));
  R_RegisterCFinalizerEx(handle, release_participant, TRUE);
  Rf_setAttrib(handle, Rf_install("id"), key);
  return handle;
}

// Owned copies of the formula cells that R prepared (formula_cells in
// R/formula_trials.R), with the full coefficient vector and the places of
// the free coefficients in it.
likelihood::owned_formula_cells read_owned_formula_cells(const List& cells, const NumericVector& full,
                                                         const IntegerVector& free, std::size_t n_accumulators) {
  likelihood::owned_formula_cells owned;
  const IntegerVector cell_base = cells["cell_base"], cell_row = cells["cell_row"], offset = cells["offset"];
  const List x = cells["x"];
  const CharacterVector link = cells["link"];
  const std::size_t n_rows = likelihood::n_formula_rows;
  if (static_cast<std::size_t>(x.size()) != n_rows || static_cast<std::size_t>(offset.size()) != n_rows ||
      static_cast<std::size_t>(link.size()) != n_rows)
    stop("formula cells need a design matrix, an offset and a link for each of the %d rows", static_cast<int>(n_rows));
  owned.cell_base.assign(cell_base.begin(), cell_base.end());
  owned.cell_row.assign(cell_row.begin(), cell_row.end());
  owned.n_design_rows = static_cast<std::size_t>(Rcpp::as<double>(cells["n_covariate_rows"])) * n_accumulators;
  for (std::size_t p = 0; p < n_rows; ++p) {
    const NumericMatrix m = x[p];
    if (static_cast<std::size_t>(m.nrow()) != owned.n_design_rows)
      stop("the design matrix of row %d must have one row per covariate row and accumulator", static_cast<int>(p + 1));
    owned.x[p].assign(m.begin(), m.end());
    if (offset[p] < 0) stop("the offsets of the formula cells must be counted from 0");
    owned.offset[p] = static_cast<std::size_t>(offset[p]);
    const std::string name(link[p]);
    if (name != "identity" && name != "log") stop("the link of row %d must be identity or log", static_cast<int>(p + 1));
    owned.link[p] = name == "log" ? likelihood::link_function::log : likelihood::link_function::identity;
  }
  owned.full.assign(full.begin(), full.end());
  owned.free.assign(free.begin(), free.end());
  return owned;
}

// pc's linear predictor (a list of x, its design matrix over the covariate
// rows; offset, where its coefficients start in the full vector, from 0;
// link; cell_row, each formula cell's covariate row from 0), or NULL.
void read_pc_predictor(SEXP pc, likelihood::owned_formula_cells& owned) {
  if (Rf_isNull(pc)) return;
  const List list(pc);
  const NumericMatrix x = list["x"];
  const IntegerVector cell_row = list["cell_row"];
  const std::string link = Rcpp::as<std::string>(list["link"]);
  const int offset = Rcpp::as<int>(list["offset"]);
  if (link != "logit" && link != "identity") stop("the link of pc must be logit or identity");
  if (offset < 0) stop("the offset of pc's coefficients must be counted from 0");
  owned.pc_x.assign(x.begin(), x.end());
  owned.pc_offset = static_cast<std::size_t>(offset);
  owned.pc_logit = link == "logit";
  owned.pc_cell_row.assign(cell_row.begin(), cell_row.end());
}

}  // namespace

// The C interface: the log-likelihood of the participant registered as
// `participant` at n_parameters free parameters (natural scale, in the
// model's order), written to *value, and its derivatives to gradient (room
// for n_parameters). Returns 0, or 1 for a participant not registered in
// this process, 2 for a vector of the wrong length, 3 when the likelihood
// failed (its message is then lost: nothing may be thrown across C). The
// value is -Inf, with derivatives 0, where the parameters are invalid.
extern "C" int Tevrane_participant_log_likelihood(int participant, const double* parameters, int n_parameters,
                                                  double* value, double* gradient) {
  const auto found = participants().find(participant);
  if (found == participants().end()) return 1;
  if (n_parameters < 0 || static_cast<std::size_t>(n_parameters) != found->second->n_parameters()) return 2;
  try {
    *value = found->second->value_and_gradient(parameters, gradient);
  } catch (...) {
    return 3;
  }
  return 0;
}

// The same for n_participants participants at once, their parameters in the
// columns of `parameters` (n_parameters rows), spread over up to `threads`
// threads, a participant to a task: the sum of their log-likelihoods in
// *value, each one's derivatives in its column of `gradient`. The sum is
// taken in the participants' order, so that every count of threads gives
// the same number. Returns the first failing participant's status as above
// (4 for a count of participants or threads below 1, 5 for a participant
// given twice, whose two evaluations would share its storage), the call
// then being void. It never offers R an interrupt: the Stan chain around
// it checks for one between iterations, where an R error here would be
// taken for a rejected point.
extern "C" int Tevrane_participants_log_likelihood(int n_participants, const int* ids, int n_parameters,
                                                   const double* parameters, int threads, double* value,
                                                   double* gradient) {
  if (n_participants < 1 || threads < 1 || n_parameters < 0) return 4;
  const std::size_t n = static_cast<std::size_t>(n_participants), k = static_cast<std::size_t>(n_parameters);
  // Looked up here, on the calling thread: the table is not touched while
  // the tasks run.
  std::vector<likelihood::participant*> found(n);
  for (std::size_t s = 0; s < n; ++s) {
    const auto at = participants().find(ids[s]);
    if (at == participants().end()) return 1;
    if (at->second->n_parameters() != k) return 2;
    found[s] = at->second.get();
  }
  std::vector<int> sorted(ids, ids + n);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return 5;
  std::vector<double> values(n);
  std::vector<int> status(n, 0);
  try {
    parallel::for_each_task(n, std::min(threads, n_participants), [&](std::size_t s, int) {
      const parallel::task_scope scope;
      try {
        values[s] = found[s]->value_and_gradient(parameters + s * k, gradient + s * k);
      } catch (...) {
        status[s] = 3;
      }
    }, false);
  } catch (...) {
    return 3;
  }
  double sum = 0.0;
  for (std::size_t s = 0; s < n; ++s) {
    if (status[s] != 0) return status[s];
    sum += values[s];
  }
  *value = sum;
  return 0;
}

// [[Rcpp::init]]
void register_participant_log_likelihood(DllInfo* dll) {
  (void)dll;
  R_RegisterCCallable("Tevrane", "participant_log_likelihood",
                      reinterpret_cast<DL_FUNC>(&Tevrane_participant_log_likelihood));
  R_RegisterCCallable("Tevrane", "participants_log_likelihood",
                      reinterpret_cast<DL_FUNC>(&Tevrane_participants_log_likelihood));
}

// Registers a participant: rt_model, a model that the likelihood accepts
// (R checks it first, with .likelihood_model); cell_start, rt, weight and
// terms, the participant's prepared trials (their distinct times and static
// terms); pc_parameter and pc_constant, for every cell of a model with a
// contaminant, the free parameter (counted from 0) that is its pc, or -1 and
// its constant. Returns a handle, an external pointer whose attribute "id"
// is the number the C interface takes; the participant stays registered as
// long as R keeps the handle.
// [[Rcpp::export(name = ".register_participant", rng = false)]]
SEXP register_participant(const S4& rt_model, const IntegerVector& cell_start, const NumericVector& rt,
                          const NumericVector& weight, double min_density, SEXP terms,
                          const IntegerVector& pc_parameter, const NumericVector& pc_constant) {
  std::shared_ptr<design::compiled_model> model = design::read_compiled_model(rt_model);
  likelihood::owned_data_terms owned = read_owned_terms(terms, model->design->n_accumulators);
  likelihood::pc_sources pc{{pc_parameter.begin(), pc_parameter.end()}, {pc_constant.begin(), pc_constant.end()}};
  std::unique_ptr<likelihood::participant_likelihood> participant;
  try {
    participant = std::make_unique<likelihood::participant_likelihood>(
        std::move(model), std::vector<int>(cell_start.begin(), cell_start.end()),
        std::vector<double>(rt.begin(), rt.end()), std::vector<double>(weight.begin(), weight.end()), min_density,
        std::move(owned), std::move(pc));
  } catch (const std::invalid_argument& e) {
    stop(e.what());
  }
  return participant_handle(std::move(participant));
}

// The registered participant's log-likelihood at one free-parameter vector
// through the C interface, with the attribute "gradient": what a Stan chain
// gets, for R to check.
// [[Rcpp::export(name = ".participant_log_likelihood", rng = false)]]
NumericVector participant_log_likelihood(SEXP handle, const NumericVector& parameters) {
  const int id = registered_id(handle);
  if (id < 0) stop("handle must be a participant registered by .register_participant in this session");
  NumericVector gradient(parameters.size());
  double value = 0.0;
  const int status = Tevrane_participant_log_likelihood(id, parameters.begin(), static_cast<int>(parameters.size()),
                                                        &value, gradient.begin());
  if (status == 2) stop("parameters must hold the participant's %.0f free parameters",
                        static_cast<double>(participants()[id]->n_parameters()));
  if (status != 0) stop("the likelihood of participant %d failed (status %d)", id, status);
  NumericVector out = NumericVector::create(value);
  out.attr("gradient") = gradient;
  return out;
}

// Several registered participants at once through the C interface: the sum
// of their log-likelihoods at the columns of `parameters`, with the
// attribute "gradient" (a matrix of the same shape), on `threads` threads.
// [[Rcpp::export(name = ".participants_log_likelihood", rng = false)]]
NumericVector participants_log_likelihood(const List& handles, const NumericMatrix& parameters, int threads) {
  std::vector<int> ids(handles.size());
  for (R_xlen_t s = 0; s < handles.size(); ++s) {
    ids[s] = registered_id(handles[s]);
    if (ids[s] < 0) stop("handles must be participants registered by .register_participant in this session");
  }
  if (parameters.ncol() != handles.size()) stop("parameters must have one column per participant");
  NumericMatrix gradient(parameters.nrow(), parameters.ncol());
  double value = 0.0;
  const int status = Tevrane_participants_log_likelihood(static_cast<int>(ids.size()), ids.data(), parameters.nrow(),
                                                         parameters.begin(), threads, &value, gradient.begin());
  if (status == 5) stop("handles must name each participant once");
  if (status != 0) stop("the likelihood of the participants failed (status %d)", status);
  NumericVector out = NumericVector::create(value);
  out.attr("gradient") = gradient;
  return out;
}

// Registers a participant of a formula model: rt_model, the model of its
// factors; formula_cells, cell_start, rt, weight and terms, the
// participant's trials as prepare_trials prepared them for the formula
// model; full, the full coefficient vector with the fixed coefficients in
// place (the others are overwritten); free, where each free coefficient goes
// in it (counted from 0), pc's coefficients included; pc, for a model with
// a contaminant, pc's linear predictor as read_pc_predictor reads it.
// Returns a handle as .register_participant
// does; the C interface then takes the free coefficients.
// [[Rcpp::export(name = ".register_formula_participant", rng = false)]]
SEXP register_formula_participant(const S4& rt_model, const List& formula_cells, const NumericVector& full,
                                  const IntegerVector& free, const IntegerVector& cell_start,
                                  const NumericVector& rt, const NumericVector& weight, double min_density,
                                  SEXP terms, SEXP pc) {
  std::shared_ptr<design::compiled_model> model = design::read_compiled_model(rt_model);
  const std::size_t n_accumulators = model->design->n_accumulators;
  likelihood::owned_formula_cells cells = read_owned_formula_cells(formula_cells, full, free, n_accumulators);
  read_pc_predictor(pc, cells);
  likelihood::owned_data_terms owned = read_owned_terms(terms, n_accumulators);
  std::unique_ptr<likelihood::participant> participant;
  try {
    participant = std::make_unique<likelihood::formula_participant>(
        std::move(model), std::move(cells), std::vector<int>(cell_start.begin(), cell_start.end()),
        std::vector<double>(rt.begin(), rt.end()), std::vector<double>(weight.begin(), weight.end()), min_density,
        std::move(owned));
  } catch (const std::invalid_argument& e) {
    stop(e.what());
  }
  return participant_handle(std::move(participant));
}
