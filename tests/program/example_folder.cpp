#include "example_folder.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/error_log.h"
#include "support/test_hdb.h"

namespace fw::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSetupName = "Flumewright_setup.txt";
}

void serveExampleServices(LoopbackHttpServer& http) {
  const fs::path root = kExampleFolder / "services";
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string path = "/" + fs::relative(e.path(), root).generic_string();
    const std::string body = vb::readAllBytes(e.path());
    http.routeText(path, body);
    if (e.path().stem() != "index") continue;
    const std::string folder = path.substr(0, path.rfind('/'));
    http.routeText(folder + "/", body);
    http.routeText(folder, body);
  }
}

std::string exampleZone() {
  bool notes = false;
  const std::regex zone("TZ=([A-Za-z0-9_/+-]+)");
  for (const std::string& line : vb::splitLines(readFile(kExampleFolder / kSetupName))) {
    if (line.rfind("END", 0) == 0) notes = true;
    std::smatch m;
    if (notes && std::regex_search(line, m, zone)) return m[1];
  }
  return {};
}

std::vector<int32_t> exampleLineDsids() {
  std::vector<int32_t> dsids;
  bool inList = false;
  for (const std::string& line : vb::splitLines(readFile(kExampleFolder / kSetupName))) {
    if (line.rfind("Station_ID;", 0) == 0) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line == "END") break;
    const std::vector<std::string> fields = vb::Split(line, ";");
    if (fields.size() < 2 || line[0] == '*' || fields[0] == "IF") continue;
    dsids.push_back(std::stoi(fields[1]));
  }
  return dsids;
}

ExampleCopy::ExampleCopy(const LoopbackHttpServer& h, const LoopbackFtpServer& ftp) : http(h) {
  for (const auto& e : fs::directory_iterator(kExampleFolder)) {
    const std::string name = e.path().filename().string();
    if (name == "services" || name.rfind("hdb_", 0) == 0 || e.path().extension() == ".db") continue;
    fs::copy(e.path(), folder / name, fs::copy_options::recursive);
  }
  replaceInSetup("http://127.0.0.1:8080", http.base());
  replaceInSetup("ftp://127.0.0.1:2121", ftp.base());
}

void ExampleCopy::replaceInSetup(const std::string& from, const std::string& to) const {
  const fs::path setup = folder / kSetupName;
  const std::string text = readFile(setup);
  ASSERT_NE(text.find(from), std::string::npos) << from;
  writeFile(setup, vb::Replace(text, from, to));
}

void ExampleCopy::useConnection(const std::string& connString) const {
  const fs::path setup = folder / kSetupName;
  std::string text = readFile(setup);
  const std::string key = "Database Connection String=";
  const size_t at = text.find(key) + key.size();
  text.replace(at, text.find("\r\n", at) - at, connString);
  writeFile(setup, text);
}

std::string ExampleCopy::sites() const {
  return vb::Replace(readFile(kExampleFolder / "hdb_sites.sql"), "http://127.0.0.1:8080", http.base());
}

void ExampleCopy::makeDatabase() const {
  execSql(makeHdb(folder.path(), "Flumewright_HDB.db"), sites());
}

ProgramResult ExampleCopy::run() const {
  ProgramRun r;
  r.args = {"BATCH"};
  r.workingFolder = folder.path();
  if (const std::string zone = exampleZone(); !zone.empty()) r.env["TZ"] = zone;
  return runProgram(r);
}

std::string ExampleCopy::log() const {
  return readFile(folder / kErrorLogName);
}

}  // namespace fw::testing
