// Which readings a flood alert tests, in runs of the program started one by one as cron starts
// them against a local CDEC servlet and SMTP server: a day of half-hourly runs across the nights the
// clock is set back and forward and across midnight, a gap the service fills behind newer readings,
// and readings published a few minutes after their time.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "alert_folder.h"
#include "app/launch.h"
#include "gauge_readings.h"
#include "on_stores.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "run/alerts/alert_mail_period.h"
#include "run/alerts/flood_alerts.h"

namespace fw {
namespace {

using testing::epochOf;
using testing::kServlet;
using testing::pacific;
using testing::ProgramFolder;
using testing::ProgramResult;
using testing::readFile;
using testing::Reading;
using testing::runBatch;
using testing::setStartDate;
using testing::SmtpSink;

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;

// The servlet serves each reading ten minutes after its time.
constexpr int64_t kPublished = 10 * kMinute;

// A time of the records file, "2024-11-03 01:00:00 -08:00", as an instant.
int64_t recordInstant(const std::string& text) {
  EXPECT_EQ(text.size(), 26u) << text;
  if (text.size() != 26) return 0;
  const vb::VbDate local = vb::CDate(text.substr(0, 19));
  const int64_t east = (text[20] == '-' ? -1 : 1) *
                       (std::stoll(text.substr(21, 2)) * kHour + std::stoll(text.substr(24, 2)) * kMinute);
  return epochOf(local, (local - static_cast<int64_t>(local)) * 1440) - east;
}

// Each gauge's keys of the records file: gauge DSID to key to value.
std::map<std::string, std::map<std::string, std::string>> records(const ProgramFolder& p) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::string gauge;
  for (const std::string& line : vb::splitLines(readFile(p.folder / kMailPeriodName))) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (line.rfind("Gauge=", 0) == 0) gauge = line.substr(6);
    out[gauge][line.substr(0, eq + 1)] = line.substr(eq + 1);
  }
  return out;
}

// The servlet's rows of one sensor of station ORO: the readings published by `run`.
std::string publishedBy(int64_t run, const std::string& sensor, const std::string& unit,
                        const std::vector<Reading>& readings) {
  std::vector<Reading> published;
  for (const Reading& r : readings)
    if (r.epoch + kPublished <= run) published.push_back(r);
  return testing::kServletHead + testing::servletRows(sensor, unit, published);
}

// A night the clock changes, and the flood day that begins at its midnight.
struct ClockNight {
  const char* name;
  vb::VbDate day;           // the flood day, on the stations' clock
  int64_t midnight;         // its 00:00
  int64_t hours;            // its length in hours (25 when the clock is set back, 23 when forward)
  std::string peak;         // the stage's last reading at 18.5 ft, as the records write it
  std::string offsetAfter;  // the clock's offset from UTC the day after
};

// The stage of ORO every 15 minutes and its rain gauge's total every hour, from two days before
// the flood day to the day after. The stage rises at 00:15 through its four levels, one more each
// half hour, to 18.5 ft at 01:45 and the reading after it (01:00 PST, the hour the clock repeats;
// 03:00 PDT, after the hour it skips), and is back at 9 ft a quarter hour later. The rain gauge
// gathers 0.3, 0.6 and 1.2 inches in the last three hours of the day before (2.1 inches: ACTION of
// its daily alert), then 0.45 inches in the hour after 01:00 and in each of eight hours of the
// afternoon (4.05 inches: MINOR, reached only with the hour the clock repeats or the first after
// the hour it skips); no hour of it reaches 0.5 inches again.
struct FloodDay {
  std::vector<Reading> stage;
  std::vector<Reading> total;
};

