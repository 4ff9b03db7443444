// The design of an experiment: reading the model object built in R, the
// response cells and their node-1 index, and design::design_class, which turns
// a free-parameter vector into one LBA parameter matrix per cell.
#ifndef TEVRANE_DESIGN_DESIGN_LIGHT_H
#define TEVRANE_DESIGN_DESIGN_LIGHT_H

#include <Rcpp.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace design {

// A three-dimensional logical array as nested sequences: [i][j][k] holds the
// R element [i + 1, j + 1, k + 1]. For model_boolean: [cell][entry][accumulator].
using ucube = std::vector<std::vector<std::vector<bool>>>;

// Where one entry of a cell's parameter matrix comes from: element 0 is a
// position, element 1 the free flag. Free flag 1: position in the caller's
// free-parameter vector; free flag 0: position in constant_values.
using parameter_source = std::array<uint32_t, 2>;

// ---------------------------------------------------------------------------
// Response cells. A cell name is the condition label, ".", the response name.

struct CellNameParts {
  bool found;             // the name holds at least one dot
  std::string response;   // text after the last dot (may be empty)
  std::string condition;  // text before the last dot (may be empty)
};

// Cuts a cell name at its last dot. A name without a dot raises the R warning
// "Irregular cell name (no dot found): <name>" and gives found = false.
CellNameParts parse_cell_name(const std::string& cell_name);

// For every cell, the accumulator positions with the cell's response first
// and the others in ascending order. The response is the last "."-delimited
// field of the name (a final dot adds no empty field). Throws
// std::runtime_error("Error: Response cell not found in accumulators") when a
// response names no accumulator.
std::vector<std::vector<unsigned>> get_node_1_index(const std::vector<std::string>& cell_names,
                                                    const std::vector<std::string>& accumulators);

// ---------------------------------------------------------------------------
// The design.

class design_class {
 public:
  uint64_t n_parameters;
  std::vector<std::string> parameter_names;  // ascending byte order: the rows
  std::vector<std::string> accumulators;
  std::vector<std::string> cell_names;
  std::vector<std::string> parameter_x_condition_names;
  uint64_t n_accumulators;
  uint64_t n_cells;
  uint64_t n_parameter_x_conditions;
  std::map<std::string, double> constants;
  std::vector<std::string> constant_names;  // keys of constants, ascending
  std::vector<double> constant_values;
  ucube model_boolean;                                   // [cell][entry][accumulator]
  std::vector<std::vector<unsigned>> node_1_index;       // type "lba" only
  std::vector<std::string> free_parameter_names;         // free entries, in entry order
  uint64_t n_free_parameters;
  std::string model_type;                                // "lba", "fastdm" or "hyper"
  std::vector<std::vector<std::vector<parameter_source>>> raw_parameter2condition;  // [accumulator][cell][row]
  std::vector<std::vector<std::vector<parameter_source>>> parameter2condition;      // [slot][cell][row]
  std::vector<bool> is_free_parameter;                   // one per entry
  std::vector<std::vector<std::vector<double>>> parameter_matrix;  // [cell][row][slot]

  // Takes over accumulators, cell_names, parameter_x_condition_names,
  // constants and model_boolean (the caller's containers are left empty) and
  // reads only the names of parameter_map. For types "lba" and "fastdm" it
  // refuses, before any table is built, a model_boolean whose dimensions are
  // not (cells, entries, accumulators), a cell and accumulator without exactly
  // n_parameters marked entries, and a parameter "B" with no row before it.
  design_class(std::map<std::string, std::vector<std::string>>& parameter_map,
               std::vector<std::string>& accumulators,
               std::vector<std::string>& cell_names,
               std::vector<std::string>& parameter_x_condition_names,
               std::map<std::string, double>& constants,
               ucube& model_boolean,
               std::string model_type);

  // Sources of every row of accumulator `accumulator` in cell `cell`: the j-th
  // marked entry of model_boolean[cell][.][accumulator] feeds row j.
  void map_parameter2condition(uint64_t cell, uint64_t accumulator);
  // constant_names and constant_values from constants.
  void find_constant_parameters();
  // parameter2condition from raw_parameter2condition: for "lba" slot j of a
  // cell is accumulator node_1_index[cell][j], for "fastdm" accumulator j.
  void transform();
  // parameter_matrix: constants in place, NaN where a free value will go.
  void prepare_parameter_matrix();

 private:
  // The relations between model_boolean, the cells, the entries and the
  // accumulators that the tables index by; throws std::runtime_error.
  void check_relations() const;
};

// The fill rule. Writes cell `cell` of design.parameter_matrix from the
// free-parameter vector `parameters` (one value per free entry, in the order
// of design.free_parameter_names) and returns that matrix: rows in the order
// of design.parameter_names, one column per accumulator slot. For every row k
// and slot j the entry takes its source's value (parameters[position] when
// free, constant_values[position] when constant); then a row named "B" gets
// row k - 1 added, so that with the rows A, B, mean_v, sd_v, st0, t0 the
// result is the engine's six rows with the threshold b = A + B.
//
// Slot 0 of a cell of type "lba" is the accumulator of the cell's response
// (node 1), the other slots follow design.node_1_index[cell]; for "fastdm"
// slot j is accumulator j. Every entry is rewritten from its source, so a
// cell may be filled any number of times (a fitting routine evaluating many
// parameter vectors on one design does so) with the same result for the same
// vector. Throws std::runtime_error when the design has no tables (type
// "hyper"), when `cell` is not below n_cells, or when `parameters` holds fewer
// than n_free_parameters values. Draws nothing and allocates nothing.
const std::vector<std::vector<double>>& fill_cell(design_class& design, std::size_t cell,
                                                  const std::vector<double>& parameters);

// ---------------------------------------------------------------------------
// Reading the model object.

// Named list -> ordered map from name to the element's strings. Names must
// exist ("Not compatible with STRSXP: [type=NULL]."); every element must be a
// character vector; a repeated name keeps its last element.
template <typename T>
std::map<std::string, std::vector<T>> list_to_map(const Rcpp::List& list) {
  std::map<std::string, std::vector<T>> map;
  const std::vector<std::string> names = Rcpp::as<std::vector<std::string>>(Rcpp::CharacterVector(list.names()));
  for (std::size_t i = 0; i < names.size(); ++i)
    map[names[i]] = Rcpp::as<std::vector<T>>(VECTOR_ELT(list, static_cast<R_xlen_t>(i)));
  return map;
}

// Named list (or named atomic vector as a list) of single numbers -> map from
// name to double; a repeated name takes the first element of that name.
std::map<std::string, double> constants_to_map(const Rcpp::List& list);

// Named list of named lists of single strings -> map of maps.
std::map<std::string, std::map<std::string, std::string>> nested_list_to_map(const Rcpp::List& list);

// Logical vector with a three-element dim -> ucube.
ucube R_ucube_to_std_ucube(const Rcpp::LogicalVector& array);

// Reads the model object slot by slot (slot "model": parameter_map,
// accumulators, factors, match_map, constants, type, model_boolean,
// cell_names, parameter_x_condition_names) with Rcpp's conversions and their
// messages, and builds the design. Throws on the first malformed slot.
std::shared_ptr<design_class> new_design_light_rt_model(const Rcpp::S4& model_object);

// Slot "is_positive_drift" of the model object, one flag per accumulator of
// the design; refuses fewer flags than accumulators.
std::vector<bool> read_is_positive_drift(const Rcpp::S4& model_object, const design_class& design);

}  // namespace design

#endif
