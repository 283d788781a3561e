#include "retrieval/field_text.h"

namespace fw {

std::string fieldText(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace fw
