#pragma once
// Small steps that several services' entries take on a station line around their call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/source_call.h"

namespace fw {

// Sets field index `i` of a column list, growing it with zeros as needed.
inline void setColumn(std::vector<int16_t>& columns, std::size_t i, int16_t value) {
  if (columns.size() <= i) columns.resize(i + 1, 0);
  columns[i] = value;
}

// A formula that cannot use N, or one that does: then the line reads one parameter.
void formulaRule(LineSource& line);

}  // namespace fw
