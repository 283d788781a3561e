#include "compute/compute_services.h"

#include "common/text.h"
#include "compute/eto_series.h"
#include "compute/hdbcompute.h"
#include "compute/monte_carlo.h"
#include "compute/rating_lookup.h"
#include "compute/routing_interpreter.h"
#include "compute/runoff_input.h"
#include "compute/snowcalc.h"
#include "compute/stochastic_rain.h"
#include "compute/text_file_compute.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "session/window_choices.h"

namespace fw {

void ComputeEtFromTable::EToCompute(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                                    bool cloud, int16_t inputCount) {
  compute::EtoSeriesCall call;
  call.cloud = cloud;
  call.parameterCode = rq.ParameterCode;
  call.inputCount = inputCount;
  call.datatype = rq.DatatypeCode;
  call.stationParameters = rq.LineText;
  call.hourShift = rq.HourShift;
  call.table = cache.RetrievalText;
  call.dsid = rq.Dsid;
  call.modelRun = rq.MrunLine;
  call.runId = rq.RunId;
  call.trace = rq.TraceNo;
  compute::EToCompute(s, call);
  cache.RetrievalText = std::move(call.table);
  rp.ValueColumns = call.columns;
}

void StochasticRainGenerator::StochasticRain(Session& s, const std::string& dsid, vb::VbDate begin,
                                             vb::VbDate end, int32_t& count, int16_t runId, int16_t trace,
                                             int16_t flag, std::vector<std::string>& texts) {
  const WindowChoices w = windowChoices(s);
  const compute::RainWrites writes{
      .unitValues = w.unitValues, .hourly = w.hourly, .daily = w.daily, .dailyMaxima = w.dailyMaxima};
  // Stored rain goes under the run and trace it is made for.
  if (s.wizard.WhatIf.WriteMTables != 0) {
    s.run.RunId = runId;
    s.run.TraceNo = trace == 0 ? int16_t{1} : trace;
  }
  compute::makeStochasticRain(s, dsid, begin, end, count, runId, trace, flag, texts, writes);
}

double MonteCarloSampler::getMonte(Session& s, int32_t trace, int32_t traces) {
  return compute::getMonte(s.wizard.WhatIf, s.wizard.WhatIfRng, trace, traces,
                           s.wizard.WhatIf.PlottingPosition);
}

namespace {

// The snowmelt model of a SNOWMELT line; the window it used goes back to the line.
void snowcalc(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
  compute::SnowcalcCall call;
  call.parameters = rq.Triples[1].shift;
  call.dsidField = rq.DsidList.empty() ? rq.Dsid : rq.DsidList;
  call.stationId = rq.StationId;
  call.inputList = rq.ParameterCode;
  call.beginDay = rq.FirstDay;
  call.endDay = rq.LastDay;
  call.history = rq.History;
  call.gapLimitDays = rq.GapLimitDays;
  call.modelRunRead = rq.MrunLine;
  call.runId = rq.RunId;
  call.trace = rq.TraceNo;
  compute::Snowcalc(s, call);
  rp.FirstDay = call.beginDay;
  rp.LastDay = call.endDay;
  cache.RetrievalText = std::move(call.result);
  rp.Error = std::move(call.error);
}

void routingAfter(DispatchStep& d, const SourceReply&) {
  d.line.IntervalCode = 4;
}

// A COMPUTE line forgets the forecast model key of the forecast lines before it.
void computeBefore(DispatchStep& d) {
  d.cache.HeldText.clear();
}

// The caption and icon of a COMPUTE line, from the file its shift1 names; none while the caption
// already shows a computation.
std::pair<const char*, const char*> computeShownAs(const LineSource& line, const std::string& caption) {
  if (holds(caption, "HDB Co")) return {nullptr, nullptr};
  const std::string& shift1 = line.Triples[1].shift;
  const std::string extension = shift1.empty() ? std::string() : vb::LCase(vb::Right(shift1, 4));
  if (extension == ".dss") return {"HDB Compute", "DSS"};
  if (holds(line.StationId, "GET-SWMM")) return {"Get-SWMM", "EPA"};
  return {"HDB Compute", "File"};
}

// What a COMPUTE line's reply means: "OK", it stored the series itself into the target shift1
// names (base1 "0" replaced the target, anything else added to it); "Canceled", the user stopped
// the run; another text, the line failed. Otherwise its values are read, one parameter where the
// formula uses N on an ET or solar series.
bool computeSettle(DispatchStep& d, const SourceReply&) {
  LineSource& line = d.line;
  if (line.StationError == "OK") {
    const std::string& shift1 = line.Triples[1].shift;
    d.host.logPane((vb::Val(line.Triples[1].base) == 0 ? "Overwrite: " : "Add to: ") + shift1);
    line.StationError.clear();
    line.NothingToParse = true;
    return false;
  }
  if (line.StationError == "Canceled") {
    line.ComputeCanceled = true;
    return false;
  }
  if (!line.StationError.empty()) {
    line.RetrievalFailed = true;
    return false;
  }
  if (holds(line.StationId, "GET-SWMM")) line.FormulaUsesN = false;
  if (line.Triples[1].formula.empty()) line.FormulaUsesN = false;
  if (line.FormulaUsesN && (line.DatatypeCode == 27 || line.DatatypeCode == 29)) {
    line.ParameterTotal = 1;
    line.ParameterCount = 1;
    line.Triples[1].shift.assign(1, '0');
  }
  return true;
}

// A long base1 names the text file; a short one is a base value.
void textFileBefore(DispatchStep& d) {
  LineSource& line = d.line;
  line.FileName = line.Triples[1].base;
  if (vb::Len(line.FileName) > 7)
    line.Triples[1].base.clear();
  else
    line.FileName.clear();
  if (line.DatatypeCode == 19) line.WindDirSeries = true;
}

}  // namespace

std::vector<DataService> computeDataServices() {
  std::vector<DataService> entries = {
      DataService{.type = SourceType::Routing,
                  .routine = "hdbrouting",
                  .keywords = {"ROUTE"},
                  .label = "HDB Routing",
                  .icon = "Route",
                  .dateIndex = 1,
                  .value = ValueFrom::Fixed,
                  .fixedValue = 2,
                  .errorFails = true,
                  .after = routingAfter,
                  .compute =
                      [](Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
                        // The run starts every routing line without a restart day.
                        compute::hdbrouting(s, cache, rq, rp, 0);
                      }},
      DataService{.type = SourceType::Compute,
                  .routine = "hdbcompute",
                  .keywords = {"COMPUTE"},
                  .label = "HDB Compute",
                  .icon = "File",
                  .dateIndex = 1,
                  .value = ValueFrom::Fixed,
                  .fixedValue = 2,
                  .errorFails = true,
                  .before = computeBefore,
                  .shownAs = computeShownAs,
                  .settle = computeSettle,
                  .compute = compute::hdbcompute},
      DataService{.type = SourceType::TextFile,
                  .routine = "computefromtextfile",
                  .keywords = {"FILE"},
                  .label = "HDB File",
                  .icon = "File",
                  .dateIndex = 1,
                  .value = ValueFrom::Fixed,
                  .fixedValue = 2,
                  .errorFails = true,
                  .before = textFileBefore,
                  .compute = compute::computefromtextfile},
      DataService{.type = SourceType::Lookup,
                  .routine = "Lookup",
                  .keywords = {"LOOKUP"},
                  .label = "HDB Routing",
                  .icon = "File",
                  .dateIndex = 1,
                  .value = ValueFrom::FirstColumn,
                  .errorFails = true,
                  .compute = compute::Lookup},
      DataService{.type = SourceType::Snowmelt,
                  .routine = "Snowcalc",
                  .keywords = {"SNOWMELT"},
                  .dispatched = false,
                  .compute = snowcalc},
      DataService{.type = SourceType::Compute,
                  .routine = "getrunoffinput",
                  .dispatched = false,
                  .compute =
                      [](Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
                        // The run reads its rain from the value tables; "No Asks" keeps the
                        // missing-ET box away.
                        compute::getrunoffinput(s, cache, rq, rp, false, s.run.NoAsks);
                      }},
  };
  // A computation's rows are its own results (or an outside model's): they keep their own rules
  // and do not pass the reading gate.
  for (DataService& entry : entries) {
    entry.readings = ReadingKind::Computed;
    entry.marks = computedMarks();
  }
  return entries;
}

void installComputeServices(Session& s) {
  s.services.computeEt = std::make_shared<ComputeEtFromTable>();
  s.services.stochasticRain = std::make_shared<StochasticRainGenerator>();
  s.services.monteCarlo = std::make_shared<MonteCarloSampler>();
  s.services.data.put(computeDataServices());
}

}  // namespace fw
