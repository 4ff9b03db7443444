// Response cells: a cell name is the condition label, ".", the response
// name; the node-1 index orders each cell's accumulators response first.
#ifndef TEVRANE_DESIGN_CELL_NAMES_H
#define TEVRANE_DESIGN_CELL_NAMES_H

#include <string>
#include <vector>

namespace design {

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

}  // namespace design

#endif
