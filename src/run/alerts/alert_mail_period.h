#pragma once
// The alert e-mail period of batch runs, kept for each gauge (each alert line's station and DSID):
// a gauge's own alerts bring out at most two mails within kEmailPeriodDays of the last mail that
// named it, except that a gauge not mailed in its period, or alerting at a level above the one last
// mailed for it, goes out at once. One mail names every gauge alerting in the run. An escalation
// whose mail did not go out is kept until a mail goes out, and that mail says it even when the
// gauge has fallen since; one that some addresses refused waits for those addresses alone. The
// records also keep the latest reading each gauge's alert test has had, so that a reading is tested
// once, in the run it arrives in. They are kept in the program folder
// ("Flumewright_AlertMail.txt"), so that runs started one by one (cron, a systemd timer) keep them as
// a program that runs on ("Scheduled Batch") does.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "run/core/alert_gauges.h"

namespace fw {

struct Session;

inline constexpr const char* kMailPeriodName = "Flumewright_AlertMail.txt";
// Where the records go while "Flumewright_AlertMail.txt" cannot be written (a file made read-only,
// a folder in its place): read in its place until the records can be written there again.
inline constexpr const char* kMailPeriodSpareName = "Flumewright_AlertMail_Kept.txt";

// A batch alert more than this many days after the gauge's last mail begins a new period.
inline constexpr double kEmailPeriodDays = 0.493;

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
  bool send = false;       // a mail goes out: a gauge's turn is due, or an escalation reached nobody
  bool newPeriod = false;  // a gauge it is due for begins a period ("EMAIL-ON")
  bool heldBack = false;   // nothing goes out, and a gauge's third alert of its period is held
                           // back ("EMAIL-OFF")
  std::map<GaugeKey, MailTurn> turns;  // of the gauges alerting in the run
  // The escalations that reached nobody which the mail says, above what their gauges reach in the
  // run. (Those some addresses refused go to those addresses alone: waitingAddresses.)
  std::vector<GaugeKey> unmailedSaid;
};
MailPlan planMail(const GaugeMails& kept, const GaugesInRun& run, vb::VbDate now, bool batch);

// What became of the run's mail: whether an address took it, the addresses that took it and those
// that refused it.
struct MailDelivery {
  bool sent = false;
  std::vector<std::string> took;
  std::vector<std::string> refused;
};

// The gauges' records after the plan's mail: each gauge named in a mail that went out has it as
// its last mail, at the highest level it said of the gauge; an escalation it said is no longer
// waiting, but for the addresses that refused it; an escalation waiting for addresses that took a
// mail showing the gauge at its level or above waits no more for them. A mail that did not go out
// keeps, for each gauge it was due for, the highest level above the last one mailed as waiting for
// every address.
GaugeMails afterMail(const GaugeMails& kept, const GaugesInRun& run, const MailPlan& plan, vb::VbDate now,
                     const MailDelivery& delivery);

// The escalations that wait for addresses that refused them: for each such address, its gauges.
std::map<std::string, std::vector<GaugeKey>> waitingAddresses(const GaugeMails& kept);
// The escalations of `gauges` reached `address` (a mail of them went to it).
void tookWaiting(GaugeMails& kept, const std::string& address, const std::vector<GaugeKey>& gauges);
// Addresses no longer among `addresses` (taken out of the alert e-mail settings) wait for nothing:
// they are dropped from the escalations, and returned; an escalation left without one is gone.
// Addresses are compared as mailboxes: one the settings now spell in another case still waits,
// under the settings' spelling.
std::vector<std::string> keepAddresses(GaugeMails& kept, const std::vector<std::string>& addresses);

// The latest readings of the run's gauges, and the run that tested them, noted in their records
// (each gauge with one gets a record); then the records that say nothing more than none are dropped: a gauge
// waiting for no mail, whose period is over, and that either is not in the run and had its latest reading
// before `lateFrom`, or keeps no reading at all.
void noteReadings(GaugeMails& kept, const GaugesInRun& run, vb::VbDate now, vb::VbDate lateFrom);

// The file's text: for each gauge "Gauge=" and its DSID, "Station=", "Last Reading Tested="
// (yyyy-mm-dd hh:mm:ss and its offset from UTC, ±hh:mm) when one is kept and "Last Test Run=" (the
// same) when that run was not at the time of the reading itself, "Alerts In Mail
// Period=", "Last Alert Mail=" (yyyy-mm-dd hh:mm:ss on the program's clock), "Level Of Last Mail=",
// and for an escalation that has not reached everyone "Level Not Mailed=", "Level Not Mailed To="
// (the addresses, blank-separated; only when some took it), "Level Reached=", "Level Text=", "Level
// Word=", "Site Name=" and "Alert Series=".
std::string mailPeriodText(const GaugeMails& gauges);

// The file's text read back: the gauges' records, the gauges whose record is not one (with why),
// and the one record for every gauge that an earlier version kept (the three keys without
// "Gauge="). Nothing when the text is neither. A record is not one when a key it needs is missing
// or does not hold what it should: a time is yyyy-mm-dd hh:mm:ss and nothing else, and an
// escalation has every key of its own.
struct ReadMailPeriods {
  GaugeMails gauges;
  std::vector<std::pair<GaugeKey, std::string>> damaged;  // gauge, why
  std::optional<MailPeriod> shared;
};
std::optional<ReadMailPeriods> readMailPeriodText(const std::string& text);

// Why a gauge's record cannot be true at `now` for a gauge of `levels` levels (0: its line did not
// run, its levels are not known); "" when it can. A time up to an hour after `now` can be true (a
// clock set back an hour, as at the end of summer time).
std::string damagedRecord(const GaugeMail& g, vb::VbDate now, int16_t levels);

// The gauges' records as the program folder keeps them (the spare file while there is one, the
// session's when the folder has no file), judged against `now` (each gauge's levels are judged by
// damagedRecord when its line sets up; an earlier version's one record for every gauge against
// `mostLevels`, the most any alert line has). A file that cannot be read, a gauge's record that
// cannot be true, and a record an earlier version kept for every gauge are each said in the error
// log; such a gauge (every gauge, for the file or the earlier record) begins a new period, and
// `said` is set: the records are to be kept again, without what was dropped. A last reading tested
// that an earlier version wrote 25,569 days late (counted from the dates' day 0, not from 1970) is
// read as the reading it was. What could not be kept
// (all but the earlier version's record) is also the run's fault (RunState::AlertRecordFault), which
// its exit status and standard error say.
GaugeMails loadMailPeriods(Session& s, vb::VbDate now, int16_t mostLevels, bool& said);
// A record the run judged damaged (its gauge's levels): said as loadMailPeriods says one, and the
// run's fault.
void sayDamagedRecord(Session& s, const GaugeKey& gauge, const std::string& why);
// Keeps the records in the session and writes them into the program folder whole or not at all
// (a new file renamed over the old one, as the setup file is saved). A file that cannot be written
// is said in the error log and is the run's fault; the records then go to the spare file, which is
// read in its place until the file can be written again.
void keepMailPeriods(Session& s, const GaugeMails& gauges);

// A gauge as the error log names it: "1301" (and its station, "1301 of STG", when it has one).
std::string gaugeName(const GaugeKey& gauge);

}  // namespace fw