FloodDay floodDay(const ClockNight& night) {
  FloodDay d;
  const int64_t m = night.midnight;
  for (int64_t t = m - 48 * kHour; t <= m + (night.hours + 24) * kHour; t += 15 * kMinute) {
    const int64_t q = (t - m) / (15 * kMinute);  // quarter hours after midnight
    const char* stage = q == 1 || q == 2   ? "10.5"
                        : q >= 3 && q <= 6 ? "14.5"
                        : q == 7 || q == 8 ? "18.5"
                                           : "9.0";
    d.stage.push_back({t, stage});
  }
  double total = 20;
  for (int64_t t = m - 48 * kHour; t <= m + (night.hours + 24) * kHour; t += kHour) {
    const int64_t h = (t - m) / kHour;  // hours after midnight
    if (h == -2) total += 0.3;
    if (h == -1) total += 0.6;
    if (h == 0) total += 1.2;
    if (h == 2 || (h >= 14 && h <= 21)) total += 0.45;
    d.total.push_back({t, vb::Format(total, "0.00")});
  }
  return d;
}

// The mail subject the run `at` minutes after the flood day's midnight sends ("" none).
std::string expectedMail(const ClockNight& night, int64_t at) {
  if (at == -45) return "ACTION *Flood ALERT*";    // the rain of 23:00 (0.6 in)
  if (at == 15) return "MINOR *Flood ALERT*";      // the rain of 24:00, and the day before's 2.1 in
  if (at == 45) return "ACTION *Flood ALERT*";     // the stage's first readings and hour
  if (at == 75) return "MODERATE *Flood ALERT*";   // its readings at 14.5 ft, its hour 12.5 ft
  if (at == 105) return "MODERATE *Flood ALERT*";  // its hour so far 14.5 ft
  if (at == 135) return "MAJOR *Flood ALERT*";     // the readings at 18.5 ft
  if (at == night.hours * 60 + 15) return "MINOR *Flood ALERT*";  // the flood day's stage and rain
  return "";
}

