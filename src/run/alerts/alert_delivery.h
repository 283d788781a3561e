#pragma once
// The run's alert e-mail under the gauges' mail periods, and the escalations that wait for
// addresses that refused them. A mail goes to every address that takes it; each address that
// refuses it is named (error log, standard error, the exit status), and what the mail said of a
// gauge that was due waits for that address alone: every run that can mail sends it to that address,
// until it takes it or is taken out of the alert e-mail settings.
#include <string>
#include <vector>

#include "run/core/run_context.h"

namespace fw {

struct Session;

// How an alert says a time: " Wed Jun05 @ 11:00AM".
inline constexpr const char* kAlertTime = " DDD mmmdd @ hh:mmAMPM";

// The level word normalised: "ACTION", "MINOR", "MODERATE" ("MODER..."), "MAJOR", tested in that
// order on the word as given, the last match winning; other words stay as they are.
std::string normaliseLevelWord(const std::string& word);

// The run's mail, as the gauges' periods have it: what the alert log says of it before the alert
// text ("EMAIL-ON" for a mail that began a gauge's period, "EMAIL-OFF" for the first alert of a
// period held back, "EMAIL-FAILED" for a mail that went to no one, which fails the run, and
// "EMAIL-REFUSED" with the addresses that refused it). The mail also says each escalation an earlier
// mail did not take to anyone; its subject then names the highest of them when the run reached no
// higher level. Then the escalations waiting for the addresses that refused them go to those
// addresses (mailTheWaiting), and the records are kept.
std::vector<std::string> mailUnderThePeriod(Session& s, RunContext& ctx, const std::string& levelWord,
                                            bool emailLevel);

// Each address an escalation waits for (it refused the mail that said it) gets one mail of the
// escalations it waits for, "(not mailed when it was reached)" as a mail to everyone says them, but
// an address that refused a mail in this run (it would again) and every address when `serverDown`.
// One that no longer is an alert address waits for nothing (said). A mail an address did not take
// is the run's failure as the run's own mail is.
void mailTheWaiting(Session& s, RunContext& ctx, const std::vector<std::string>& refusedNow, bool serverDown);

}  // namespace fw
