#include <exception>

#include "compute/routing_interpreter.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw::compute {

std::vector<std::string> routingFileOutputs(const Session& s, const std::string& fileList) {
  std::vector<std::string> out;
  for (const std::string& name : vb::Split(vb::Replace(fileList, " ", ""), ",")) {
    if (name.empty()) continue;
    std::vector<std::string> lines;
    try {
      lines = vb::readLines(s.inProgramFolder(name));
    } catch (const std::exception&) {
      continue;
    }
    // Line 1 is the title; END ends the commands.
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = vb::Split(lines[i], " ");
      const std::string command = f.empty() ? std::string() : vb::UCase(vb::Trim(f[0]));
      if (command == "END") break;
      auto field = [&f](size_t k) { return k < f.size() ? vb::Trim(f[k]) : std::string(); };
      if (command == "PUT" || command == "DIVERSION") out.push_back(field(1));
      if (command == "ROUTE" && vb::UCase(field(1)) == "MODPUL") out.push_back(field(2));
    }
  }
  // A "0" or a rating file's name is no series.
  std::erase_if(out, [](const std::string& dsid) { return vb::Val(dsid) == 0 || !vb::IsNumeric(dsid); });
  return out;
}

}  // namespace fw::compute
