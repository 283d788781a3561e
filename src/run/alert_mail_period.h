#pragma once
// The alert e-mail period of batch runs: at most two mails go out within kEmailPeriodDays of the
// last one sent, except that an alert of a higher level than the last one mailed always goes out
// at once. The period is kept in the program folder ("Flumewright_AlertMail.txt"), so that runs
// started one by one (cron, a systemd timer) keep one period as a program that runs on ("Scheduled
// Batch") does.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/vb/date.h"

namespace fw {

struct Session;

inline constexpr const char* kMailPeriodName = "Flumewright_AlertMail.txt";

// A batch alert more than this many days after the last mail sent begins a new period.
inline constexpr double kEmailPeriodDays = 0.493;

struct MailPeriod {
  int16_t alerts = 0;       // alerts of the period: 1 to 3 matter, 4 stands for any later one
  vb::VbDate lastMail = 0;  // when the last mail went out (0: never)
  int16_t levelMailed = 0;  // the level of that mail: the number of levels its alert crossed
  bool operator==(const MailPeriod&) const = default;
};

// What one alert does with the period.
struct MailTurn {
  int16_t alerts = 0;      // the alert's number in its period (4 for any after the third)
  bool newPeriod = false;  // it begins a period ("EMAIL-ON" once its mail went out)
  bool send = false;       // its mail is to go out
};

// The turn of an alert of `level` at `now`: a new period more than kEmailPeriodDays after the last
// mail; then the first two alerts of a period are mailed, and in batch runs a later one only when
// its level is above the last one mailed (outside batch every alert is).
MailTurn mailTurn(const MailPeriod& p, vb::VbDate now, int16_t level, bool batch);

// The period after the turn. A mail that did not go out uses up nothing of it. A mail beyond the
// second (a higher level) leaves the period at two alerts, so that the next repeat is held back
// with "EMAIL-OFF" again.
MailPeriod afterTurn(const MailPeriod& p, const MailTurn& turn, vb::VbDate now, int16_t level, bool sent);

// The file's text ("Alerts In Mail Period=", "Last Alert Mail=" as yyyy-mm-dd hh:mm:ss on the
// program's clock, "Level Of Last Mail=") and back; nothing when the text is not one.
std::string mailPeriodText(const MailPeriod& p);
std::optional<MailPeriod> readMailPeriodText(const std::string& text);

// The period as the program folder keeps it; the session's when the folder has no file. A file
// that cannot be read is said in the error log, and a new period begins.
MailPeriod loadMailPeriod(Session& s);
// Keeps the period in the session and writes it into the program folder whole or not at all (a
// new file renamed over the old one, as the setup file is saved). A file that cannot be written is
// said in the error log: the next program started anew then begins a new period.
void keepMailPeriod(Session& s, const MailPeriod& p);

}  // namespace fw