// A day of half-hourly runs, each a program started anew, at 15 and 45 minutes past the hour of the
// stations' clock, from 22:15 before the flood day to 00:45 after it, each run's servlet serving
// the readings published by then. Five alert lines on ORO: its stage by the reading, by the hour
// and by the day, and the rain of its gauge's total by the hour and by the day. Each level is mailed
// once, in the run whose readings reach it: a daily alert in the first run after the midnight that
// closes its day, a day of 25 or 23 hours; every run ends well (exit status 0); and the records keep
// each gauge's last reading tested, and the run that tested it, at their instants, with the offset
// the clock had then.
TEST(AlertReadings, HalfHourlyRunsAcrossTheClockChangesAndMidnightMailEachLevelOnce) {
  const std::vector<ClockNight> nights = {{"the night daylight time ends", 45599, epochOf(45599, 7 * 60), 25,
                                           "2024-11-03 01:00:00 -08:00", "-08:00"},
                                          {"the night daylight time begins", 45361, epochOf(45361, 8 * 60),
                                           23, "2024-03-10 03:00:00 -07:00", "-07:00"}};
  for (const ClockNight& night : nights) {
    SCOPED_TRACE(night.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    const FloodDay flood = floodDay(night);
    const std::string levels = "-EMAIL-10 ACTION,12 MINOR,14 MODERATE,16 MAJOR; Oroville; 0; 0; ";
    ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-01-01 00:00", "Write Unit Values= True",
                     "Write Hourly Avg= True", "Alert Start Time=-1", testing::alertAddress(sink.port())},
                    {"ORO; 2102; Stage-Alert>10-UNIT" + levels, "ORO; 2112; Stage-Alert>10-HOUR" + levels,
                     "ORO; 2122; Stage-Alert>9.2-DAY-EMAIL; Oroville; 0; 0; ",
                     "ORO; 10102; Rain-Alert>0.5-HOUR-EMAIL-0.5 ACTION,1 MINOR; Oroville; 0; 0; ",
                     "ORO; 10112; Rain-Alert>2-DAY-EMAIL-2 ACTION,4 MINOR; Oroville; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, state) values ('102', 2102, 'Oroville', 2, 'ft', '1', 'CA'), ('102', "
                     "2112, 'Oroville', 2, 'ft', '1', 'CA'), ('102', 2122, 'Oroville', 2, 'ft', '1', 'CA'), "
                     "('102', 10102, 'Oroville', 9, 'inches', '2', 'CA'), ('102', 10112, 'Oroville', 9, "
                     "'inches', '2', 'CA')");
    std::vector<std::string> expected, mailed, failed, ahead;
    for (int64_t at = -105; at <= night.hours * 60 + 45; at += 30) {
      const int64_t run = night.midnight + at * kMinute;
      const std::string when = vb::Format(pacific(run), "yyyy-mm-dd hh:nn");
      http.routeQueryText(kServlet, "SensorNums=1&", publishedBy(run, "1", "FEET", flood.stage));
      http.routeQueryText(kServlet, "SensorNums=2&", publishedBy(run, "2", "INCHES", flood.total));
      setStartDate(p, when);
      const ProgramResult r = runBatch(p);
      ASSERT_FALSE(r.timedOut) << when;
      if (r.status != kExitFinished) failed.push_back(when + " " + std::to_string(r.status) + " " + r.errors);
      const std::vector<testing::SinkMessage> mails = sink.messages();
      if (mails.size() > mailed.size()) mailed.push_back(when + " " + mails.back().header("Subject"));
      if (!expectedMail(night, at).empty()) expected.push_back(when + " " + expectedMail(night, at));
      // The reading of the hour the clock repeats (or of the hour after the one it skips) is kept as
      // what it is.
      if (at == 135) {
        EXPECT_EQ(records(p)["2102"]["Last Reading Tested="], night.peak);
      }
      // No time the records keep is after the run's.
      for (const auto& [gauge, keys] : records(p))
        for (const char* key : {"Last Reading Tested=", "Last Test Run="})
          if (keys.count(key) > 0 && recordInstant(keys.at(key)) > run)
            ahead.push_back(when + ": " + gauge + " " + key + keys.at(key));
    }
    EXPECT_EQ(failed, std::vector<std::string>{});
    EXPECT_EQ(mailed, expected) << readFile(p.folder / kAlertLogName);
    EXPECT_EQ(ahead, std::vector<std::string>{});
    // The records as the last run left them: the stage's last reading and the hour, at the instant
    // and offset of each, the end of each closed day, the run that tested them.
    std::map<std::string, std::map<std::string, std::string>> kept = records(p);
    const std::string dayAfter = vb::Format(night.day + 1, "yyyy-mm-dd");
    const std::string lastRun = dayAfter + " 00:45:00 " + night.offsetAfter;
    EXPECT_EQ(kept["2102"]["Last Reading Tested="], dayAfter + " 00:30:00 " + night.offsetAfter);
    EXPECT_EQ(kept["2112"]["Last Reading Tested="], dayAfter + " 00:30:00 " + night.offsetAfter);
    for (const char* gauge : {"2122", "10102", "10112"})
      EXPECT_EQ(kept[gauge]["Last Reading Tested="], dayAfter + " 00:00:00 " + night.offsetAfter) << gauge;
    for (const char* gauge : {"2102", "2112", "2122", "10102", "10112"})
      EXPECT_EQ(kept[gauge]["Last Test Run="], lastRun) << gauge;
    // The flood day's alerts say its stage and its rain, counted over all its hours.
    const std::vector<testing::SinkMessage> mails = sink.messages();
    ASSERT_FALSE(mails.empty());
    EXPECT_NE(mails.back().body().find("2122 Oroville\r\nDAY STAGE\r\n"), std::string::npos)
        << mails.back().body();
    EXPECT_NE(mails.back().body().find("4 MINOR 4.05 "), std::string::npos) << mails.back().body();
    EXPECT_NE(mails[5].body().find("16 MAJOR 18.5 " + vb::Format(night.day, "DDD mmmdd") + " @ "),
              std::string::npos)
        << mails[5].body();
  }
}

