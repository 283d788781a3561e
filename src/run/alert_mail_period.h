#pragma once
// The alert e-mail period of batch runs, kept for each gauge (each alert line's DSID): a gauge's
// own alerts bring out at most two mails within kEmailPeriodDays of the last mail that named it,
// except that a gauge not mailed in its period, or alerting at a level above the one last mailed
// for it, goes out at once. One mail names every gauge alerting in the run. An escalation whose mail did not go out is
// kept until a mail goes out, and that mail says it even when the gauge has fallen since. The
// periods are kept in the program folder ("Flumewright_AlertMail.txt"), so that runs started one by
// one (cron, a systemd timer) keep them as a program that runs on ("Scheduled Batch") does.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

struct Session;

inline constexpr const char* kMailPeriodName = "Flumewright_AlertMail.txt";

// A batch alert more than this many days after the gauge's last mail begins a new period.
inline constexpr double kEmailPeriodDays = 0.493;

// One gauge's period.
struct MailPeriod {
  int16_t alerts = 0;       // alerts of the period: 1 to 3 matter, 4 stands for any later one
  vb::VbDate lastMail = 0;  // when the last mail naming it went out (0: never)
  int16_t levelMailed = 0;  // the level that mail gave it: the number of its levels crossed
  bool operator==(const MailPeriod&) const = default;
};

// A level a gauge reached, as its alert said it.
struct ReachedLevel {
  int16_t level = 0;   // levels crossed (0: none)
  vb::VbDate at = 0;   // when the highest of them was crossed
  std::string text;    // the alert's line for it: the level text and value, or the value and unit
  std::string word;    // the level text of a level list (the mail's subject word), else ""
  std::string site;    // the alert line's Site_Name
  std::string series;  // its table word and alert prefix ("UNIT FLOW")
  bool operator==(const ReachedLevel&) const = default;
};

// What the program folder keeps of one gauge: its period, and the escalation whose mail did not
// go out (level 0: none).
struct GaugeMail {
  MailPeriod period;
  ReachedLevel unmailed;
  bool operator==(const GaugeMail&) const = default;
};
using GaugeMails = std::map<std::string, GaugeMail>;  // by DSID

// An alert line of the run: its levels, the highest it crossed, and its latest value.
struct GaugeInRun {
  int16_t levels = 1;    // the levels it has (1 without a level list)
  ReachedLevel reached;  // level 0: it crossed none
  std::string latest;    // "Latest reading 13 ft Wed Jun05 @ 11:00AM"; "" when it fed none
};
using GaugesInRun = std::map<std::string, GaugeInRun>;  // by DSID

// The turn of a gauge's alert of `level` at `now`: a new period more than kEmailPeriodDays after
// its last mail; then the first two alerts of a period are mailed, and in batch runs a later one
// only when its level is above the last one mailed for it (outside batch every alert is).
struct MailTurn {
  int16_t alerts = 0;      // the alert's number in its period (4 for any after the third)
  bool newPeriod = false;  // it begins a period ("EMAIL-ON" once its mail went out)
  bool send = false;       // its mail is to go out
};
MailTurn mailTurn(const MailPeriod& p, vb::VbDate now, int16_t level, bool batch);

// The period after the turn. A mail that did not go out uses up nothing of it. A mail beyond the
// second (a higher level) leaves the period at two alerts, so that the next repeat is held back
// with "EMAIL-OFF" again.
MailPeriod afterTurn(const MailPeriod& p, const MailTurn& turn, vb::VbDate now, int16_t level, bool sent);

// What the run's alert does with the gauges' periods.
struct MailPlan {
  bool send = false;       // a mail goes out: a gauge's turn is due, or an escalation is unmailed
  bool newPeriod = false;  // a gauge it is due for begins a period ("EMAIL-ON")
  bool heldBack = false;   // nothing goes out, and a gauge's third alert of its period is held
                           // back ("EMAIL-OFF")
  std::map<std::string, MailTurn> turns;  // of the gauges alerting in the run
  // The unmailed escalations the mail says, above what their gauges reach in the run.
  std::vector<std::string> unmailedSaid;
};
MailPlan planMail(const GaugeMails& kept, const GaugesInRun& run, vb::VbDate now, bool batch);

// The gauges' records after the plan's mail went out (`sent`) or did not: each gauge named in a
// mail that went out has it as its last mail, at the highest level it said of the gauge, and its
// unmailed escalation is gone; a mail that did not go out keeps, for each gauge it was due for, the
// highest level above the last one mailed as unmailed.
GaugeMails afterMail(const GaugeMails& kept, const GaugesInRun& run, const MailPlan& plan, vb::VbDate now,
                     bool sent);

// The file's text: for each gauge "Gauge=" and its DSID, "Alerts In Mail Period=", "Last Alert
// Mail=" (yyyy-mm-dd hh:mm:ss on the program's clock), "Level Of Last Mail=", and for an unmailed
// escalation "Level Not Mailed=", "Level Reached=", "Level Text=", "Level Word=", "Site Name=" and
// "Alert Series=".
std::string mailPeriodText(const GaugeMails& gauges);

// The file's text read back: the gauges' records, the gauges whose record is not one (with why),
// and the one record for every gauge that an earlier version kept (the three keys without
// "Gauge="). Nothing when the text is neither.
struct ReadMailPeriods {
  GaugeMails gauges;
  std::vector<std::pair<std::string, std::string>> damaged;  // gauge, why
  std::optional<MailPeriod> shared;
};
std::optional<ReadMailPeriods> readMailPeriodText(const std::string& text);

// Why a gauge's record cannot be true at `now` for a gauge of `levels` levels (0: its line did not
// run, its levels are not known); "" when it can. A time up to an hour after `now` can be true (a
// clock set back an hour, as at the end of summer time).
std::string damagedRecord(const GaugeMail& g, vb::VbDate now, int16_t levels);

// The gauges' records as the program folder keeps them (the session's when the folder has no
// file), judged against `now` and the run's alert lines. A file that cannot be read, a gauge's
// record that cannot be true, and a record an earlier version kept for every gauge are each said
// in the error log; such a gauge (every gauge, for the file or the earlier record) begins a new
// period, and `said` is set: the records are to be kept again, without what was dropped.
GaugeMails loadMailPeriods(Session& s, vb::VbDate now, const GaugesInRun& run, bool& said);
// Keeps the records in the session and writes them into the program folder whole or not at all
// (a new file renamed over the old one, as the setup file is saved). A file that cannot be
// written is said in the error log: the next program started anew then begins new periods.
void keepMailPeriods(Session& s, const GaugeMails& gauges);

}  // namespace fw
