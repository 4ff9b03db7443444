// Response cells: splitting a cell name, and the node-1 index of every cell.
#include <Rcpp.h>

#include <stdexcept>

#include "design/cell_names.h"

namespace design {

namespace {

// The one place a cell name is cut: at its last dot, into the text before
// and the text after it (either may be empty); found is false when the name
// holds no dot, and then both parts are empty.
CellNameParts split_at_last_dot(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos) return CellNameParts{false, std::string(), std::string()};
  return CellNameParts{true, name.substr(dot + 1), name.substr(0, dot)};
}

// The response a name gives the node-1 index: its last "."-delimited field,
// as fields are read from a stream, where a final dot closes the field before
// it and adds no empty one, and a name without a dot is one field. An empty
// name has no field at all and so names no response (false).
bool last_delimited_field(const std::string& name, std::string& field) {
  if (name.empty()) return false;
  const bool final_dot = name.back() == '.';
  const std::string closed = final_dot ? name.substr(0, name.size() - 1) : name;
  const CellNameParts parts = split_at_last_dot(closed);
  field = parts.found ? parts.response : closed;
  return true;
}

}  // namespace

CellNameParts parse_cell_name(const std::string& cell_name) {
  const CellNameParts parts = split_at_last_dot(cell_name);
  if (!parts.found) {
    const std::string text = "Irregular cell name (no dot found): " + cell_name;
    // Under options(warn = 2) the warning becomes an R error; the protection
    // turns its jump into an exception so that C++ frames unwind first.
    Rcpp::unwindProtect([&text]() -> SEXP {
      Rf_warning("%s", text.c_str());
      return R_NilValue;
    });
  }
  return parts;
}

std::vector<std::vector<unsigned>> get_node_1_index(const std::vector<std::string>& cell_names,
                                                    const std::vector<std::string>& accumulators) {
  const std::size_t n = accumulators.size();
  std::vector<std::vector<unsigned>> index(cell_names.size(), std::vector<unsigned>(n, 0));
  std::string response;
  for (std::size_t k = 0; k < cell_names.size(); ++k) {
    std::size_t p = n;
    if (last_delimited_field(cell_names[k], response))
      for (std::size_t a = 0; a < n; ++a)
        if (accumulators[a] == response) {
          p = a;
          break;
        }
    if (p == n) throw std::runtime_error("Error: Response cell not found in accumulators");

    // p first, then every other position in ascending order.
    std::vector<unsigned>& entry = index[k];
    entry[0] = static_cast<unsigned>(p);
    std::size_t next = 1;
    for (std::size_t a = 0; a < n; ++a)
      if (a != p) entry[next++] = static_cast<unsigned>(a);
  }
  return index;
}

}  // namespace design
