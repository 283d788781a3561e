/*
 * Fetches one station line's source data. getsourcedata finds the line's SourceBlock in kBlocks by
 * source type. beforeCall adjusts the line and may end it early, when the last download is reused
 * or a service is known down. makeCall copies line and run state into a SourceCall, and
 * callSourceRoutine runs the block's routine. takeBack copies every in-and-out field back into the
 * RunContext and LineState, and afterCall picks the value field and columns the parse reads. The
 * retrieval text travels in the call and comes back through takeBack, and any failure leaves
 * RetrievalFailed set with the reason in StationError.
 */
#include "run/dispatch.h"

#include <array>
#include <exception>

#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "run/station_handler.h"
#include "session/session.h"
#include "session/show_source.h"

namespace fw {

namespace {

const char* const kCrLf = "\r\n";

// Adapts a member of the session's retrievers, or below its computations, to the one routine
// signature kBlocks holds.
template <auto Method>
void viaRetrievers(Session& s, SourceCall& c) {
  ((*s.services.retrievers).*Method)(s, c);
}
template <auto Method>
void viaComputations(Session& s, SourceCall& c) {
  ((*s.services.computations).*Method)(s, c);
}
// Weather stations give unit values or daily values.
void weatherStation(Session& s, SourceCall& c) {
  if (c.UnitValues)
    s.services.retrievers->GetWxStation(s, c);
  else
    s.services.retrievers->GetWxDaily(s, c);
}

// Kept as a named constant and listed second in kBlocks. Like the other weather types it uses
// Reuse::Full and weatherStation, and takes its value from the last column.
constexpr SourceBlock kWeather{1, "Wunderground",        "Wunderg", Reuse::Full, weatherStation,
                               1, ValueFrom::LastColumn, 0,         true};

// In the order the blocks are tested.
constexpr std::array<SourceBlock, 20> kBlocks{{
    {0, "GoC", "Canada", Reuse::Short, viaRetrievers<&Retrievers::GetCanada>, 1, ValueFrom::FirstColumn, 0,
     false},
    kWeather,
    {27, "MesoWest", "PWS", Reuse::Full, weatherStation, 1, ValueFrom::LastColumn, 0, true},
    {29, "Synoptic", "synoptic", Reuse::Full, weatherStation, 1, ValueFrom::LastColumn, 0, true},
    {31, "NWS-Madis", "noaa2", Reuse::Full, weatherStation, 1, ValueFrom::LastColumn, 0, true},
    {2, "USGS", "USGS", Reuse::None, viaRetrievers<&Retrievers::GetUSGS>, 0, ValueFrom::Retriever, 0, true},
    {3, "CalDEC", "CWRD", Reuse::Full, viaRetrievers<&Retrievers::GetCDEC>, 3, ValueFrom::Fixed, 4, false},
    {4, "USCS", "USCS", Reuse::Short, viaRetrievers<&Retrievers::GetSNOTEL>, 1, ValueFrom::FirstColumn, 0,
     false},
    {6, "USBR", "USBR", Reuse::None, viaRetrievers<&Retrievers::GetHydromet>, 1, ValueFrom::LastColumn, 0,
     false},
    {7, "COE", "COE", Reuse::Full, viaRetrievers<&Retrievers::GetCOE>, 1, ValueFrom::Retriever, 0, false},
    {8, "CIMIS", "CWRD", Reuse::Short, viaRetrievers<&Retrievers::GetCIMIS>, 2, ValueFrom::FirstColumn, 0,
     false},
    {10, "HDB Routing", "Route", Reuse::None, viaComputations<&Computations::hdbrouting>, 1, ValueFrom::Fixed,
     2, true},
    {11, "HDB Compute", "File", Reuse::None, viaComputations<&Computations::hdbcompute>, 1, ValueFrom::Fixed,
     2, true},
    {13, "HDB File", "File", Reuse::None, viaComputations<&Computations::computefromtextfile>, 1,
     ValueFrom::Fixed, 2, true},
    {19, "AFWS", "NWS", Reuse::None, viaRetrievers<&Retrievers::GetAFWS>, 1, ValueFrom::Retriever, 0, false},
    {20, "HDB Routing", "File", Reuse::None, viaComputations<&Computations::Lookup>, 1,
     ValueFrom::FirstColumn, 0, true},
    {21, "HDB Routing", "File", Reuse::None, viaRetrievers<&Retrievers::GetKiWIS>, 1, ValueFrom::FirstColumn,
     0, true},
    {25, "SpotWx", "Spotwx", Reuse::Short, viaRetrievers<&Retrievers::Spotwx>, 1, ValueFrom::Retriever, 0,
     false},
    {30, "MADIS", "noaa2", Reuse::None, viaRetrievers<&Retrievers::GetMadis>, 1, ValueFrom::Retriever, 0,
     false},
    // HCFCD lines have no service: they fail cleanly (below) instead of storing the text the
    // line before left.
    {22, "", "", Reuse::None, nullptr, 1, ValueFrom::Retriever, 0, true},
}};

// A position above 0 means `what` occurs in text.
bool holds(const std::string& text, const char* what) {
  return vb::InStr(text, what) > 0;
}

// An index outside the vector reads as column 0 instead of failing: ParameterCount 2 with only two
// entries gives 0.
int16_t columnAt(const std::vector<int16_t>& columns, int i) {
  return i >= 0 && static_cast<size_t>(i) < columns.size() ? columns[static_cast<size_t>(i)] : int16_t{0};
}
// A negative index is ignored. The vector grows with zeros until i exists, so setting column 1 of
// an empty vector gives {0, value}.
void setColumn(std::vector<int16_t>& columns, int i, int16_t value) {
  if (i < 0) return;
  if (columns.size() <= static_cast<size_t>(i)) columns.resize(static_cast<size_t>(i) + 1, 0);
  columns[static_cast<size_t>(i)] = value;
}

// The four types whose blocks all route through weatherStation.
bool isWeather(int16_t type) {
  return type == 1 || type == 27 || type == 29 || type == 31;
}

// RetrievalText is not copied here; beforeCall moves it into the call afterwards.
SourceCall makeCall(const Session& s, const RunContext& ctx, const LineState& line) {
  SourceCall c;
  c.SourceType = ctx.SourceType;
  c.StationId = line.StationId;
  c.ParameterCode = line.ParameterCode;
  c.ParameterCodes = line.ParameterCodes;
  c.ParameterCount = line.ParameterCount;
  c.DatatypeCode = line.DatatypeCode;
  c.LineText = line.ShiftAside;
  c.DayCount = line.WindowDays;
  c.FirstDay = line.FirstDay;
  c.LastDay = line.LastDay;
  c.DateValues = {static_cast<vb::VbDate>(line.FirstDay), static_cast<vb::VbDate>(line.LastDay),
                  s.run.RunDateTime};
  c.History = {s.form.TextBegindate.Text, s.form.TextEnddate.Text};
  c.Triples = line.Triples;
  c.Dsid = line.Dsid;
  c.DatatypeName = line.Datatype_Name;
  c.SiteName = line.Site_Name;
  c.SiteText = line.SiteText;
  c.DateLayout = line.FileName;
  c.UnitText = line.UnitText;
  c.RetrievalCacheId = ctx.RetrievalCacheId;
  c.RetrievalKey = ctx.RetrievalKey;
  c.SiteState = s.run.SiteState;
  c.UnitValues = s.run.UnitValues;
  c.MrunLine = s.run.MrunLine;
  c.RunId = s.run.RunId;
  c.TraceNo = s.run.TraceNo;
  c.DsidList = line.DsidList;
  c.ShiftAside = line.ShiftAside;
  c.GapLimitDays = ctx.settings.BadValuePercent;
  c.HourShift = line.HourShift;
  c.ValueColumns = line.ValueColumns;
  c.FormulaUsesN = line.FormulaUsesN;
  c.SnotelStop = ctx.SnotelStop;
  c.HeldText = ctx.HeldText;
  c.FillFlag = line.FillFlag;
  c.WindDegrees = line.WindDegrees;
  c.WindDirSeries = line.WindDirSeries;
  return c;
}

// Every in-and-out value comes back to the line and the run.
void takeBack(RunContext& ctx, LineState& line, SourceCall& c) {
  // Moved, not copied: the text the routine left becomes the run's, which the next line may reuse
  // through applyReuse.
  ctx.RetrievalText = std::move(c.RetrievalText);
  // A retriever that keeps its download names the station (and what it was built for).
  ctx.RetrievalCacheId = c.RetrievalCacheId;
  ctx.RetrievalKey = c.RetrievalKey;
  // A routine may change the window's day count, and the line keeps what it reported.
  line.WindowDays = c.DayCount;
  ctx.HeldText = c.HeldText;
  ctx.SnotelStop = c.SnotelStop;
  line.HourShift = c.HourShift;
  line.ValueColumns = c.ValueColumns;
  line.FormulaUsesN = c.FormulaUsesN;
  line.FillFlag = c.FillFlag;
  line.DailyFlag = c.DailyFlag;
  line.WindDegrees = c.WindDegrees;
  line.WindDirSeries = c.WindDirSeries;
  line.Triples = c.Triples;
  line.DateFieldIndex = c.DateFieldIndex;
  line.DailyColumns = c.DailyColumns;
  // A routing file's PUT names the series the result is stored under, and its warm-up widens
  // the window the run then reads.
  line.Dsid = c.Dsid;
  line.FirstDay = c.FirstDay;
  line.LastDay = c.LastDay;
}

// False when the same station's last download had no data: the download is not repeated.
bool applyReuse(RunContext& ctx, LineState& line, Reuse reuse) {
  // Reuse::None always downloads afresh and leaves the held text and cache id alone.
  if (reuse == Reuse::None) return true;
  // On a different station the held text is dropped. Only Full reuse records the new station as
  // cache owner, so Short reuse never reaches the no-data test below.
  if (line.StationId != ctx.RetrievalCacheId) {
    ctx.RetrievalText.clear();
    if (reuse == Reuse::Full) ctx.RetrievalCacheId = line.StationId;
    return true;
  }
  // Under Full reuse, the same station with a previous download of fewer than three lines fails
  // the line. It gets the same-station text, and its day count is set to its window.
  if (reuse == Reuse::Full && ctx.PreviousLineCount < 3) {
    line.StationDayCount = line.WindowDays;
    line.StationError = kSameStationNoDataText;
    return false;
  }
  return true;
}

// The caption and icon of a COMPUTE line, from the file its shift1 names; none while the caption
// already shows a computation.
void showCompute(Session& s, LineState& line, const std::string& caption) {
  if (holds(caption, "HDB Co")) return;
  const std::string& shift1 = line.Triples[1].shift;
  // Takes the last four characters lowercased, so "model.DSS" gives ".dss". An empty shift1 gives
  // no extension and falls to the File caption.
  const std::string extension = shift1.empty() ? std::string() : vb::LCase(vb::Right(shift1, 4));
  if (extension == ".dss") {
    showsource(s, "HDB Compute", "DSS", caption);
  } else if (holds(line.StationId, "GET-SWMM")) {
    // GET-SWMM compute lines always turn FormulaUsesN off.
    line.FormulaUsesN = false;
    showsource(s, "Get-SWMM", "EPA", caption);
  } else {
    showsource(s, "HDB Compute", "File", caption);
  }
}

// A formula that cannot use N, or one that does: then the line reads one parameter.
void formulaRule(LineState& line) {
  // A formula of fewer than two characters, empty or one, clears FormulaUsesN.
  if (vb::Len(line.Triples[1].formula) < 2) line.FormulaUsesN = false;
  if (line.FormulaUsesN) {
    line.ParameterTotal = 0;
    line.ParameterCount = 0;
    line.Triples[1].shift = "0";
  }
}

// What a block's type needs before its call; false when the line ends without a call.
bool beforeCall(Session& s, RunContext& ctx, LineState& line, const SourceBlock& b, SourceCall& c) {
  const int16_t type = b.type;
  if (type == 0) {
    // For GoC, parameter 18 with datatype 10 is precipitation kind 4, and datatype 19 sets both
    // wind flags.
    if (line.ParameterCode == "18" && line.DatatypeCode == 10) line.PrecipKind = 4;
    if (line.DatatypeCode == 19) line.WindDegrees = line.WindDirSeries = true;
  } else if (isWeather(type)) {
    line.PrecipKind = weatherPrecipKind(line.ParameterCode, s.run.UnitValues);
    if (line.PrecipKind == 3) logPaneLine(s, "Airport rainfall is RISKY business");
    if (line.DatatypeCode == 19) {
      // A type 1 id under six characters is the Iowa Mesonet case (see the caption in
      // getsourcedata). It sets WindDegrees like types 27 and 29, while longer type 1 ids and type
      // 31 leave it off.
      const bool iowa = type == 1 && vb::Len(line.StationId) < 6;
      line.WindDegrees = type == 27 || type == 29 || iowa;
      line.WindDirSeries = true;
    }
  } else if (type == 7) {
    line.WindDegrees = false;
  } else if (type == 11) {
    // An HDB Compute line starts with no held text.
    ctx.HeldText.clear();
  } else if (type == 13) {
    // A long base1 names the text file; a short one is a base value.
    line.FileName = line.Triples[1].base;
    // For example, base1 "flows.txt" (nine characters) moves into FileName and base1 is emptied,
    // while base1 "12.5" stays and FileName is emptied.
    if (vb::Len(line.FileName) > 7)
      line.Triples[1].base.clear();
    else
      line.FileName.clear();
    if (line.DatatypeCode == 19) line.WindDirSeries = true;
  } else if (type == 25) {
    // HeldText holds the last SpotWx line's shift1 (set below). When the first seven characters
    // differ, the previous forecast download is dropped.
    if (vb::Left(ctx.HeldText, 7) != vb::Left(line.Triples[1].shift, 7)) ctx.RetrievalText.clear();
  }
  if (!applyReuse(ctx, line, b.reuse)) {
    line.RetrievalFailed = true;
    return false;
  }
  // InternetFailedCopy keeps the failure flag of the last weather call, so one outage fails later
  // weather lines without another download.
  if (isWeather(type) && ctx.InternetFailedCopy) {
    line.StationError = "Wunderground down.";
    line.RetrievalFailed = true;
    return false;
  }
  // SnotelStop travels in and out of every call through makeCall and takeBack, and only SNOTEL
  // lines test it.
  if (type == 4 && ctx.SnotelStop) {
    line.StationError = kServiceDownText;
    line.RetrievalFailed = true;
    return false;
  }
  if (type == 25) {
    // Stores shift1 for the next SpotWx line's comparison above. The model text is moved out of
    // the formula field into ShiftAside, which becomes the call's LineText.
    ctx.HeldText = line.Triples[1].shift;
    line.ShiftAside = line.Triples[1].formula;  // the forecast model text
    line.Triples[1].formula.clear();
  }
  c = makeCall(s, ctx, line);
  if (type == 25) c.LineText = line.ShiftAside;
  // The held text moves into the call, and takeBack returns whatever the routine leaves.
  c.RetrievalText = std::move(ctx.RetrievalText);
  return true;
}

// Runs only after a call that did not fail. It first chooses the value's field: the routine's own
// index, the first or last value column, or the block's fixed number.
void afterCall(Session& /*s*/, RunContext& ctx, LineState& line, const SourceBlock& b, const SourceCall& c) {
  const int16_t type = b.type;
  if (b.dateIndex != 0) line.DateFieldIndex = b.dateIndex;
  switch (b.value) {
    case ValueFrom::Retriever:
      ctx.ValueFieldIndex = c.ValueFieldIndex;
      break;
    case ValueFrom::FirstColumn:
      ctx.ValueFieldIndex = columnAt(line.ValueColumns, 0);
      break;
    case ValueFrom::LastColumn:
      // LastColumn indexes ValueColumns by ParameterCount, so two parameters read entry 2. An
      // entry past the vector's end reads as 0.
      ctx.ValueFieldIndex = columnAt(line.ValueColumns, line.ParameterCount);
      break;
    case ValueFrom::Fixed:
      ctx.ValueFieldIndex = b.fixedValue;
      break;
  }
  switch (type) {
    case 3:
      line.WindDirSeries = line.WindDegrees;
      setColumn(line.ValueColumns, 0, 4);
      break;
    case 6:
    case 8:
      line.WindDirSeries = line.WindDegrees;
      break;
    case 7:
      // For COE wind in degrees, column 1 takes the field before the value and the line becomes a
      // direction series. ValueFieldIndex 5 gives column 1 = 4 and column 0 = 5.
      if (line.WindDegrees) {
        setColumn(line.ValueColumns, 1, static_cast<int16_t>(c.ValueFieldIndex - 1));
        line.WindDirSeries = true;
        line.WindDegrees = false;
      }
      setColumn(line.ValueColumns, 0, c.ValueFieldIndex);
      break;
    case 10:
      line.IntervalCode = 4;
      break;
    case 19:
    case 25:
      setColumn(line.ValueColumns, 0, c.ValueFieldIndex);
      break;
    default:
      break;
  }
  // Runs after takeBack, so formulaRule sees the FormulaUsesN the weather or USBR routine
  // returned.
  if (isWeather(type) || type == 6) formulaRule(line);
  // A SpotWx call that returned no text, and every MADIS line, leave nothing for the parse.
  if (type == 25 && ctx.RetrievalText.empty()) line.NothingToParse = true;
  if (type == 30) line.NothingToParse = true;
}

// Reads the HDB Compute outcome from StationError: "OK", "Canceled", any other text, or empty.
void computeResult(Session& s, LineState& line) {
  if (line.StationError == "OK") {
    // The computation stored the series itself into the target shift1 names; base1 "0" replaced
    // the target, anything else added to it.
    const std::string& shift1 = line.Triples[1].shift;
    // A base1 that Val reads as 0 logs "Overwrite: " followed by shift1, and anything else logs
    // "Add to: ".
    s.form.Text1.append((vb::Val(line.Triples[1].base) == 0 ? "Overwrite: " : "Add to: ") + shift1 + kCrLf);
    // Cleared so the caller sees no error; NothingToParse makes getsourcedata return before
    // afterCall.
    line.StationError.clear();
    line.NothingToParse = true;
    return;
  }
  if (line.StationError == "Canceled") {
    line.ComputeCanceled = true;
    return;
  }
  if (!line.StationError.empty()) {
    line.RetrievalFailed = true;
    return;
  }
  // Empty StationError means the computation returned rows to parse.
  if (holds(line.StationId, "GET-SWMM")) line.FormulaUsesN = false;
  if (line.Triples[1].formula.empty()) line.FormulaUsesN = false;
  // Datatypes 27 and 29 with a per-N formula read one parameter, where formulaRule sets zero.
  if (line.FormulaUsesN && (line.DatatypeCode == 27 || line.DatatypeCode == 29)) {
    line.ParameterTotal = 1;
    line.ParameterCount = 1;
    line.Triples[1].shift = "0";
  }
}

}  // namespace

// Exposes makeCall outside this file. The result's RetrievalText stays empty, since makeCall never
// sets it.
SourceCall sourceCallFor(const Session& s, const RunContext& ctx, const LineState& line) {
  return makeCall(s, ctx, line);
}

// Linear search in kBlocks order. An unlisted type gives nullptr, which getsourcedata fails with
// the no-retriever text.
const SourceBlock* sourceBlock(int16_t type) {
  for (const SourceBlock& b : kBlocks)
    if (b.type == type) return &b;
  return nullptr;
}

int16_t weatherPrecipKind(const std::string& p, bool unitValues) {
  // Later tests overwrite earlier ones, so the last match wins. "dailyrain" gives 2, unit-value
  // "HourlyPrecip" gives -1, a code holding both "precipTotal" and "Precipitation" gives 3, and no
  // match gives 0.
  int16_t kind = 0;
  if (unitValues && (holds(p, "HourlyPrecip") || holds(p, "precipRate"))) kind = -1;
  if (unitValues && holds(p, "p01i")) kind = -1;
  if (holds(p, "precipTotal") || holds(p, "dailyrain")) kind = 2;
  if (holds(p, "precip_accum_five") || holds(p, "precip_accum_fi") || holds(p, "precip_accum_one")) kind = -2;
  if (holds(p, "Precipitation")) kind = 3;
  return kind;
}

void callSourceRoutine(Session& s, SourceCall& c, const std::function<void(SourceCall&)>& routine) {
  // Cleared first so only this call's broken download counts.
  s.run.BrokenDownload.clear();
  try {
    routine(c);
  } catch (const std::exception&) {
    // An exception is swallowed only when the routine recorded a broken download; any other goes
    // on to the caller.
    if (s.run.BrokenDownload.empty()) throw;
  }
  if (s.run.BrokenDownload.empty()) return;
  // A broken download drops the partial text and becomes the call's error.
  c.RetrievalText.clear();
  // Nothing was kept of the station's download: the next line of it asks again.
  c.RetrievalCacheId.clear();
  c.RetrievalKey.clear();
  c.Error = s.run.BrokenDownload;
}

void getsourcedata(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  // Reset for each line so flags from the previous line do not carry over.
  line.RetrievalFailed = line.ComputeCanceled = line.NothingToParse = false;
  const SourceBlock* b = sourceBlock(ctx.SourceType);
  if (b == nullptr || b->routine == nullptr) {
    // No service for this kind: the text the previous line left must not be stored under this
    // line's DSID.
    ctx.RetrievalText.clear();
    line.StationError = line.StationId + ": no retriever exists for this kind of station line.";
    line.RetrievalFailed = true;
    return;
  }
  SourceCall c;
  if (!beforeCall(s, ctx, line, *b, c)) return;

  if (b->type == 11) {
    showCompute(s, line, caption);
  } else if (b->type == 1 && vb::Len(line.StationId) < 6) {
    showsource(s, "Iowa Mesonet", "Iowa", caption);
  } else {
    showsource(s, b->label, b->icon, caption);
  }
  // Whether this line's own download fails: the flag the last download leaves, not an earlier
  // line's.
  s.run.InternetFailed = false;
  // Reads LastError only when this call set InternetFailed.
  auto downloadError = [&s] { return s.run.InternetFailed ? s.run.LastError : std::string(); };
  try {
    callSourceRoutine(s, c, [&s, b](SourceCall& call) { b->routine(s, call); });
  } catch (const std::exception& e) {
    // takeBack runs even on failure, so the held text and cache state the routine left reach the
    // context.
    line.DownloadError = downloadError();
    // An error the routine did not catch ends the dispatch; it is never silent.
    takeBack(ctx, line, c);
    // Weather outages are remembered for later weather lines (see beforeCall).
    if (isWeather(b->type)) ctx.InternetFailedCopy = s.run.InternetFailed;
    // The call's own error text wins over the exception's message.
    line.StationError = c.Error.empty() ? std::string(e.what()) : c.Error;
    line.RetrievalFailed = true;
    return;
  }
  line.DownloadError = downloadError();
  takeBack(ctx, line, c);
  if (isWeather(b->type)) ctx.InternetFailedCopy = s.run.InternetFailed;
  line.StationError = c.Error;
  // A broken download fails the line even though no exception escaped the routine.
  if (!s.run.BrokenDownload.empty()) {
    line.RetrievalFailed = true;
    return;
  }
  // HDB Compute stops here when computeResult left an error, a cancel or a series stored by the
  // routine itself. errorFails applies only to the other blocks.
  if (b->type == 11) {
    computeResult(s, line);
    if (!line.StationError.empty() || line.NothingToParse || line.ComputeCanceled) return;
  } else if (b->errorFails && !line.StationError.empty()) {
    line.RetrievalFailed = true;
    return;
  }
  afterCall(s, ctx, line, *b, c);
}

}  // namespace fw
