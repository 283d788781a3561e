#pragma once
// A text a service's reply hands over, made fit for one field of the retrieval text.
#include <string>

namespace fw {

// TAB, CR and LF, the separators of the retrieval text's fields and lines, become blanks: no text
// of a reply can add a field or a line of its own.
std::string fieldText(std::string text);

}  // namespace fw
