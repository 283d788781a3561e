#pragma once
// Two small things of the program's texts: the line end of every text it writes for people (log
// lines, mails, the files the outside models read) and the test of one text holding another.
#include <string>

#include "platform/vb/strings.h"

namespace fw {

// The line end the program's texts and the files it writes for Windows-born tools use.
inline constexpr const char* kCrLf = "\r\n";

// True when `text` holds `what` anywhere (case-sensitive; an empty `what` is always held).
inline bool holds(const std::string& text, const std::string& what) {
  return vb::InStr(text, what) > 0;
}

}  // namespace fw
