#pragma once
// The flood-alert e-mail: one message to the recipients of the "ALERT ADDRESS" setting
// ("recipients, user, password, server, port[, more info]"), with the copies of "ALERT ADDRESS CC"
// and "ALERT ADDRESS BCC" when they are due, sent through the session's SMTP client.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mail/smtp_mail.h"

namespace fw {

struct Session;

// What became of an alert e-mail.
struct AlertMailOutcome {
  bool reached = false;                // an address took it ("EMAIL Alert Sent")
  std::vector<std::string> took;       // the addresses that took it
  std::vector<mail::Refusal> refused;  // the addresses that refused it
};

// Sends the alert e-mail; reached when an address took it ("EMAIL Alert Sent" in the log pane). A
// sixth part of the setting is appended to `body` as "More Info:" and its text. Copies go out
// for the e-mail setting -1 ("EMAIL") or when `emailLevel` is set. `onlyTo`, when given, are the
// recipients in place of the setting's (no copies). A failure sets LastError to "EMAIL: " and the
// reason, writes it to the error log and, outside batch mode, shows it in a box; so does each
// address that refused the mail, named with the server's answer. No text of it holds the password
// or echoes the setting.
AlertMailOutcome sendalertemail(Session& s, const std::string& subject, std::string& body, bool emailLevel,
                                int16_t emailSetting, const std::vector<std::string>* onlyTo = nullptr);

// A recipient text of blank-separated addresses as one ", "-separated list (runs of blanks count
// as one; no empty address).
std::string recipientList(const std::string& text);

// Every mailbox the alert e-mail settings name, as first spelled: the recipients, the copies and the
// blind copies.
std::vector<std::string> alertAddresses(const Session& s);

}  // namespace fw
