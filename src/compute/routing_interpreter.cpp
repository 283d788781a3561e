#include "compute/routing_interpreter.h"

#include <cmath>
#include <fstream>

#include "compute/channel_routing.h"
#include "compute/db_lookup.h"
#include "compute/diversion.h"
#include "compute/estimated_spans.h"
#include "compute/hdb_routing_records.h"
#include "compute/modified_puls.h"
#include "compute/release_schedule.h"
#include "compute/routing_clock.h"
#include "compute/routing_footing.h"
#include "compute/routing_state.h"
#include "compute/staging_file.h"
#include "compute/work_arrays.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/log_files.h"
#include "session/session.h"
#include "session/source_call.h"
#include "session/window_choices.h"
#include "store/series_reader.h"
#include "store/sql_guard.h"

namespace fw::compute {

namespace {

// The interpreter's own failures; their texts are what the user reads.
[[noreturn]] void fail(const std::string& text) {
  throw vb::Error(vb::err::InvalidProcedureCall, text);
}

enum class Pairing { Combined = 0, Loaded = 1, Saved = 2 };

constexpr double kMinutesPerDay = 1440;
constexpr double kDefaultStepMinutes = 5;

// The routing file as lines. Any line end counts, and the piece after the last line end stays
// (a file must reach END before it runs out).
std::vector<std::string> routingLines(const std::string& text) {
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      t += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      t += text[i];
    }
  }
  std::vector<std::string> lines = vb::Split(t, "\n");
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// The missing mark of the routing's texts, where an element has no routed value.
constexpr const char* kMissingText = "-99";

bool missing(double v) {
  return v == MissingValue;
}

std::string dumpValue(Session& s, double v) {
  return missing(v) ? kMissingText : stagingValue(s, v);
}

class RoutingRun {
 public:
  RoutingRun(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, int32_t restartDay)
      : s_(s),
        cache_(cache),
        rq_(rq),
        rp_(rp),
        records_(s, lineScript(s), rq.MrunLine, rq.RunId, rq.TraceNo),
        restartDay_(restartDay) {}

  void run();
  // For the error text: the routing-file line in work and the last rating or table named.
  const std::string& currentLine() const { return currentLine_; }
  const std::string& lastRatingPath() const { return lastRatingPath_; }

 private:
  void setUp();
  void stepAndTable();
  void command(size_t& i, const std::vector<std::string>& f, const std::string& line);
  void get(const std::vector<std::string>& f);
  void route(const std::vector<std::string>& f);
  void release(const std::vector<std::string>& f);
  void ifLine(size_t& i, const std::vector<std::string>& f, const std::string& line);
  void combine();
  void subtract(const std::vector<std::string>& f);
  void add(const std::vector<std::string>& f);
  void diversion(const std::vector<std::string>& f);
  void write();
  void afterRoute();
  void endOfLine(const std::string& line);
  void copyToSaved();
  void writeResult();
  void throughReach(const ReachMemory& reach) { footing_.throughReach(gaps_, reach, stepHours()); }
  double plainFillHours() const { return fillLimitHours(stepHours(), 0); }
  void say(const std::string& text) {
    s_.errlog.writeLine(text);
    logPaneLine(s_, text);
  }
  void sayGaps();
  std::string unknownAround(int32_t element) const;
  std::string checkedDsid(const std::string& text, const char* what) const;
  std::filesystem::path ratingPath(const std::string& name) {
    lastRatingPath_ = s_.inProgramFolder(name).string();
    return s_.inProgramFolder(name);
  }
  std::vector<SeriesPoint>& cur() { return s_.store.UnitSeries; }

