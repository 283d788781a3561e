/*
 * Builds and sends the flood-alert e-mail from the comma-separated ALERT ADDRESS setting, plus the
 * CC and BCC settings. sendalertemail parses the setting, picks the recipients, and sends through
 * the session's mail service. It returns which mailboxes took the mail and which refused it.
 * recipientList and alertAddresses turn blank-separated recipient texts into address lists.
 * Failures and refusals go to LastError, the error log and, outside batch mode, a message box,
 * with the password masked.
 */
#include "run/alerts/alert_mail.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "platform/mail/smtp_mail.h"
#include "platform/vb/strings.h"
#include "session/session.h"

namespace fw {

namespace {

// The port part as a whole number 1 to 65535; 0 when it is anything else.
int portNumber(const std::string& text) {
  // Five digits at most: "99999" passes this test and is then rejected by the range check, and "0"
  // also returns 0.
  if (text.empty() || text.size() > 5) return 0;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

std::string masked(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  // The search resumes four characters on, past the inserted "****", so the stars are never
  // searched again. For example, with secret "pw", "bad pw" becomes "bad ****".
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
    text.replace(at, secret.size(), "****");
  return text;
}

}  // namespace

std::string recipientList(const std::string& text) {
  std::string out;
  // For example, " a@x   b@y " becomes "a@x, b@y".
  for (const std::string& part : vb::Split(vb::Trim(text), " "))
    if (!part.empty()) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::vector<std::string> alertAddresses(const Session& s) {
  const std::vector<std::string> parts = vb::Split(s.setup.AlertAddress, ",");
  std::vector<std::string> all;
  // Only the first comma part of ALERT ADDRESS holds recipients; the CC and BCC settings are taken
  // whole.
  for (const std::string& text :
       {parts.empty() ? std::string() : parts[0], s.setup.AlertAddressCC, s.setup.AlertAddressBCC})
    for (const std::string& a : mail::splitAddresses(recipientList(text))) all.push_back(a);
  return mail::eachMailboxOnce(all);
}

AlertMailOutcome sendalertemail(Session& s, const std::string& subject, std::string& body, bool emailLevel,
                                int16_t emailSetting, const std::vector<std::string>* onlyTo) {
  std::string error;
  std::string password;
  mail::SendResult sent;
  std::vector<std::string> recipients;
  {
    const std::vector<std::string> parts = vb::Split(s.setup.AlertAddress, ",");
    mail::MailMessage m;
    // With fewer than five parts nothing is sent, and the recipient list stays empty.
    if (parts.size() < 5) {
      error =
          "The Alert Address setting needs recipients, user, password, server and port, separated by commas.";
    } else {
      if (onlyTo != nullptr) {
        for (const std::string& a : *onlyTo) m.to += (m.to.empty() ? "" : ", ") + a;
      } else {
        m.to = recipientList(parts[0]);
        if (emailSetting == -1 || emailLevel) {
          m.cc = recipientList(s.setup.AlertAddressCC);
          m.bcc = recipientList(s.setup.AlertAddressBCC);
        }
      }
      m.user = vb::Trim(parts[1]);
      // The password is kept outside the block so that report can mask it.
      password = m.password = vb::Trim(parts[2]);
      m.server = vb::Trim(parts[3]);
      const std::string port = vb::Trim(parts[4]);
      // This appends to the caller's string: mailUnderThePeriod's ctx.IssuedAlerts keeps the
      // addition.
      if (parts.size() > 5) body += std::string("More Info:") + kCrLf + vb::Trim(parts[5]) + kCrLf;
      m.port = portNumber(port);
      if (m.port == 0)
        error = "The port in the Alert Address setting must be a whole number from 1 to 65535.";
    }
    // A mailbox named in more than one list is kept once, so took lists it only once.
    for (const std::string* list : {&m.to, &m.cc, &m.bcc})
      for (const std::string& a : mail::splitAddresses(*list)) recipients.push_back(a);
    recipients = mail::eachMailboxOnce(recipients);
    if (error.empty()) {
      m.from = m.user;
      m.subject = subject;
      m.body = body;
      s.ui.doEvents();
      sent = s.services.mail->send(m);
      error = sent.error;
      s.ui.doEvents();
    }
  }
  const auto report = [&](const std::string& text) {
    s.run.LastError = "EMAIL: " + masked(text, password);
    s.errlog.writeLine(s.run.LastError);
    if (!s.run.BatchMode) s.ui.msgBox(s.run.LastError);
  };
  AlertMailOutcome outcome;
  outcome.refused = sent.refused;
  // On failure, reached stays false and took stays empty, while any refusals are still returned.
  if (!error.empty()) {
    std::string refusals;
    for (const mail::Refusal& r : sent.refused)
      refusals += (refusals.empty() ? ": " : ", ") + r.address + " (" + r.reply + ")";
    report(error + refusals);
    return outcome;
  }
  outcome.reached = true;
  // took is every deduplicated recipient that the server did not refuse.
  for (const std::string& a : recipients)
    if (std::none_of(sent.refused.begin(), sent.refused.end(),
                     [&a](const mail::Refusal& r) { return mail::sameMailbox(r.address, a); }))
      outcome.took.push_back(a);
  logPaneLine(s, "EMAIL Alert Sent");
  // Each refusal is reported on its own, so LastError ends with the last one.
  for (const mail::Refusal& r : sent.refused)
    report(r.address + " refused the alert e-mail (" + r.reply + "); it went to the other addresses.");
  return outcome;
}

}  // namespace fw
