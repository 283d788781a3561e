// Reading and saving a setup file of 5,000 station lines, beside plain file I/O of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "session/session.h"
#include "setup/setup_reader.h"
#include "setup/setup_writer.h"

namespace {

// BM_GetStationFile checks the station count read back against this after timing.
constexpr int kStations = 5000;

// Everything before the station lines: CRLF-ended "key=value" settings, a blank line, the
// connection-string line, another blank line, then the semicolon-separated column heading.
std::string settingsPart() {
  return "Future Days=1\r\nPercent Missing Allowed= 20%\r\nWrite Dailys= True\r\nWrite Hourly Avg= True\r\n"
         "Write Unit Values= True\r\nMinutes between retrievals=30\r\nNowCast Info folder=/data/Radar/\r\n"
         "Column Widths=1400,600,300,4000,600,3500,3000\r\nAlert Address=a@example.org;b@example.org\r\n"
         "Shell Timed Out Minutes=0.0\r\n\r\n"
         "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/hdb.mdb;User "
         "Id=admin;Password=;\r\n\r\n"
         "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1; base2; shift2; "
         "formula2; base3; shift3; formula3\r\n";
}

std::string setupText() {
  std::string text = settingsPart();
  // Four line kinds in turn by i % 4, with site = i % 1000, so names repeat. For example, i = 1234
  // gives site "234" and kind 2, a NEXRAD line with id "10234".
  for (int i = 0; i < kStations; ++i) {
    const std::string site = std::to_string(i % 1000);
    switch (i % 4) {
      case 0:
        text += "USGS-" + site + "; " + std::to_string(1000 + i % 1000) + "; flow; sample creek near town " +
                site + ", ID\r\n";
        break;
      case 1:
        text += "COMPUTE-Unit; -30" + site + "; runoff; upper basin " + site +
                ", NV; 0; -0.0, 1.0, 1.0, 1.0; P1*2\r\n";
        break;
      case 2:
        text += "NEXRAD-ABC; 10" + site + "; rainfall; ridge gauge " + site + ", NV; 1; 2; ; 4; 5; P1+P2\r\n";
        break;
      default:
        text += "SNOWMELT-Hour; 10005, 23005; snow water content; high meadow " + site +
                ", NV; 0; -0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0\r\n";
    }
  }
  // Text after the END line gives the file content beyond the station list, which both the read
  // and the save meet.
  text += "END\r\nnotes kept as they are\r\n";
  return text;
}

// Owns a fresh temporary folder and the generated setup text. rewrite() puts the generated file
// back, so every benchmark that reads it starts from the same bytes whatever an earlier save left
// there.
struct Bench {
  Bench() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fw_bench_setup_XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside tmpl's own buffer, which is why the buffer itself is
    // passed.
    folder = ::mkdtemp(tmpl.data());
    text = setupText();
    rewrite();
  }
  ~Bench() {
    // The error_code form keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void rewrite() const {
    // Binary keeps the CRLF endings byte for byte, and trunc leaves no tail of a longer earlier
    // file.
    std::ofstream out(folder / fw::kSetupFileName, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::path folder;
  std::string text;
};

// The function-local static builds the folder and file on first use, before any session opens on
// them, and removes them at program exit.
Bench& bench() {
  static Bench b;
  return b;
}

void BM_GetStationFile(benchmark::State& state) {
  fw::HeadlessUi ui;
  fw::FixedClock clock(45448.5);
  fw::Session s(ui, clock, bench().folder);
  fw::joinProgramParts(s);
  bench().rewrite();
  for (auto _ : state) {
    // Each iteration reads the whole file again into the same session; the count is checked only
    // after the last read.
    fw::getstationfile(s);
    benchmark::DoNotOptimize(s.StationCount);
  }
  if (s.StationCount != kStations) state.SkipWithError("the stations were not all read");
}
BENCHMARK(BM_GetStationFile)->Unit(benchmark::kMillisecond);

void BM_PlainReadLines(benchmark::State& state) {
  bench().rewrite();
  for (auto _ : state) {
    // The baseline reads the bytes and splits them on '\n' only. getline leaves the '\r' on each
    // line, and nothing is parsed.
    std::ifstream in(bench().folder / fw::kSetupFileName, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_PlainReadLines)->Unit(benchmark::kMillisecond);

void BM_WriteSetupFile(benchmark::State& state) {
  fw::HeadlessUi ui;
  fw::FixedClock clock(45448.5);
  fw::Session s(ui, clock, bench().folder);
  fw::joinProgramParts(s);
  bench().rewrite();
  // The file is read once outside the timing, so every timed save writes the stations that were
  // read.
  fw::getstationfile(s);
  for (auto _ : state) {
    if (!fw::writeSetupFile(s)) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_WriteSetupFile)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  // The copy goes to its own file so the setup file used by the other benchmarks is untouched.
  const auto path = bench().folder / "plain_copy.txt";
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bench().text;
  }
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
