// design::design_class: the tables that turn a free-parameter vector into
// one LBA parameter matrix per cell, built once from the model object.
#ifndef TEVRANE_DESIGN_DESIGN_CLASS_H
#define TEVRANE_DESIGN_DESIGN_CLASS_H

#include <array>
#include <cstdint>
#include <map>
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

 private:
  // The build steps, each run once by the constructor. They are not for
  // callers: transform moves the sources out of raw_parameter2condition, so a
  // second run would leave empty sources behind.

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
  // The relations between model_boolean, the cells, the entries and the
  // accumulators that the tables index by; throws std::runtime_error.
  void check_relations() const;
};

}  // namespace design

#endif