// The servlet's hourly rows of STG's flow (sensor 20) on the run day: the hours listed.
std::string flowRows(const std::map<int, std::string>& flows) {
  std::string rows = testing::kServletHead;
  for (const auto& [hour, flow] : flows) {
    const std::string when = vb::Format(testing::kRunDay + hour / 24.0, "yyyymmdd hhnn");
    rows += "STG,H,20,SENSOR," + when + "," + when + "," + flow + ", ,CFS\r\n";
  }
  return rows;
}

// Flows of 900 cfs from 00:00 to `last`, then those given.
std::map<int, std::string> flowsTo(int last, const std::map<int, std::string>& then = {}) {
  std::map<int, std::string> flows;
  for (int h = 0; h <= last; ++h) flows[h] = "900";
  for (const auto& [hour, flow] : then) flows[hour] = flow;
  return flows;
}

// The station's service has no readings of 10:00 and 11:00 when the 12:00 run reads 12:00 (ACTION,
// mailed); the 12:30 run finds them filled in, 4300 cfs at 10:00: MAJOR, mailed once, saying when
// it was reached and that its readings came late; the 13:00 run has nothing more of it to say, also
// of a reading a person has corrected in the database since.
TEST(AlertReadings, AGapTheServiceFillsBehindNewerReadingsIsTestedOnce) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  ProgramFolder p(testing::stgSettings(http, sink.port(), "2024-06-05 09:00"),
                  {testing::fourLevelLine("STG", "1301", "Stage Gauge")});
  testing::addStgSites(p);
  const auto runAt = [&](const std::string& when, const std::map<int, std::string>& flows) {
    http.routeText(kServlet, flowRows(flows));
    setStartDate(p, "2024-06-05 " + when);
    return runBatch(p);
  };
  EXPECT_EQ(runAt("09:00", flowsTo(9)).status, kExitFinished) << p.log();
  std::map<int, std::string> gap = flowsTo(9, {{12, "1100"}});
  EXPECT_EQ(runAt("12:00", gap).status, kExitFinished) << p.log();
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].header("Subject"), "ACTION *Flood ALERT*");

  const std::map<int, std::string> filled = flowsTo(9, {{10, "4300"}, {11, "2100"}, {12, "1100"}});
  const ProgramResult r = runAt("12:30", filled);
  EXPECT_EQ(r.status, kExitFinished) << p.log() << r.errors;
  std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 2u) << readFile(p.folder / kAlertLogName);
  EXPECT_EQ(mails[1].header("Subject"), "MAJOR *Flood ALERT* (late readings)");
  EXPECT_NE(mails[1].body().find("4000 MAJOR 4300 Wed Jun05 @ 10:00AM\r\nIts readings came late: reached 3 "
                                 "hours before this run.\r\n"),
            std::string::npos)
      << mails[1].body();
  // 12:00 was tested by the run before: it is not alerted again.
  EXPECT_EQ(mails[1].body().find("1100 Wed Jun05 @ 12:00PM"), std::string::npos) << mails[1].body();

  std::map<int, std::string> later = filled;
  later[13] = "950";
  EXPECT_EQ(runAt("13:00", later).status, kExitFinished) << p.log();
  EXPECT_EQ(sink.messages().size(), 2u);
  EXPECT_EQ(testing::occurrences(readFile(p.folder / kAlertLogName), "4000 MAJOR"), 1);
}

