#pragma once
// The fuzz targets of the files the program reads (the radar point, boundary and site files, SWMM
// results) and of the What-If keys of the setup file. Each takes any bytes as the file's whole
// text; a crash, a sanitizer report, an exception that escapes, a hang or a huge allocation is a
// fault. The reply fuzzer's program runs them beside the service replies' targets.
#include <functional>
#include <map>
#include <string>

namespace fw {

struct Session;

// The targets by name; `session` makes a batch session of the fuzzer's own.
const std::map<std::string, std::function<void(const std::string&)>>& fileTargets(
    const std::function<void(const std::function<void(Session&)>&)>& inSession);

}  // namespace fw
