/*
 * Runs a radar line and the lines after it that belong to the same radar id as one call to the
 * radar service. radarLineSetup picks the product, label, icon, image mode and Canadian legend
 * column. applyRadarLineSetup puts these and the rate legend into s.radar. radarLine builds a
 * basin row for this line and one for each gathered line, then calls the service once in a
 * real-time run or once per piece of the history window. It notes which gathered lines stored
 * rows. s.radar.PreviousRadarId and PreviousRadarProduct carry over to the next radar line to
 * decide whether it is a new site.
 */
#include "run/walk/radar_lines.h"

#include <algorithm>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/walk/model_run.h"
#include "run/walk/station_handler.h"
#include "session/radar_pass.h"
#include "session/session.h"
#include "session/show_source.h"
#include "store/series_writer.h"
#include "store/store_engine.h"
#include "store/update_rows.h"

namespace fw {

namespace {

// Pieces start a day apart, and each reaches 10 minutes into the next one.
constexpr double kPieceDays = 1.0069444;  // a day and 10 minutes
constexpr int kPieceSleepMs = 10000;
// Membership is tested by substring search of this text.
constexpr const char* kLevel2Products = "N0BN0QNCQHRR";

// Total precipitation and radar maximum keep their own type; otherwise the rainfall class wins
// over the code.
int16_t radarDataType(int16_t datatypeCode, int16_t valueClass) {
  if (datatypeCode == kTotalPrecipType || datatypeCode == kRadarMaximumType) return datatypeCode;
  if (valueClass == kRainfallType) return kRainfallType;
  return datatypeCode;
}

// The basin row of a station line of the pass.
RadarLineRow basinRow(const std::string& stationId, const std::string& dsid, const std::string& siteName,
                      int16_t dataType, const std::string& options, const std::string& shift1,
                      const std::string& formula1, bool modelRun) {
  RadarLineRow row;
  row.StationId = vb::UCase(stationId);
  row.Dsid = dsid;
  row.Label = siteName;
  row.DataType = dataType;
  row.Options = options;
  row.Inversion = vb::Trim(shift1);
  row.Adjustment = formula1;
  row.ModelRun = modelRun;
  return row;
}

// The mrun and mrundsid rows of a radar line that writes a model run.
void recordModelRun(Session& s, const std::string& dsid, const std::string& stationId,
                    const std::string& siteName, const std::string& options) {
  const std::string when = vb::Format(s.run.RunDateTime, "yyyy-mm-dd hh:nn");
  storeModelRun(s, dsid, s.run.RunDateTime, stationId, "Run");
  storeModelRunDsid(s, dsid, 0, when, siteName, options);
}

// Takes the following lines of the same radar run into the pass: every next line whose Station_ID
// holds this line's (comment lines stepped over). Gives the number of lines taken or stepped over.
int32_t gatherLines(Session& s, RunContext& ctx, const LineState& line, std::vector<RadarLineRow>& rows,
                    std::vector<int32_t>& taken) {
  // The gathered lines stay inside both the station range and the table.
  const int32_t last = std::min<int32_t>(s.setup.StationRange.last, s.setup.StationCount);
  for (int32_t i = line.StationIndex + 1; i <= last; ++i) {
    const std::string id = vb::UCase(s.setup.StationTable(1, i));
    if (vb::InStr(id, "*") > 0) continue;
    // Gathering stops at the first non-comment line whose upper-cased id does not contain this
    // line's id, or at once when this line's id is empty.
    if (line.StationId.empty() || vb::InStr(id, line.StationId) == 0) break;
    taken.push_back(i);
    ctx.StationLinesWalked.insert(i);
    const std::string dsid = vb::Replace(s.setup.StationTable(2, i), " ", "");
    // mruncheck overwrites the shared model-run state for each gathered line; radarLine puts the
    // first line's state back afterwards.
    s.run.ModelRunWrite = ModelRunFlags{};
    s.run.MrunLine = false;
    std::string stationId = id;
    if (vb::InStr(id, "RUN-") > 0) mruncheck(s, stationId, s.run.RunDateTime, i);
    const bool modelRun = s.run.ModelRunWrite.modelRun != 0;
    const std::string options = vb::UCase(vb::Trim(s.setup.StationTable(6, i)));
    if (modelRun) recordModelRun(s, dsid, stationId, s.setup.StationTable(4, i), options);
    // A gathered line is given the rainfall class only when its own DSID's code is rainfall.
    int16_t code = dsidDataType(dsid);
    rows.push_back(basinRow(id, dsid, s.setup.StationTable(4, i),
                            radarDataType(code, code == kRainfallType ? kRainfallType : 0), options,
                            s.setup.StationTable(6, i), s.setup.StationTable(7, i), modelRun));
  }
  // Comment lines after the last line taken stay for the walk.
  return taken.empty() ? 0 : taken.back() - line.StationIndex;
}

}  // namespace

RadarLineSetup radarLineSetup(SourceType sourceType, const std::string& stationId, std::string parameter,
                              const std::string& options) {
  RadarLineSetup r;
  // An HRR station forces "HRR-Ridge". A Ridge parameter keeps its first three letters:
  // "N0Q-Ridge" gives "N0Q" and image mode 2, A2M gives 1, and anything else gives 0.
  if (vb::InStr(stationId, "HRR") > 0) parameter = "HRR-Ridge";
  if (vb::InStr(vb::UCase(parameter), "RIDGE") > 0) {
    parameter = vb::Left(parameter, 3);
    r.imageMode = vb::InStr(kLevel2Products, parameter) > 0 ? 2 : parameter == "A2M" ? 1 : 0;
  }
  // C0S reads the second Canadian legend column and C0R the first; Canadian lines keep the default
  // batch value.
  if (parameter == "C0R" || parameter == "C0S") {
    r.canada = true;
    r.canadaColumn = parameter == "C0S" ? 1 : 0;
    r.label = "NEXRAD";
    r.icon = "Canada";
  } else {
    r.batchValue = 5.0f;
    r.label = "NEXRAD";
    r.icon = "Radar";
    if (sourceType == SourceType::A2m) r.label = r.icon = "MRMS-A2M";
    if (sourceType == SourceType::Hrr) {
      parameter = "HRR";
      r.label = r.icon = "MRMS-HRRR";
      // The HRRR hour count is the leading number of the options.
      r.hrrrHours = static_cast<int32_t>(vb::Val(options));
    }
  }
  r.product = parameter;
  return r;
}

void applyRadarLegend(Session& s, const std::string& options, bool canada, int16_t canadaColumn) {
  auto& inUse = s.radar.Level3Legend.RateInUse;
  // Options holding commas, unless they mention NOWCAST, give the rates directly from item 1 on:
  // "X,0.1,0.25" sets entries 1 and 2, and item 0 is not used.
  if (vb::InStr(options, ",") > 0 && vb::InStr(options, "NOWCAST") == 0) {
    const std::vector<std::string> items = vb::Split(options, ",");
    for (size_t i = 1; i < items.size() && i < inUse.size(); ++i) inUse[i] = vb::Val(items[i]);
    return;
  }
  // Otherwise entries 1 to 13 are copied from the Canadian column or the level-3 legend; entry 0
  // is never touched.
  for (size_t i = 1; i <= 13 && i < inUse.size(); ++i)
    inUse[i] = canada ? s.radar.CanadaLegendTable.Rate[static_cast<size_t>(canadaColumn)][i]
                      : s.radar.Level3Legend.Rate[i];
}

void applyRadarLineSetup(Session& s, const RadarLineSetup& setup, const std::string& options,
                         const std::string& base1) {
  // Cleared first so that an empty base1 leaves 0, which also gives Z-R relation 0.
  s.radar.A2mRateLegend = 0;
  s.radar.RadarImageMode = setup.imageMode;
  s.radar.RadarCanadaFlag = setup.canada;
  s.radar.CanadaColumn = setup.canadaColumn;
  applyRadarLegend(s, options, setup.canada, setup.canadaColumn);
  if (!base1.empty()) s.radar.A2mRateLegend = vb::CInt(vb::Val(base1));
  // The Z-R digit the wizard writes into base1 picks the level-2 rate column.
  const int16_t relation = s.radar.A2mRateLegend;
  s.radar.ZRRelation = relation >= 0 && relation < kZRRelations ? relation : int16_t{0};
}

std::vector<RadarPiece> radarHistoryPieces(vb::VbDate begin, vb::VbDate end) {
  std::vector<RadarPiece> pieces;
  // A window of 24 rounded hours or less is one piece. Otherwise a window from day 100 to 102.5
  // gives pieces 100–101.007, 101–102.007 and 102–102.5. The 1e-9 keeps a window ending exactly on
  // a day from getting an empty last piece.
  if (vb::Round((end - begin) * 24) <= 24) {
    pieces.push_back({begin, end});
    return pieces;
  }
  for (vb::VbDate t = begin; t < end - 1e-9; t += 1) pieces.push_back({t, std::min(t + kPieceDays, end)});
  return pieces;
}

Move radarLine(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  const std::string options = vb::UCase(vb::Trim(line.Triples[1].shift));
  const RadarLineSetup setup = radarLineSetup(ctx.SourceType, line.StationId, line.ParameterCode, options);
  showsource(s, setup.label, setup.icon, caption);
  applyRadarLineSetup(s, setup, options, line.Triples[1].base);
  // A new site means the first ten characters of the id, or the product, differ from the previous
  // radar line's.
  const bool newSite = vb::Left(line.StationId, 10) != s.radar.PreviousRadarId ||
                       setup.product != s.radar.PreviousRadarProduct;

  RadarCall call;
  call.SiteName = line.Site_Name;
  call.StationId = line.StationId;
  call.Product = setup.product;
  call.Dsid = line.Dsid;
  call.UnitText = line.UnitText;
  call.ConnectionStatus = ctx.RadarConnectionStatus;
  call.BatchValue = setup.batchValue;
  call.NewSite = newSite ? -1 : 0;
  call.Triples = line.Triples;
  call.ValueClass = radarDataType(line.DatatypeCode, line.ValueClass);
  call.HourShift = line.HourShift;
  call.HrrrHours = setup.hrrrHours;

  const bool modelRun = s.run.ModelRunWrite.modelRun != 0;
  if (modelRun) recordModelRun(s, line.Dsid, line.StationId, line.Site_Name, options);
  call.Rows.push_back(basinRow(line.StationId, line.Dsid, line.Site_Name, call.ValueClass, options,
                               line.Triples[1].shift, line.Triples[1].formula, modelRun));
  std::vector<int32_t> taken;
  // Saved because gatherLines runs mruncheck for each gathered line, which replaces this line's
  // model-run state.
  const ModelRunFlags firstLine = s.run.ModelRunWrite;
  const bool firstMrun = s.run.MrunLine;
  line.GatheredLines = gatherLines(s, ctx, line, call.Rows, taken);
  line.TakenLines = taken;
  s.run.ModelRunWrite = firstLine;
  s.run.MrunLine = firstMrun;

  // With no connection, only a new site fails at once; a repeat of the same site still calls the
  // service.
  if (ctx.RadarConnectionStatus == kRadarNoConnection && newSite) {
    line.StationError = kServiceDownText;
  } else {
    // Passes of the line before that run again meanwhile count for their own line.
    const int64_t before = s.run.RowsStored - rowsRunAgainForOtherLines(s);
    if (s.run.RealtimeMode) {
      s.services.radar->radarrainupdate(s, call);
    } else {
      const vb::VbDate begin = vb::CDate(s.settings.historyBegin);
      const vb::VbDate end = vb::CDate(s.settings.historyEnd);
      const std::vector<RadarPiece> pieces = radarHistoryPieces(begin, end);
      std::string errors;
      for (size_t k = 0; k < pieces.size(); ++k) {
        call.WindowBegin = pieces[k].begin;
        call.WindowEnd = pieces[k].end;
        s.services.radar->radarrainupdate(s, call);
        if (!call.Error.empty()) errors += (errors.empty() ? "" : " ") + call.Error;
        // Errors of all pieces are joined with spaces, and the pause comes only between pieces.
        if (k + 1 < pieces.size()) s.clock.sleepMs(kPieceSleepMs);
      }
      call.Error = errors;
    }
    ctx.RadarConnectionStatus = call.ConnectionStatus;
    settleLaterPasses(s);  // the lines count when their passes are answered
    // Only the gathered lines are marked as stored here, and only when the net row count rose
    // during this call.
    if (s.run.RowsStored - rowsRunAgainForOtherLines(s) > before)
      for (int32_t i : taken) ctx.StationLinesStored.insert(i);
    line.StationError = call.Error;
  }

  s.radar.PreviousRadarId = vb::Left(line.StationId, 10);
  s.radar.PreviousRadarProduct = setup.product;
  // An HRR line does not change the current product or site; the site is the last three of the
  // id's first ten characters.
  if (setup.product != "HRR") {
    s.run.CurrentRadarProduct = setup.product;
    s.run.CurrentRadarSite = vb::Right(s.radar.PreviousRadarId, 3);
  }
  // Only a line without an error is marked CloseDirectly.
  if (line.StationError.empty()) line.CloseDirectly = true;
  return Move::endStation();
}

}  // namespace fw
