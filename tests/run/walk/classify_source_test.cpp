/*
 * Checks how classifySource turns a station id into a source-type code, given a shared
 * DataServices registry built from programDataServices and the type of the previous line. The
 * typeOf helper casts the previous code into SourceType and converts the result back with
 * sourceCode, so each test compares plain 16-bit codes. The hms flag is an out-parameter that the
 * classifier sets or clears. The cases cover prefixed ids, plain digit ids, ids of digits followed
 * by letters, and shell commands.
 */
#include "run/walk/classify_source.h"

#include <gtest/gtest.h>

#include "retrieval/service_registry.h"

namespace fw {
namespace {

// The type code an id gets with the program's registry, after a line of type `previous`.
int16_t typeOf(const std::string& id, int16_t previous, bool& hms) {
  // Static, so the registry is built once and every call in every test reuses it.
  static const DataServices services(programDataServices());
  return sourceCode(classifySource(services, id, static_cast<SourceType>(previous), hms));
}

TEST(SourceType, StationIdsGiveTheirTypes) {
  struct Case {
    const char* id;
    int16_t type;
  } cases[] = {
      {"ORO", 3},           {"NEXRAD-KDAX", 9}, {"KSAC", 1},      {"COMPUTE-HOUR", 11}, {"FORECAST-NWS", 18},
      {"FORECAST-GFS", 25}, {"MADIS-X", 30},    {"MA-KSAC", 31},  {"MW-KSAC", 27},      {"SY-KSAC", 29},
      {"USBRGCD", 6},       {"COE-BCLA3", 7},   {"CIMIS6", 8},    {"ROUTE", 10},        {"SNOWMELT", 12},
      {"FILE", 13},         {"SHELL", 16},      {"AFWS1234", 19}, {"LOOKUP", 20},       {"KISTERS", 21},
      {"HCFCD1234", 22},    {"A2M-KDAX", 23},   {"HRRR-XXX", 24}, {"SNOWCAST,XXX", 28}, {"09380000", 2},
      {"3000", 2},          {"2999", 4},        {"1050", 4},
  };
  for (const Case& c : cases) {
    bool hms = false;
    // -7 is none of the expected codes, so a case that fell back to the previous line's type would
    // fail here.
    EXPECT_EQ(typeOf(c.id, -7, hms), c.type) << c.id;
  }
}

TEST(SourceType, DigitsFollowedByLettersKeepThePreviousLinesType) {
  bool hms = false;
  // The result is exactly the previous type: 0 gives 0 and 2 gives 2.
  EXPECT_EQ(typeOf("08MF005", 0, hms), 0);
  EXPECT_EQ(typeOf("08MF005", 2, hms), 2);
}

TEST(SourceType, AShellLineRunningAnHmsScriptIsMarked) {
  bool hms = false;
  EXPECT_EQ(typeOf("SHELL-/opt/hec/hms/HMS.cmd", 0, hms), 16);
  EXPECT_TRUE(hms);
  // The same flag goes back to false for a shell line without the HMS script, so the classifier
  // assigns hms rather than only setting it.
  EXPECT_EQ(typeOf("SHELL-RAS.EXE", 0, hms), 16);
  EXPECT_FALSE(hms);
}

}  // namespace
}  // namespace fw
