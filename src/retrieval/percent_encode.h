#pragma once
#include <string>

namespace fw {

// A value for a request's query: every byte but letters, digits and "-._~" as %XX, so that a
// blank, "&" or "#" in a station code cannot change the request.
std::string percentEncode(const std::string& value);

}  // namespace fw
