#include "compute/hdbcompute.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "compute/estimated_spans.h"
#include "compute/staging_file.h"
#include "platform/script/script_control.h"
#include "platform/script/script_errors.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "store/series_reader.h"
#include "store/sql_guard.h"

namespace fw::compute {

namespace {

[[noreturn]] void fail(const std::string& text) {
  throw vb::Error(vb::err::InvalidProcedureCall, text);
}

std::string rowDate(vb::VbDate d) {
  return vb::Format(d, "yyyy-mm-dd hh:mm");
}

// The one-input computation: the stored series (lagged) as rows for the formula, FILL rows after.
void oneInput(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
              const ComputeStation& st, const ComputeInputs& in) {
  if (!windowChoices(s).unitValues && st.table == "RUNIT" && !askUnitValues(s, "Unit value computations")) {
    rp.Error = "Canceled";
    return;
  }
  const bool fill = vb::InStr(vb::UCase(rq.Triples[1].formula), "FILL") > 0;
  const ComputeInput& input = in.inputs.front();
  if (!isIntegerDsid(input.dsid)) fail("The input DSID is not a whole number: " + input.dsid);
  const double lag = input.lagMinutes;
  const int32_t firstRead = lag != 0 ? vb::CLng(rp.FirstDay - lag / 1440) : rp.FirstDay;

  const size_t keptSize = s.store.UnitSeries.size();
  s.store.UnitSeries.assign(std::max(keptSize, seriesRowsFor(st.table, firstRead, rp.LastDay)),
                            SeriesPoint{});
  int32_t count = 0;
  const std::string table = rq.MrunLine ? st.modelTable : st.table;
  GetHDB(s, input.dsid, table, firstRead, rp.LastDay, count, rq.MrunLine ? 1 : 0, rq.RunId, rq.TraceNo, 0, 0);
  std::vector<SeriesPoint> pts;
  for (int32_t i = 1; i <= count; ++i) {
    SeriesPoint p = s.store.UnitSeries[static_cast<size_t>(i)];
    if (lag != 0) p.date = vb::roundToSecond(p.date + lag / 1440);
    pts.push_back(p);
  }
  s.store.UnitSeries.assign(keptSize, SeriesPoint{});
  if (st.table != "RUNIT" && pts.size() >= 2 && vb::Minute(pts.back().date) != 0) pts.pop_back();

  // A value over an input's estimate is one; so is the input's last value extended by FILL.
  EstimatedSpansBuilder estimates;
  const std::string name = "P1 " + input.dsid;
  const std::string onEstimates = restsOnEstimates(name);
  std::string rows;
  for (const SeriesPoint& p : pts) {
    rows += "Z\t" + rowDate(p.date) + "\t" + vb::Str(p.value) + "\n";
    estimates.row(p.date, p.source == kEstimatedSource ? std::vector<std::string>{onEstimates}
                                                       : std::vector<std::string>{});
  }
  if (fill) {
    // Without a stored point there is no last value to extend.
    if (pts.empty()) vb::raise(vb::err::SubscriptOutOfRange);
    double gap = pts.size() >= 2 ? std::round((pts.back().date - pts[pts.size() - 2].date) * 1440) : 0;
    if (gap < 60) gap = 5;
    vb::VbDate t = pts.back().date;
    const std::vector<std::string> carried = {name + " carried from its value at " +
                                              vb::Format(t, "mm/dd/yyyy hh:mm")};
    const int64_t endMinute = static_cast<int64_t>(rp.LastDay) * 1440;
    while (std::llround(t * 1440) <= endMinute) {
      t = vb::roundToSecond(t + gap / 1440);
      rows += "Z\t" + rowDate(t) + "\t" + vb::PrintNumber(pts.back().value) + "\n";
      estimates.row(t, carried);
    }
  }
  rp.Estimates = estimates.take();
  rp.EstimatesKind = "computed";
  if (rp.ValueColumns.empty()) rp.ValueColumns.resize(1);
  rp.ValueColumns[0] = 2;
  cache.RetrievalText = writeStagingFile(s, StagingKind::Compute, "\n", rows);
  if (in.optionWord) EToComputeHandOff(s, cache, rq, rp, in);
}

// "FILL" in a formula asks that the input's last value be carried on past it; in the formula
// itself it is no value (nothing gives it one, so it reads as 0). A formula whose value rests on it
// ("FILL" alone, "P1*FILL") would write 0 over every reading, and one that does not read ("P1
// FILL") computes nothing: the line fails, naming the formula. The formula is tried as the run
// meets it and with FILL given values, on inputs of the trial's own; an error of those inputs'
// making is no fault the trial can judge, and the formula goes on to the run as before.
std::string fillFormulaFault(const SourceRequest& rq, size_t inputs) {
  const std::string written = "write FILL beside the value, adding nothing to it, as in \"P1+0*FILL\".";
  for (size_t n = 1; n < rq.Triples.size(); ++n) {
    const std::string& formula = rq.Triples[n].formula;
    if (vb::InStr(vb::UCase(formula), "FILL") == 0) continue;
    const std::string head = "The formula \"" + formula + "\" ";
    std::vector<double> values;
    for (int fill = 0; fill <= 2; ++fill) {
      ScriptControl sc;
      for (size_t k = 1; k <= std::max<size_t>(inputs, 1); ++k)
        sc.ExecuteStatement("P" + std::to_string(k) + "=" + std::to_string(k + 1));
      sc.ExecuteStatement("N=" + std::to_string(inputs));
      if (fill > 0) sc.ExecuteStatement("FILL=" + std::to_string(fill));
      try {
        values.push_back(sc.Eval(formula).toDouble());
      } catch (const vb::Error& e) {
        if (e.number() >= script::code::SyntaxError)
          return head + "does not read (" + e.description() + "): " + written;
        if (fill == 0) return std::string();
        values.push_back(std::nan(""));  // a FILL given a value breaks it: it rests on FILL
      }
    }
    if (values[1] != values[0] || values[2] != values[0])
      return head +
             "takes FILL for a value, which it is not (it asks for the input's last value to be "
             "carried on): " +
             written;
  }
  return std::string();
}

}  // namespace

void EToComputeHandOff(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                       const ComputeInputs& inputs) {
  s.services.computeEt->EToCompute(s, cache, rq, rp, inputs.cloud,
                                   static_cast<int16_t>(inputs.inputs.size()) - 1);
}

bool askUnitValues(Session& s, const std::string& title) {
  const std::string text = std::string("Write Unit Values was not checked.  Check it?... say yes!") + kCrLf +
                           "Unit computations may also need unit value inputs!";
  if (s.run.BatchMode) {
    s.errlog.writeLine(title + ": " + vb::Replace(text, kCrLf, " ") + " (batch run: not checked)");
    return true;
  }
  const MsgResult answer = s.ui.msgBox(text, MsgButtons::YesNoCancel, MsgIcon::Question, title);
  if (answer == MsgResult::Cancel) return false;
  if (answer == MsgResult::Yes) chooseUnitValues(s);
  return true;
}

size_t seriesRowsFor(const std::string& table, double beginDay, double endDay) {
  const double days = std::max(1.0, std::floor(endDay) - std::floor(beginDay) + 2);
  const std::string t = vb::UCase(table);
  const double perDay = vb::Right(t, 3) == "DAY" ? 1 : vb::Right(t, 4) == "HOUR" ? 24 : 1440;
  return static_cast<size_t>(days * perDay) + 2;
}

void hdbcompute(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
  const ComputeStation st = parseComputeStation(rq.StationId);
  rp.Error.clear();
  cache.RetrievalText.clear();
  rp.FillFlag = false;
  if (s.run.RealtimeMode) {
    rp.LastDay += 1;
  } else {
    // Both days are read before either is set: a date that does not read leaves the window as it was.
    const int32_t first = vb::CLng(vb::CDate(rq.History.Begin));
    const int32_t last = vb::CLng(vb::CDate(rq.History.End));
    rp.FirstDay = first;
    rp.LastDay = st.job == ComputeJob::Export ? last + 1 : last;
  }
  std::string context;
  try {
    switch (st.job) {
      case ComputeJob::Swmm:
        s.services.swmm->GetSWMM(s, cache, rq, rp);
        return;
      case ComputeJob::Import:
        computeRequest(s, cache, rq, rp, context);
        return;
      case ComputeJob::Export:
        computeExport(s, rq, rp, st);
        return;
      case ComputeJob::Compute:
        break;
    }
    const ComputeInputs in = parseComputeInputs(rq.ParameterCode);
    if (in.inputs.empty()) fail("No input DSID in: " + rq.ParameterCode);
    const std::string fault = fillFormulaFault(rq, in.inputs.size());
    if (!fault.empty()) {
      rp.Error = fault + " Nothing was stored.";
      return;
    }
    if (in.inputs.size() == 1)
      oneInput(s, cache, rq, rp, st, in);
    else
      computeGrid(s, cache, rq, rp, st, in, context);
  } catch (const vb::Error& e) {
    cache.RetrievalText.clear();
    rp.Error = e.description() + "  " + context;
  } catch (const std::exception& e) {
    cache.RetrievalText.clear();
    rp.Error = std::string(e.what()) + "  " + context;
  }
}

}  // namespace fw::compute
