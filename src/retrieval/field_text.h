#pragma once
// A text a service's reply hands over, made fit for one field of the retrieval text, and a date
// it wrote, read so that a failure names it.
#include <string>

#include "platform/vb/date.h"

namespace fw {

// TAB, CR and LF, the separators of the retrieval text's fields and lines, become blanks: no text
// of a reply can add a field or a line of its own.
std::string fieldText(std::string text);

// A date a reply wrote, read by the general date conversion (vb::CDate). A text that is no date
// raises the conversion's error (its number and description, "Type mismatch" or "Overflow") with
// the text and `where` it stood after the description, so the line's error says what could not
// be read: "Overflow: the date \"0001-01-01 00:00\" of a row of the reply is not a date of the
// years 100 to 9999".
vb::VbDate replyDate(const std::string& text, const std::string& where);

}  // namespace fw
