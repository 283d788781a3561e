/*
 * Reads a line's model-run prefix and strips it from its station id. modelRunDestination clears
 * the per-line model-run state, and for an id holding "RUN-" it calls mruncheck. mruncheck takes
 * the run id and trace from the id, or from the run date and the mrun table. For an hour list it
 * asks SaveRunTime, which keeps the last hour each line saved in s.setup.LastSavedHour so that a
 * line saves at most once in each listed hour.
 */
#include "run/walk/model_run.h"

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/core/links.h"
#include "session/session.h"

namespace fw {

void modelRunDestination(Session& s, LineState& line) {
  s.run.CanadaSite = false;
  s.run.ModelRunWrite = {};
  s.run.MrunLine = false;
  line.ComputeFlag = false;
  // "RUN-" anywhere in the id, so "MRUN-" lines match too.
  if (vb::InStr(vb::UCase(line.StationId), "RUN-") > 0) {
    mruncheck(s, line.StationId, s.run.RunDateTime, line.StationIndex);
    s.run.ModelRunTime = vb::Format(s.run.RunDateTime, "yyyy-mm-dd hh:mm");
  }
}

void mruncheck(Session& s, std::string& id, vb::VbDate runDateTime, int32_t lineIndex) {
  int p = vb::InStr(id, "-") + 1;
  // With the model tables off, only the text up to the first dash is removed and nothing is
  // written to a model run.
  if (s.settings.mtablesOff) {
    id = vb::Mid(id, p);
    s.run.ModelRunWrite = {};
    return;
  }
  s.run.RunId = vb::CInt(vb::Val(vb::Mid(id, p)));
  // A comma marks an hour list, except in an id holding "CAST-NWS", where it is ignored.
  int c = vb::InStr(id, "CAST-NWS") > 0 ? 0 : vb::InStr(id, ",");
  if (s.run.RunId == 0 || c != 0) {
    // The run id from the run date; the next trace of that run.
    s.run.RunId = vb::CInt(vb::Val(vb::Format(runDateTime, "y")));
    if (s.run.TraceNo == 0) {
      QueryResult q =
          runSelect(s, "SELECT traces FROM mrun where run_id= " + vb::CStr(int32_t{s.run.RunId}) + ";");
      // The trace is one past the stored trace count, or 1 when the run has no row or a null
      // count. A failed read leaves TraceNo as it was.
      if (!q.failed)
        s.run.TraceNo =
            q.eof ? int16_t{1} : vb::addInteger(q.first.isNull() ? int16_t{0} : q.first.toInteger(), 1);
      closeSelect(s);
    }
    s.run.ModelRunWrite.saveHour = vb::True;
    if (c != 0) s.run.ModelRunWrite.saveHour = vb::fromBool(SaveRunTime(s, id, lineIndex));
    if (s.run.ModelRunWrite.saveHour != 0) s.run.ModelRunWrite.modelRun = vb::True;
  } else {
    // "RUN-<run id>-<trace>-<station id>"
    int q = vb::InStr(p, id, "-") + 1;
    s.run.TraceNo = vb::CInt(vb::Val(vb::Mid(id, q)));
    p = vb::InStr(q, id, "-") + 1;
    s.run.ModelRunWrite.modelRun = vb::True;
  }
  if (vb::InStr(id, "MRUN-") > 0) s.run.MrunLine = true;
  // On the date path p is still just past the first dash: "MRUN-6,18-X", already turned into
  // "MRUN-X", becomes "X".
  id = vb::Mid(id, p);
}

bool SaveRunTime(Session& s, std::string& id, int32_t lineIndex) {
  const int h = vb::Hour(s.run.LastRunStart);
  std::vector<std::string> parts = vb::Split(id, "-");
  std::string hours = parts.size() > 1 ? parts[1] : std::string();
  std::string stripped = parts.empty() ? std::string() : parts[0];
  for (size_t i = 2; i < parts.size(); ++i) stripped += "-" + parts[i];
  id = stripped;
  if (!s.run.BatchMode) return true;

  if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= s.setup.LastSavedHour.size())
    vb::raise(vb::err::SubscriptOutOfRange);
  int16_t& lastSaved = s.setup.LastSavedHour[static_cast<size_t>(lineIndex)];
  for (const std::string& entry : vb::Split(hours, ",")) {
    // The hour must be listed and differ from the hour this line last saved. A FORECAST line also
    // sets ForecastHoldUntil to 26 minutes before the run's start.
    if (vb::Int(vb::Val(entry)) == h && lastSaved != h) {
      lastSaved = static_cast<int16_t>(h);
      if (vb::InStr(id, "FORECAST") > 0) s.run.ForecastHoldUntil = vb::DateAdd("n", -26, s.run.LastRunStart);
      return true;
    }
  }
  return false;
}

}  // namespace fw
