#pragma once
// What the run and the program folder keep of each alert gauge: its mail period, the escalation that
// waits for a mail, and the latest reading its alert test has had (the records of
// "Flumewright_AlertMail.txt"), and each alert line's gauge in the run. The rules that read and
// change them are run/alerts/alert_mail_period.h's.
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

// What names a gauge: its station and its DSID. Another station's line on a DSID a gauge had before
// is another gauge, with a period of its own.
struct GaugeKey {
  std::string dsid;
  std::string station;  // "" in a record an earlier version kept (by its DSID alone)
  auto operator<=>(const GaugeKey&) const = default;
};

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

// What the program folder keeps of one gauge: its period, the escalation whose mail did not reach
// everyone (level 0: none) and the addresses it did not reach, and the latest reading its alert
// test has had.
struct GaugeMail {
  MailPeriod period;
  ReachedLevel unmailed;
  // The addresses that refused the escalation's mail (the others took it), by the address; empty
  // when its mail went to none.
  std::vector<std::string> unmailedTo = {};
  // The instant (seconds since 1970) of the end of the latest value of the gauge its alert test had
  // whole (a reading's own time, a day's end); 0: none kept (a line whose readings are tested every
  // run: a forecast, a computation).
  int64_t lastReading = 0;
  // The instant of the last run whose test had the gauge's readings; 0: that of its latest reading.
  int64_t lastTestRun = 0;
  bool operator==(const GaugeMail&) const = default;
};
using GaugeMails = std::map<GaugeKey, GaugeMail>;

// An alert line of the run: its levels, the highest it crossed, its latest value, and the latest
// reading its alert test had.
struct GaugeInRun {
  int16_t levels = 1;       // the levels it has (1 without a level list)
  ReachedLevel reached;     // level 0: it crossed none
  std::string latest;       // "Latest reading 13 ft Wed Jun05 @ 11:00AM"; "" when it fed none
  int64_t lastReading = 0;  // as GaugeMail's: 0 when it had none, or tests its readings every run
  int64_t testRun = 0;      // the run's instant, when the gauge's readings were tested once
};
using GaugesInRun = std::map<GaugeKey, GaugeInRun>;

}  // namespace fw
