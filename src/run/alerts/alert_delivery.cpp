/*
 * Sends the run's alert mail under each gauge's mail period, then retries the escalations kept for
 * addresses that refused an earlier mail. mailUnderThePeriod plans the mail from the kept records
 * and the run's gauges, sends it, and folds the outcome back into the records through afterMail.
 * It then calls mailTheWaiting and saves the records. mailTheWaiting first drops waiting addresses
 * the settings no longer name, then sends each remaining address one mail of what it waits for.
 * Both share the RunContext counters and the session's refusal and failure notes, and set
 * ctx.AlertRecordsToKeep whenever the records change.
 */
#include "run/alerts/alert_delivery.h"

#include <algorithm>

#include "common/text.h"
#include "platform/mail/smtp_mail.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "run/alerts/alert_mail.h"
#include "run/alerts/alert_records.h"
#include "run/core/links.h"
#include "session/session.h"

namespace fw {

namespace {

// An escalation an earlier mail did not take out, as a mail says it: when it was reached, and the
// gauge's latest value in the run.
std::string unmailedMessage(const RunContext& ctx, const GaugeKey& gauge, const ReachedLevel& u) {
  const auto inRun = ctx.AlertGauges.find(gauge);
  // inRun is dereferenced only when latest is true; a gauge absent from the run, or one with an
  // empty latest value, gets the fallback text.
  const bool latest = inRun != ctx.AlertGauges.end() && !inRun->second.latest.empty();
  return std::string("*Flood ALERT* (not mailed when it was reached)") + kCrLf + gauge.dsid + " " + u.site +
         kCrLf + u.series + kCrLf + u.text + vb::Format(u.at, kAlertTime) + kCrLf +
         (latest ? inRun->second.latest : "No new reading of it in this run") + kCrLf + kCrLf + kCrLf;
}

// Addresses that refused a mail of the run: named for its summary, standard error and exit status.
void noteRefusals(Session& s, RunContext& ctx, const std::vector<mail::Refusal>& refused) {
  if (refused.empty()) return;
  // Counted once per mail that had refusals, however many addresses refused it.
  ++ctx.AlertMailsRefused;
  for (const mail::Refusal& r : refused) {
    const std::string said = r.address + " (" + r.reply + ")";
    // The entry holds the reply as well, so the same address refusing with a different answer is
    // listed again.
    if (std::find(s.run.AlertMailRefused.begin(), s.run.AlertMailRefused.end(), said) ==
        s.run.AlertMailRefused.end())
      s.run.AlertMailRefused.push_back(said);
  }
}

void noteNotSent(Session& s, RunContext& ctx) {
  ++ctx.AlertMailsNotSent;
  // Only the first failure's text is kept; later failures in the run do not overwrite it.
  if (s.run.AlertMailFailed.empty()) s.run.AlertMailFailed = s.run.LastError;
}

std::vector<std::string> addressesOf(const std::vector<mail::Refusal>& refused) {
  std::vector<std::string> out;
  for (const mail::Refusal& r : refused) out.push_back(r.address);
  return out;
}

// Escalations waiting for addresses taken out of the settings wait no more: said. A setting that
// names no server (cut, being edited) says nothing of who is an alert address.
void dropLeftAddresses(Session& s, RunContext& ctx) {
  if (vb::Split(s.setup.AlertAddress, ",").size() < 5) return;
  GaugeMails& kept = alertRecords(s, ctx);
  // keepAddresses returns the addresses it dropped, so each dropped address is logged once and
  // marks the records as changed.
  for (const std::string& a : keepAddresses(kept, alertAddresses(s))) {
    ctx.AlertRecordsToKeep = true;
    s.errlog.writeLine("EMAIL: " + a +
                       " is no longer an alert address: the alerts it refused no longer wait for it.");
  }
}

}  // namespace

// The later tests overwrite earlier matches; for example, "MINOR TO MAJOR" becomes "MAJOR".
std::string normaliseLevelWord(const std::string& word) {
  std::string out = word;
  if (vb::InStr(word, "ACTION") > 0) out = "ACTION";
  if (vb::InStr(word, "MINOR") > 0) out = "MINOR";
  if (vb::InStr(word, "MODER") > 0) out = "MODERATE";
  if (vb::InStr(word, "MAJOR") > 0) out = "MAJOR";
  return out;
}

std::vector<std::string> mailUnderThePeriod(Session& s, RunContext& ctx, const std::string& levelWord,
                                            bool emailLevel) {
  const vb::VbDate now = s.run.RunDateTime;
  GaugeMails& kept = alertRecords(s, ctx);
  const MailPlan plan = planMail(kept, ctx.AlertGauges, now, s.run.BatchMode);
  std::vector<std::string> marks;
  MailDelivery delivery;
  if (plan.send) {
    std::string subject = levelWord + " *Flood ALERT*" + ctx.AlertLevelNote;
    // A tie does not replace the subject, because of the <= test. For example, a run level of 2
    // with unmailed levels 3 and 1 gives the subject of the level-3 word.
    int16_t highest = ctx.AlertHighestCount;
    for (const GaugeKey& gauge : plan.unmailedSaid) {
      const ReachedLevel& u = kept.at(gauge).unmailed;
      // Every unmailed escalation goes into the body, whatever its level. sendalertemail may
      // append "More Info" to ctx.IssuedAlerts through its reference parameter.
      ctx.IssuedAlerts += unmailedMessage(ctx, gauge, u);
      if (u.level <= highest) continue;
      highest = u.level;
      subject = normaliseLevelWord(u.word) + " *Flood ALERT* (reached earlier)";
    }
    const AlertMailOutcome out = sendalertemail(s, subject, ctx.IssuedAlerts, emailLevel, ctx.AlertEmail);
    delivery = {out.reached, out.took, addressesOf(out.refused)};
    // EMAIL-ON requires both a mail that reached someone and a plan that began a new period.
    if (out.reached && plan.newPeriod) marks.emplace_back("EMAIL-ON");
    if (!out.reached) {
      marks.emplace_back("EMAIL-FAILED");
      noteNotSent(s, ctx);
    } else if (!out.refused.empty()) {
      std::string refused = "EMAIL-REFUSED";
      for (const std::string& a : delivery.refused) refused += " " + a;
      marks.push_back(refused);
      noteRefusals(s, ctx, out.refused);
    }
  } else if (plan.heldBack) {
    marks.emplace_back("EMAIL-OFF");
  }
  // afterMail also runs when nothing was sent, so held-back turns advance the periods; the records
  // are flagged only when they actually differ.
  GaugeMails after = afterMail(kept, ctx.AlertGauges, plan, now, delivery);
  if (after != kept) {
    kept = std::move(after);
    ctx.AlertRecordsToKeep = true;
  }
  // serverDown is set when a mail was due but reached no one, so no waiting address is tried.
  mailTheWaiting(s, ctx, delivery.refused, plan.send && !delivery.sent);
  // The records are saved after mailTheWaiting so that its changes are kept too.
  keepAlertRecords(s, ctx);
  return marks;
}

void mailTheWaiting(Session& s, RunContext& ctx, const std::vector<std::string>& refusedNow,
                    bool serverDown) {
  // Drops first, so that an address removed from the settings is not mailed.
  dropLeftAddresses(s, ctx);
  GaugeMails& kept = alertRecords(s, ctx);
  // waitingAddresses returns its own map, so tookWaiting can change kept inside this loop without
  // disturbing the iteration.
  for (const auto& waiting : waitingAddresses(kept)) {
    // Named, not bound: a lambda below captures the address.
    const std::string& address = waiting.first;
    const auto& gauges = waiting.second;
    if (serverDown || std::any_of(refusedNow.begin(), refusedNow.end(),
                                  [&address](const std::string& a) { return mail::sameMailbox(a, address); }))
      continue;
    std::string body;
    const ReachedLevel* highest = nullptr;
    for (const GaugeKey& gauge : gauges) {
      const ReachedLevel& u = kept.at(gauge).unmailed;
      body += unmailedMessage(ctx, gauge, u);
      if (highest == nullptr || u.level > highest->level) highest = &u;
    }
    // highest is never null here, because waitingAddresses creates an entry only while adding a
    // gauge to it.
    const std::string subject = normaliseLevelWord(highest->word) + " *Flood ALERT* (reached earlier)";
    const std::vector<std::string> to = {address};
    // emailLevel is false and onlyTo is given, so the mail goes to this address alone, with no
    // copies.
    const AlertMailOutcome out = sendalertemail(s, subject, body, false, ctx.AlertEmail, &to);
    // Only a clean take clears the wait; tookWaiting removes the address from those gauges.
    if (out.reached && out.refused.empty()) {
      tookWaiting(kept, address, gauges);
      ctx.AlertRecordsToKeep = true;
      s.errlog.writeLine("EMAIL: " + address + " took the alerts it had refused.");
    } else if (out.reached || !out.refused.empty()) {
      noteRefusals(s, ctx, out.refused);
    } else {
      // The server took nothing: the next address would fare no better.
      noteNotSent(s, ctx);
      break;
    }
  }
}

}  // namespace fw