// An hourly alert's MINOR at 12:00 is mailed; then a person corrects the reading of 12:00 by hand
// in the database (source 5, which the writers keep): the service's own value there is no new
// reading, and the 12:30 run, whose reply is the same, does not test the hour again.
TEST(AlertReadings, AReadingAPersonCorrectedIsNoNewReading) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  ProgramFolder p(testing::stgSettings(http, sink.port(), "2024-06-05 11:00", {"Write Hourly Avg= True"}),
                  {"STG; 1301; Flow-Alert>1000-HOUR-EMAIL-1000 ACTION,2000 MINOR; Stage Gauge; 0; 0; "});
  testing::addStgSites(p);
  http.routeText(kServlet, flowRows(flowsTo(11)));
  EXPECT_EQ(runBatch(p).status, kExitFinished) << p.log();
  http.routeText(kServlet, flowRows(flowsTo(11, {{12, "2100"}})));
  setStartDate(p, "2024-06-05 12:00");
  EXPECT_EQ(runBatch(p).status, kExitFinished) << p.log();
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].header("Subject"), "MINOR *Flood ALERT*");

  testing::execSql(p.hdb, "update runit set value = 1900, source = 5 where datatype_site_id = 1301 and " +
                              testing::storedAt(testing::kRunDay + 12.0 / 24));
  setStartDate(p, "2024-06-05 12:30");
  EXPECT_EQ(runBatch(p).status, kExitFinished) << p.log();
  EXPECT_EQ(sink.messages().size(), 1u);
  const std::string log = readFile(p.folder / kAlertLogName);
  EXPECT_EQ(log.find("Issued: 6/5/2024 12:30"), std::string::npos) << log;
}

// Readings published ten minutes after their time, read by hourly runs (each has the reading of the
// hour before), or every half hour with one run missed: each alert says its level and when it was
// reached, and nothing of readings that came late, for none did.
TEST(AlertReadings, ReadingsPublishedAFewMinutesAfterTheirTimeDidNotComeLate) {
  struct Case {
    const char* name;
    int step;                       // minutes between readings
    std::vector<std::string> runs;  // times of the run day
  };
  // Flows of 900 cfs, 1100 from 11:00 (ACTION) and 2100 from 12:00 (MINOR).
  const std::vector<Case> cases = {
      {"hourly runs, hourly readings", 60, {"11:00", "12:00", "13:00", "14:00"}},
      {"half-hourly runs, one missed", 15, {"10:30", "11:00", "12:00", "12:30"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    ProgramFolder p(testing::stgSettings(http, sink.port(), "2024-06-05 11:00"),
                    {testing::fourLevelLine("STG", "1301", "Stage Gauge")});
    testing::addStgSites(p);
    for (const std::string& when : c.runs) {
      SCOPED_TRACE(when);
      const vb::VbDate run = vb::CDate("2024-06-05 " + when);
      std::string rows = testing::kServletHead;
      for (int m = 0; testing::kRunDay + (m + 10) / 1440.0 <= run + 1e-9; m += c.step) {
        const char* flow = m >= 12 * 60 ? "2100" : m >= 11 * 60 ? "1100" : "900";
        const std::string stamp = vb::Format(testing::kRunDay + m / 1440.0, "yyyymmdd hhnn");
        rows += "STG,H,20,SENSOR," + stamp + "," + stamp + "," + flow + ", ,CFS\r\n";
      }
      http.routeText(kServlet, rows);
      setStartDate(p, "2024-06-05 " + when);
      const ProgramResult r = runBatch(p);
      EXPECT_EQ(r.status, kExitFinished) << p.log() << r.errors;
    }
    std::vector<std::string> subjects;
    for (const testing::SinkMessage& m : sink.messages()) {
      subjects.push_back(m.header("Subject"));
      EXPECT_EQ(m.body().find("came late"), std::string::npos) << m.body();
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"ACTION *Flood ALERT*", "MINOR *Flood ALERT*"}));
    const std::string log = readFile(p.folder / kAlertLogName);
    EXPECT_NE(log.find("1000 ACTION 1100 Wed Jun05 @ 11:00AM\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2000 MINOR 2100 Wed Jun05 @ 12:00PM\r\n"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace fw