  Session& s_;
  ReplyCache& cache_;
  const SourceRequest& rq_;
  SourceReply& rp_;  // the window, the output DSID and the fields of the text
  HdbRoutingRecords records_;
  int32_t restartDay_;
  std::string fileName_;
  std::string lastRatingPath_;
  std::string currentLine_;
  vb::VbDate outputStart_ = 0;
  int32_t begin_ = 0, end_ = 0;
  size_t workSize_ = 0;
  std::string table_ = "RUNIT";
  double stepDays_ = kDefaultStepMinutes / kMinutesPerDay;
  double stepHours() const { return stepDays_ * 24; }
  // The stretches the GETs' series went without values, and what each value rests on.
  struct GetNote {
    std::string dsid;
    int32_t filled = 0;  // elements between the values of a coarser series
    vb::VbDate firstFilled = 0;
    size_t firstGap = 0, gapCount = 0;  // its stretches in gaps_
  };
  std::vector<GetNote> gets_;
  RoutingGaps gaps_;
  Footing footing_, savedFooting_;

  std::vector<SeriesPoint> saved_;  // SavedSeries
  RoutingConditions conditions_;
  ReleaseSetting release_;
  Pairing state_ = Pairing::Combined;
  int32_t step_ = 0;
  int32_t N_ = 0;
  int32_t lastCount_ = 0;
  int16_t muskingumReaches_ = 0;
  int16_t subtractOrder_ = 0;
  bool copyAtEnd_ = false;
  std::ofstream dump_;
  bool dumpOpen_ = false;
};

void RoutingRun::stepAndTable() {
  const int dash = vb::InStr(rq_.StationId, "-");
  if (dash == 0) return;
  const std::string rest = vb::UCase(vb::Mid(rq_.StationId, dash + 1));
  const double lead = vb::Val(rest);
  if (vb::InStr(rest, "UNIT") > 0) {
    table_ = "RUNIT";
    stepDays_ = (lead >= 1 ? lead : kDefaultStepMinutes) / kMinutesPerDay;
  }
  if (vb::InStr(rest, "HOUR") > 0) {
    table_ = "RHOUR";
    stepDays_ = (lead >= 1 ? lead : 1) / 24;
  }
  if (vb::InStr(rest, "DAY") > 0) {
    table_ = "RDAY";
    stepDays_ = 1;
  }
}

void RoutingRun::setUp() {
  rp_.Error.clear();
  cache_.RetrievalText.clear();
  outputStart_ = rq_.FirstDay;
  stepAndTable();
  if (s_.run.RealtimeMode) {
    rp_.LastDay += 1;
    rp_.FirstDay -= 1;
    const std::string warm = rq_.Triples[1].base;
    if (!warm.empty()) rp_.FirstDay = static_cast<int32_t>(vb::Int(rp_.FirstDay - std::fabs(vb::Val(warm))));
  } else {
    rp_.FirstDay = vb::CLng(vb::CDate(rq_.History.Begin));
    rp_.LastDay = vb::CLng(vb::CDate(rq_.History.End)) + 1;
  }
  begin_ = rp_.FirstDay;
  end_ = rp_.LastDay;
  // Room for the whole window plus five days at the line's step, whatever the run sized.
  const double perDay = std::max(288.0, std::ceil(1 / stepDays_ - 1e-9));
  const double wanted = (static_cast<double>(end_) - begin_ + 5) * perDay + 1;
  workSize_ = static_cast<size_t>(std::max(wanted, 1.0));
  if (!s_.run.RealtimeMode) workSize_ = std::max(workSize_, s_.store.UnitSeries.size());
  s_.store.UnitSeries.assign(workSize_, SeriesPoint{});
  saved_.assign(workSize_, SeriesPoint{});
}

std::string RoutingRun::checkedDsid(const std::string& text, const char* what) const {
  if (!isIntegerDsid(text)) fail(std::string(what) + " DSID is not a whole number: " + text);
  return text;
}

void RoutingRun::run() {
  setUp();
  std::string name = rq_.ParameterCode;
  if (vb::InStr(name, ",") > 0) {
    const std::vector<std::string> names = vb::Split(vb::Replace(name, " ", ""), ",");
    const int16_t choice = s_.run.ParamSelector;
    name = choice != 0 ? at(names, choice - 1) : names.at(0);
  }
  s_.run.ParamSelector = 0;
  fileName_ = name;
  const std::filesystem::path path = s_.inProgramFolder(name);
  if (name.empty() || !vb::fileExists(path)) {
    rp_.Error = "Routing File not found--  " + name;
    return;
  }
  const std::vector<std::string> lines = routingLines(vb::readAllBytes(path));

  bool ended = false;
  size_t i = 1;
  for (; i < lines.size(); ++i) {
    copyAtEnd_ = false;
    const std::string& line = lines[i];
    currentLine_ = line;
    std::vector<std::string> f = vb::Split(line, " ");
    if (f.empty()) f.emplace_back();
    const std::string cmd = vb::UCase(vb::Trim(f[0]));
    if (cmd == "END") {
      ended = true;
      break;
    }
    if (cmd == "IF") {
      ifLine(i, f, line);
      continue;
    }
    command(i, f, line);
    endOfLine(line);
  }
  if (ended && state_ == Pairing::Loaded) fail("Must combine before ending " + vb::CStr(step_));
  s_.ui.doEvents();
  if (dumpOpen_) dump_.close();
  dumpOpen_ = false;
  writeResult();
  s_.store.UnitSeries.assign(workSize_, SeriesPoint{});
  rp_.DateFieldIndex = 1;
  rp_.ValueFieldIndex = 2;
}

void RoutingRun::command(size_t&, const std::vector<std::string>& f, const std::string&) {
  const std::string cmd = vb::UCase(vb::Trim(f[0]));
  if (cmd == "GET") {
    get(f);
  } else if (cmd == "ROUTE") {
    route(f);
  } else if (cmd == "RELEASE") {
    release(f);
  } else if (cmd == "COMBINE") {
    combine();
  } else if (cmd == "SUBTRACT") {
    subtract(f);
  } else if (cmd == "ADD") {
    add(f);
  } else if (cmd == "DIVERSION") {
    diversion(f);
  } else if (cmd == "PUT") {
    rp_.Dsid = checkedDsid(field(f, 1), "PUT");
  } else if (cmd == "WRITE") {
    write();
  } else {
    fail("Unknown control command " + f[0]);
  }
}

void RoutingRun::copyToSaved() {
  const auto& v = cur();
  if (saved_.size() < v.size()) saved_.resize(v.size());
  for (size_t k = 0; k < v.size(); ++k) {
    saved_[k].date = v[k].date;
    saved_[k].value = v[k].value;
  }
  savedFooting_ = footing_;
}

void RoutingRun::get(const std::vector<std::string>& f) {
  const std::string dsid = checkedDsid(vb::Trim(field(f, 2)), "GET");
  if (step_ != 0 && state_ != Pairing::Saved) copyToSaved();
  for (int32_t k = 1; k <= N_; ++k) at(cur(), k).value = 0;
  const std::string table = rq_.MrunLine ? "m" + vb::Mid(table_, 2) : table_;
  int32_t count = 0;
  GetHDB(s_, dsid, table, begin_, end_, count, rq_.MrunLine ? 1 : 0, rq_.RunId, rq_.TraceNo, 0, 0);
  if (count < 3) fail("No values for " + dsid);
  if (state_ == Pairing::Loaded && step_ >= 2)
    fail("Combine current hydrograph with last GET before new GET on line " + vb::CStr(step_));
  // The values on the routing's step grid: every method steps on the clock, and hydrographs meet
  // at the same times.
  const StepGrid grid = layOnStepGrid(cur(), count, begin_, stepDays_);
  if (grid.values < 3) fail("No values for " + dsid);
  footing_.lay(cur().size(), grid.gaps, gaps_.size());
  footing_.readEstimates(cur());
  gets_.push_back({dsid, grid.filled, grid.firstFilled, gaps_.size(), grid.gaps.size()});
  for (const GridGap& gap : grid.gaps) gaps_.push_back({dsid, gap});
  state_ = Pairing::Loaded;
  ++step_;
  N_ = std::max(N_, grid.last);
  lastCount_ = grid.last;
}

// Gaps the log names one by one, for each GET.
constexpr size_t kGapsSaid = 3;

std::string when(vb::VbDate t) {
  return vb::Format(t, "mm/dd/yyyy hh:mm");
}

// "45 min", "2 h", "1 h 15 min".
std::string hoursText(double hours) {
  const int64_t minutes = wholeMinutes(hours);
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string text = std::to_string(minutes / 60) + " h";
  if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " min";
  return text;
}

// The run of routed values not known around an element, as the log says it: "from" its first
// time "until" the time after its last, or "to the end of the window".
std::string RoutingRun::unknownAround(int32_t element) const {
  int32_t first = element, last = element;
  while (first > 1 && footing_.unknown(static_cast<size_t>(first - 1))) --first;
  while (last < N_ && footing_.unknown(static_cast<size_t>(last + 1))) ++last;
  const std::string from = "from " + when(at(s_.store.UnitSeries, first).date);
  if (last >= N_) return from + " to the end of the window";
  return from + " until " + when(vb::roundToSecond(at(s_.store.UnitSeries, last).date + stepDays_));
}

// Says what the routing made of each GET's stretches without values: those filled on a straight
// line, and each longer one with the routed values it leaves missing.
void RoutingRun::sayGaps() {
  for (const GetNote& get : gets_) {
    const std::string head = rp_.Dsid + " GET " + get.dsid + ": ";
    int32_t filled = get.filled;
    vb::VbDate first = get.filled > 0 ? get.firstFilled : 0;
    std::vector<const RoutingGap*> unknown;
    for (size_t g = get.firstGap; g < get.firstGap + get.gapCount; ++g) {
      const RoutingGap& gap = gaps_[g];
      if (gap.verdict == RoutingGap::Verdict::Unknown) {
        unknown.push_back(&gap);
        continue;
      }
      filled += gap.gap.last - gap.gap.first + 1;
      if (first == 0 || gap.gap.from < first) first = gap.gap.from;
    }
    if (filled > 0)
      say(head + vb::CStr(filled) + (filled == 1 ? " value" : " values") + " missing on the " +
          stepText(stepDays_) + " step (the first at " + when(first) +
          ") filled on a straight line between the values either side.");
    for (size_t k = 0; k < unknown.size() && k < kGapsSaid; ++k) {
      const RoutingGap& gap = *unknown[k];
      say(head + "no value from " + when(gap.gap.from) + " to " + when(gap.gap.to) + " (" +
          hoursText(gap.gap.hours) + ", longer than the " + hoursText(gap.limitHours) +
          " this routing fills): the routed values " + unknownAround(gap.gap.first) + " are missing.");
    }
    if (unknown.size() > kGapsSaid)
      say(head + vb::CStr(static_cast<int32_t>(unknown.size() - kGapsSaid)) +
          " more gaps like them leave their routed values missing.");
  }
}

void RoutingRun::route(const std::vector<std::string>& f) {
  const std::string method = vb::UCase(field(f, 1));
  if (method == "TATUM") {
    const double travel = requiredNumber(field(f, 2));
    RouteTatum(cur(), travel, lastCount_, stepHours());
    throughReach(
        {travel, travel, 0, static_cast<int32_t>(std::max(0.0, vb::Int(2 * travel / stepHours() + 0.5)))});
  } else if (method == "MODPUL") {
    ModpulCall m;
    size_t k = 0;
    if (vb::Val(field(f, 2)) != 0) {
      m.elevationDsid = wholeNumber16(f[2]);
      k = 1;
    }
    const std::string rating = field(f, 2 + k);
    double mode = 0;
    if (f.size() > 3 + k) {
      mode = vb::Val(f[3 + k]);
      if (mode == -2 || mode == -3) {
        m.evaporation = vb::Val(field(f, 4 + k));
        if (mode == -2) mode = 1;
      } else if (f.size() > 4 + k) {
        m.further = vb::Val(f[4 + k]);
      }
    }
    if (mode == 0) mode = 1;
    m.restartDay = restartDay_;
    m.n = lastCount_;
    m.stepHours = stepHours();
    m.ratingPath = ratingPath(rating);
    m.mode = mode;
    m.release = &release_;
    m.conditions = &conditions_;
    for (const RoutingCondition& rc : conditions_)
      m.conditionRatings.push_back(s_.inProgramFolder(rc.operand));
    m.outputStart = outputStart_;
    m.beginDay = begin_;
    m.endDay = end_;
    m.metricUnits = s_.setup.MetricUnits;
    m.runDateTime = s_.run.RunDateTime;
    m.unknownOutputs = [this](const ReachMemory& reach) {
      return footing_.unknownThrough(gaps_, reach, stepHours());
    };
    RouteModpul(cur(), m, records_);
    throughReach(m.memory);
    restartDay_ = m.restartDay;
    outputStart_ = m.outputStart;
    lastRatingPath_ = m.ratingPath.string();
    release_.clearPending();
    conditions_.clear();
  } else if (method == "MUSKINGUM-CUNGE") {
    double K = 0, X = 0;
    int16_t reaches = 0;
    MuskingumCungeSetup(cur(), lastCount_, ratingPath(field(f, 2)), K, X, reaches);
    const ReachMemory reach{K, K, 0, -1};
    RouteMuskingum(cur(), K, X, lastCount_, stepHours(), reaches);
    throughReach(reach);
  } else if (method == "MUSKINGUM") {
    double K = requiredNumber(field(f, 2));
    const double X = requiredNumber(field(f, 3));
    if (f.size() > 4) muskingumReaches_ = wholeNumber16(f[4]);
    const ReachMemory reach{K, K, 0, -1};
    RouteMuskingum(cur(), K, X, lastCount_, stepHours(), muskingumReaches_);
    throughReach(reach);
  } else {
    fail("Unknown routing type " + f[1] + " on line " + vb::CStr(step_));
  }
  afterRoute();
}

void RoutingRun::afterRoute() {
  if (state_ != Pairing::Loaded || step_ < 2) {
    copyAtEnd_ = true;
    state_ = Pairing::Saved;
  }
  ++step_;
}

void RoutingRun::release(const std::vector<std::string>& f) {
  release_.dayOffset = 0;
  release_.set = false;
  if (f.size() <= 2) {
    release_.value = requiredNumber(field(f, 1));
    release_.set = true;
    return;
  }
  if (vb::Val(f[2]) == 0) return;
  release_.dsid = checkedDsid(f[1], "RELEASE");
  release_.table = "rhour";
  const vb::VbDate when = begin_ + 1.0 / 24;
  if (f.size() > 3) {
    const std::string option = vb::UCase(f[3]);
    if (vb::InStr(option, "DAY") > 0) release_.daily = true;
    const int dash = vb::InStr(option, "-");
    if (dash > 0) release_.dayOffset = static_cast<int32_t>(vb::Val(vb::Mid(option, dash)));
  }
  // The first release at or after the time, whatever order the engine returns rows in.
  const std::string at = vb::Format(when, "mm/dd/yyyy hh:mm");
  const LookupRow row =
      lookupRow(s_, "select value from " + release_.table + " where datatype_site_id=" + release_.dsid +
                        " and date_time >= #" + at + "# order by date_time;");
  if (hasValue(row)) {
    release_.value = row.first.toDouble();
    release_.set = true;
  } else {
    release_.value = 0;
    const std::string warning = rp_.Dsid + ">>" + release_.dsid + " Warning: Routing starting " +
                                release_.table + " 'release' setting in HDB missing " + at;
    s_.errlog.writeLine(warning);
    logPaneLine(s_, warning);
  }
}

void RoutingRun::ifLine(size_t& i, const std::vector<std::string>& f, const std::string& line) {
  if (dumpOpen_) dump_ << "\r\n" << line << "\r\n";
  RoutingCondition rc;
  rc.dsid = checkedDsid(field(f, 1), "IF");
  rc.table = field(f, 2);
  rc.action = vb::UCase(field(f, 3));
  rc.operand = field(f, 4);
  rc.expression = vb::Trim(vb::Join(std::vector<std::string>(f.begin() + 5, f.end()), " "));
  if (rc.dsid != "0" && !isSeriesTable(rc.table)) fail("IF table is not a series table: " + rc.table);
  conditions_.push_back(rc);
  if (vb::InStr(rc.action, "SKIP") > 0) {
    const int32_t skip = records_.ifCheck(rc.dsid, rc.table, begin_, end_, rc.action, rc.expression);
    // A count of 0 or less (a true condition without "-N" gives -1) skips nothing rather than
    // stepping back onto this line for ever.
    if (skip > 0) i += static_cast<size_t>(skip);
    conditions_.clear();
  }
}

void RoutingRun::combine() {
  if (state_ == Pairing::Combined) fail("Dublicate COMBINE at line " + vb::CStr(step_));
  for (int32_t k = 1; k <= N_; ++k) {
    double& v = at(cur(), k).value;
    const double saved = at(saved_, k).value;
    v = missing(v) || missing(saved) ? MissingValue : v + saved;
  }
  footing_.merge(savedFooting_);
  copyToSaved();
  state_ = Pairing::Combined;
  ++step_;
}

void RoutingRun::subtract(const std::vector<std::string>& f) {
  if (state_ == Pairing::Combined) fail("Dublicate COMBINE at line " + vb::CStr(step_));
  if (f.size() > 1) subtractOrder_ = wholeNumber16(f[1]);
  for (int32_t k = 1; k <= N_; ++k) {
    double& v = at(cur(), k).value;
    const double saved = at(saved_, k).value;
    if (missing(v) || missing(saved)) {
      v = MissingValue;
      continue;
    }
    v = subtractOrder_ != 0 ? v - saved : saved - v;
    if (v < 0) v = 0;
  }
  footing_.merge(savedFooting_);
  state_ = Pairing::Combined;
  ++step_;
}

void RoutingRun::add(const std::vector<std::string>& f) {
  const double amount = requiredNumber(field(f, 1));
  ReleaseSchedule schedule(records_, release_, !release_.dsid.empty(), s_.run.RunDateTime);
  for (int32_t k = 1; k <= N_; ++k) {
    SeriesPoint& e = at(cur(), k);
    const bool none = missing(e.value);
    if (!none) e.value += release_.set ? amount * release_.value : amount;
    if (schedule.on() && vb::Minute(e.date) == 0) {
      const ReleaseSchedule::Reading r = schedule.readAt(e.date);
      if (r.value) release_.value = *r.value;
    }
    if (!none && e.value < 0) e.value = 0;
    if (state_ != Pairing::Loaded) {
      copyAtEnd_ = true;
      state_ = Pairing::Saved;
    }
  }
  release_.clearPending();
  ++step_;
  state_ = Pairing::Combined;
}

void RoutingRun::diversion(const std::vector<std::string>& f) {
  const std::string dsid = checkedDsid(field(f, 1), "DIVERSION");
  const std::filesystem::path path = ratingPath(field(f, 2));
  diversionCommand(s_, lastCount_, dsid, path, outputStart_, begin_, end_, rq_.MrunLine, rq_.RunId,
                   rq_.TraceNo, footing_.unknownBeyond(gaps_, plainFillHours()));
  afterRoute();
  s_.store.HourSeries.assign(workSize_, SeriesPoint{});
  s_.store.DaySeries.assign(workSize_, SeriesPoint{});
  s_.store.DayMaxSeries.assign(workSize_, SeriesPoint{});
}

void RoutingRun::write() {
  s_.errlog.writeLine("Write check on: " + fileName_);
  logPaneLine(s_, "Write RouteSteps.txt");
  const std::filesystem::path path = s_.inProgramFolder("RouteSteps.txt");
  CheckFileClosed(s_, path);
  if (dumpOpen_) dump_.close();
  dump_.open(path, std::ios::binary | std::ios::trunc);
  if (!dump_) vb::raise(vb::err::PathFileAccess);
  dumpOpen_ = true;
  dump_ << fileName_ << "\r\n";
}

void RoutingRun::endOfLine(const std::string& line) {
  if (dumpOpen_) {
    std::string rows = "\r\n" + line + "\r\n";
    for (int32_t k = 1; k <= N_; ++k) {
      const SeriesPoint& e = at(cur(), k);
      if (e.date < outputStart_) continue;
      rows += vb::CStr(k) + "\t" + vb::Format(e.date, "yyyy-mm-dd hh:mm") + "\t" +
              dumpValue(s_, at(saved_, k).value) + "\t" + dumpValue(s_, e.value) + "\n";
    }
    dump_ << rows;
    dump_.flush();
  }
  if (copyAtEnd_) {
    copyToSaved();
    state_ = Pairing::Saved;
  }
}

// The rows from the output start, between the first and the last routed value; an element
// without one (before or after the inflow, or not known after a long gap) is written with the
// missing mark. A stretch no reach judged is judged as the routing fills without one.
void RoutingRun::writeResult() {
  footing_.judge(gaps_, plainFillHours());
  auto routed = [this](int32_t k) {
    return !missing(at(cur(), k).value) && !footing_.unknown(static_cast<size_t>(k));
  };
  int32_t first = 1, last = N_;
  while (first <= last && (at(cur(), first).date < outputStart_ || !routed(first))) ++first;
  while (last >= first && !routed(last)) --last;
  std::string rows;
  EstimatedSpansBuilder estimates;
  const std::string onInflowEstimates = restsOnEstimates("an inflow");
  std::vector<std::string> restsOn;
  for (int32_t k = first; k <= last; ++k) {
    const SeriesPoint& e = at(cur(), k);
    restsOn.clear();
    if (routed(k) && footing_.estimate(static_cast<size_t>(k))) restsOn.emplace_back(kRestsOnFilledGap);
    if (routed(k) && footing_.onEstimates(static_cast<size_t>(k))) restsOn.push_back(onInflowEstimates);
    estimates.row(e.date, restsOn);
    rows += "Z\t" + vb::Format(e.date, "yyyy-mm-dd hh:mm") + "\t" +
            (routed(k) ? stagingValue(s_, e.value) : std::string(kMissingText)) + "\t0\n";
  }
  sayGaps();
  rp_.Estimates = estimates.take();
  rp_.EstimatesKind = "routed";
  cache_.RetrievalText = writeStagingFile(s_, StagingKind::Routing, rows);
}

}  // namespace

