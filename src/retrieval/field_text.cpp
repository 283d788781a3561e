#include "retrieval/field_text.h"

#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"

namespace fw {

std::string fieldText(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

vb::VbDate replyDate(const std::string& text, const std::string& where) {
  try {
    return vb::CDate(text);
  } catch (const vb::Error& e) {
    throw vb::Error(e.number(), e.description() + ": the date \"" + fieldText(vb::Left(text, 60)) + "\" of " +
                                    where + " is not a date of the years 100 to 9999");
  }
}

}  // namespace fw
