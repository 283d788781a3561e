#include "retrieval/line_steps.h"

#include "platform/vb/strings.h"

namespace fw {

namespace {

bool holds(const std::string& text, const char* what) {
  return vb::InStr(text, what) > 0;
}

}  // namespace

int16_t weatherPrecipKind(const std::string& p, bool unitValues) {
  int16_t kind = 0;
  if (unitValues && (holds(p, "HourlyPrecip") || holds(p, "precipRate"))) kind = -1;
  if (unitValues && holds(p, "p01i")) kind = -1;
  if (holds(p, "precipTotal") || holds(p, "dailyrain")) kind = 2;
  if (holds(p, "precip_accum_five") || holds(p, "precip_accum_fi") || holds(p, "precip_accum_one")) kind = -2;
  if (holds(p, "Precipitation")) kind = 3;
  return kind;
}

void formulaRule(LineSource& line) {
  if (vb::Len(line.Triples[1].formula) < 2) line.FormulaUsesN = false;
  if (line.FormulaUsesN) {
    line.ParameterTotal = 0;
    line.ParameterCount = 0;
    line.Triples[1].shift = "0";
  }
}

}  // namespace fw