void diversionCommand(Session& s, int32_t n, const std::string& dsid, const std::filesystem::path& ratingPath,
                      vb::VbDate outputStart, int32_t beginDay, int32_t endDay, bool modelRun, int16_t runId,
                      int16_t trace, std::vector<bool> unknown) {
  DiversionSettings settings;
  settings.outputStart = outputStart;
  settings.beginDay = beginDay;
  settings.endDay = endDay;
  settings.metricUnits = s.setup.MetricUnits;
  settings.canadaSite = s.run.CanadaSite;
  settings.unknown = std::move(unknown);
  if (vb::Val(dsid) != 0 && windowChoices(s).hourly) settings.storeDsid = dsid;
  HdbRoutingRecords records(s, lineScript(s), modelRun, runId, trace);
  try {
    RouteDiversion(s.store.UnitSeries, n, readDiversionRating(ratingPath), settings, records);
  } catch (const vb::Error& e) {
    s.run.LastError = e.description() + "... in DIVERSION routing.";
    if (s.run.BatchMode)
      s.errlog.writeLine(s.run.LastError);
    else
      s.ui.msgBox(s.run.LastError);
  }
}

void hdbrouting(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, int32_t restartDay) {
  RoutingRun run(s, cache, rq, rp, restartDay);
  auto failed = [&](const std::string& message) {
    cache.RetrievalText.clear();
    rp.Error = run.currentLine() + "--" + message + "  " + run.lastRatingPath();
  };
  try {
    run.run();
  } catch (const vb::Error& e) {
    failed(e.description());
  } catch (const std::exception& e) {
    failed(e.what());
  }
}

}  // namespace fw::compute
