// Irrigation-network stations: the files over passive FTP, hourly and daily rows, "2400", missing
// marks, the value columns, the ET site text and the ET lines' hand-over.
#include <filesystem>

#include "platform/vb/date.h"
#include "platform/vb/strings.h"
#include "retrieval/cimis.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"
#include "support/sftp_server.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

const int32_t kRunDay = static_cast<int32_t>(vb::DateSerial(2024, 6, 5));

std::string hourlyFile() {
  return testing::readFile(testing::fixturesFolder() / "ftp/pub2/hourly/hourly002.csv");
}
std::string dailyFile() {
  return testing::readFile(testing::fixturesFolder() / "ftp/pub2/daily/daily002.csv");
}

// An hourly value line of the fixture: its head, the hour, the temperature and file field 21, all as
// the file writes them.
std::string hourLine(const std::string& when, const std::string& hour, const std::string& direction,
                     const std::string& last = "0.01", const std::string& temperature = "60.1") {
  return "Z\tC\t" + when + "\tC\t" + hour + "\t060\t0.00\t \t0.71\t \t41.2\t \t30.0\t \t92\t \t" +
         temperature + "\t \t55\t \t2.3\t \t4.0\t" + direction + "\t \t" + last + "\t\n";
}
std::string dayLine(const std::string& date, const std::string& field2) {
  return "Z\tC\t" + date + "\tC\t" + field2 +
         "\t \t55.5\t \t1\t \t2\t \t3\t \t4\t \t5\t \t6\t \t7\t \t8\t3\t \t9\t \t10\t \t\n";
}

CimisRows hourlyRows(int16_t valueField) {
  CimisRows r;
  r.hourly = true;
  r.windowStart = kRunDay - 2;
  r.runDay = kRunDay;
  r.valueField = valueField;
  return r;
}

// The network's hours are Pacific standard time all year: on a clock kept on it they stand as the
// file writes them.
TEST(CimisTransform, HourlyRowsWith2400AsTheNextMidnightUntilTheRunDay) {
  testing::ZoneGuard zone("Etc/GMT+8");
  CimisText t = cimisTransform(hourlyFile(), hourlyRows(16));
  // 2 June is before the window; 4 June 01:00 has an "M" on its temperature; the "2400" of
  // 5 June ends on 6 June, after the run day, and ends the file. A blank direction reads 0.
  EXPECT_EQ(t.text, std::string("CIMIS...\n") + hourLine("6/3/2024 01:00", "0100", "90") +
                        hourLine("6/4/2024", "2400", " ") + hourLine("6/4/2024 12:00", "1200", "180") +
                        hourLine("6/5/2024", "2400", "360") +
                        hourLine("6/5/2024 01:00", "0100", "90", "0.01", "58.2") +
                        hourLine("6/5/2024 12:00", "1200", "90", "0.01", "71.4"));
  EXPECT_EQ(t.lastField, 23);
  EXPECT_FALSE(t.etUnavailable);
  // The missing marks are looked for in the line's own value field only.
  EXPECT_EQ(vb::Split(cimisTransform(hourlyFile(), hourlyRows(6)).text, "\n").size(), 9u);
}

TEST(CimisTransform, DailyRowsFromTheWindowTheLastLineWithoutALineEndToo) {
  CimisRows r;
  r.hourly = false;
  r.windowStart = kRunDay - 7;
  r.runDay = kRunDay;
  r.valueField = cimisDailyField("10", false);
  EXPECT_EQ(r.valueField, 4);
  EXPECT_EQ(cimisTransform(dailyFile(), r).text, std::string("CIMIS...\n") + dayLine("5/30/2024", "0.21") +
                                                     dayLine("6/3/2024", "0.18") +
                                                     dayLine("6/4/2024", "0.20"));
}

TEST(CimisTransform, AnEtLineHandsEachRowOverAndWritesItsValueLast) {
  testing::ZoneGuard zone("Etc/GMT+8");
  std::vector<std::string> firstFields;
  vb::VbDate firstTime = 0;
  CimisRows r = hourlyRows(24);
  r.et = [&](const std::vector<std::string>& f, vb::VbDate when) -> std::optional<std::string> {
    if (firstFields.empty()) {
      firstFields = f;
      firstTime = when;
    }
    return std::string("0.0123");
  };
  CimisText t = cimisTransform(hourlyFile(), r);
  ASSERT_FALSE(firstFields.empty());
  EXPECT_EQ(firstFields[0], "6/3/2024 01:00");
  EXPECT_EQ(firstTime, vb::DateSerial(2024, 6, 3) + 1.0 / 24);
  EXPECT_EQ(firstFields[14], "60.1");
  EXPECT_EQ(vb::Split(t.text, "\n").at(1),
            vb::Split(hourLine("6/3/2024 01:00", "0100", "90", "0.0123"), "\n")[0]);

  r.et = [](const std::vector<std::string>&, vb::VbDate) -> std::optional<std::string> {
    return std::nullopt;
  };
  t = cimisTransform(hourlyFile(), r);
  EXPECT_EQ(t.text, "CIMIS...\n");
  EXPECT_TRUE(t.etUnavailable);
}

// The network's files are named with the station's number in three digits, as its folders hold
// them (hourly075.csv, daily002.csv).
TEST(CimisFileNames, TheStationNumberIsWrittenInThreeDigits) {
  struct Case {
    const char* number;
    const char* hourly;
  } cases[] = {{"2", "pub2/hourly/hourly002.csv"},   {"75", "pub2/hourly/hourly075.csv"},
               {"075", "pub2/hourly/hourly075.csv"}, {"0075", "pub2/hourly/hourly075.csv"},
               {"262", "pub2/hourly/hourly262.csv"}, {"1234", "pub2/hourly/hourly1234.csv"},
               {"0", "pub2/hourly/hourly000.csv"}};
  for (const Case& c : cases) EXPECT_EQ(cimisFilePath(c.number, true), c.hourly) << c.number;
  EXPECT_EQ(cimisFilePath("2", false), "pub2/daily/daily002.csv");
}

std::string realHourlyFile() {
  return testing::readFile(testing::fixturesFolder() / "ftp/pub2/hourly/hourly075.csv");
}

// The hours of a real hourly file (CR LF, no header; station, m/d/yyyy, hhmm ending the hour of
// Pacific standard time, julian day, value and QC pairs), as a run at 06/04/2019 00:30 reads them
// with a one-day window. Air temperature is result field 14, humidity 16.
TEST(CimisTransform, TheHoursOfPacificStandardTimeComeOntoTheProgramsClock) {
  const int32_t runDay = static_cast<int32_t>(vb::DateSerial(2019, 6, 4));
  const auto read = [&](int16_t field) {
    CimisRows r;
    r.hourly = true;
    r.windowStart = runDay - 1;
    r.runDay = runDay;
    r.valueField = field;
    return cimisTransform(realHourlyFile(), r).text;
  };
  const auto lineAt = [](const std::string& text, const std::string& when) {
    for (const std::string& line : vb::Split(text, "\n"))
      if (line.rfind("Z\tC\t" + when + "\tC\t", 0) == 0) return line;
    return std::string();
  };
  const auto valueOf = [](const std::string& line, std::size_t field) {
    const std::vector<std::string> f = vb::Split(line, "\t");
    return field < f.size() ? f[field] : std::string("(none)");
  };
  {
    // In California's summer every hour of the file is an hour later on the clock: the "0700" of
    // 3 June (the hour that ends at 07:00 PST) is 08:00 PDT, and the "2400" of 2 June 01:00 of
    // 3 June. The window's day runs from the "2300" of 2 June to the "2300" of 3 June.
    testing::ZoneGuard zone("America/Los_Angeles");
    const std::string air = read(14), humidity = read(16);
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019"), 14), "56.6");        // the file's 6/2/2019,2300
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019 01:00"), 14), "52.8");  // 6/2/2019,2400
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019 08:00"), 14), "53.0");  // 6/3/2019,0700
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019 15:00"), 14), "75.8");  // 6/3/2019,1400
    EXPECT_EQ(valueOf(lineAt(air, "6/4/2019"), 14), "57.8");        // 6/3/2019,2300
    EXPECT_EQ(valueOf(lineAt(humidity, "6/3/2019 08:00"), 16), "74");
    // 25 hours: the window's day and the next midnight; the humidity of "0500" is missing.
    EXPECT_EQ(vb::Split(air, "\n").size(), 1u + 25u + 1u);
    EXPECT_EQ(vb::Split(humidity, "\n").size(), 1u + 24u + 1u);
    EXPECT_EQ(lineAt(humidity, "6/3/2019 06:00"), "");
  }
  {
    // On a clock kept on Pacific standard time the hours stand as written, and the "2400" of 2 June
    // (midnight, the first moment of 3 June) is the window's first reading.
    testing::ZoneGuard zone("Etc/GMT+8");
    const std::string air = read(14);
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019"), 14), "52.8");
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019 07:00"), 14), "53.0");
    EXPECT_EQ(vb::Split(air, "\n").size(), 1u + 24u + 1u);
  }
  {
    // A server kept on UTC: eight hours later; the window's day begins with the "1600" of 2 June.
    testing::ZoneGuard zone("UTC");
    const std::string air = read(14);
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019"), 14), "72.4");
    EXPECT_EQ(valueOf(lineAt(air, "6/3/2019 15:00"), 14), "53.0");
    EXPECT_EQ(vb::Split(air, "\n").size(), 1u + 32u + 1u);
  }
}

// A window across the change to daylight time: each hour with the offset in force at its own time.
TEST(CimisTransform, AWindowAcrossTheChangeToDaylightTimeMovesOnlyTheHoursAfterIt) {
  testing::ZoneGuard zone("America/Los_Angeles");
  std::string file;
  for (const char* hour : {"0100", "0200", "0300", "0400"})
    file += std::string("75,3/10/2024,") + hour + ",070,0.00, ,0.00, ,0, ,9.0, ,4" +
            std::string(hour).substr(1, 1) + ".0, ,80, ,40.0, ,3.0, ,200, ,50.0, \r\n";
  CimisRows r;
  r.hourly = true;
  r.windowStart = static_cast<int32_t>(vb::DateSerial(2024, 3, 10));
  r.runDay = r.windowStart;
  r.valueField = 14;
  std::vector<std::string> times;
  for (const std::string& line : vb::Split(cimisTransform(file, r).text, "\n"))
    if (line.rfind("Z\t", 0) == 0)
      times.push_back(vb::Split(line, "\t")[2] + " " + vb::Split(line, "\t")[14]);
  // 02:00 PST is 03:00 PDT, the change itself.
  EXPECT_EQ(times, (std::vector<std::string>{"3/10/2024 01:00 41.0", "3/10/2024 03:00 42.0",
                                             "3/10/2024 04:00 43.0", "3/10/2024 05:00 44.0"}));
}

// The real file's wind pair: the direction in degrees (file field 20, result field 22, which a
// line asking "22" reads in degrees) and its QC flag (file field 21) behind it. The flag is no
// direction: a blank flag stays blank, and the degrees are not turned into quarter circles twice.
TEST(CimisTransform, TheRealFilesWindDirectionStaysInDegreesAndItsQcFlagAsWritten) {
  testing::ZoneGuard zone("Etc/GMT+8");
  CimisRows r;
  r.hourly = true;
  r.windowStart = static_cast<int32_t>(vb::DateSerial(2019, 6, 2));
  r.runDay = static_cast<int32_t>(vb::DateSerial(2019, 6, 4));
  r.valueField = 22;
  const std::vector<std::string> lines = vb::Split(cimisTransform(realHourlyFile(), r).text, "\n");
  ASSERT_GT(lines.size(), 2u);
  const std::vector<std::string> first = vb::Split(lines[1], "\t");  // the file's 6/2/2019,0100
  ASSERT_GT(first.size(), 24u);
  EXPECT_EQ(first[2], "6/2/2019 01:00");
  EXPECT_EQ(first[20], "3.0");   // wind speed, the direction's weight
  EXPECT_EQ(first[22], "217");   // wind direction, degrees
  EXPECT_EQ(first[23], " ");     // its QC flag
  EXPECT_EQ(first[24], "69.5");  // soil temperature
}

TEST(CimisDailyField, TheFixedTableOfDailyCodes) {
  struct Case {
    std::string code;
    bool inList;
    int16_t field;
  } cases[] = {{"6", false, 24},  {"8", false, 18},  {"10", false, 4},  {"12", false, 14}, {"14", false, 12},
               {"16", false, 26}, {"18", false, 28}, {"20", false, 16}, {"22", false, 98}, {"24", false, 6},
               {"31", false, 30}, {"31", true, 31},  {"7", false, 0},   {"26", false, 0},  {"x", false, 0}};
  for (const Case& c : cases) EXPECT_EQ(cimisDailyField(c.code, c.inList), c.field) << c.code;
}

TEST(EtSiteText, CoordinatesOffsetsElevationRegionAndLongWave) {
  EtSite site = readEtSite("38.5, -121.75, -120, 60, 1.2", "ETO", 3, 4);
  EXPECT_NEAR(site.LatitudeRadians, 38.5 * 3.14159 / 180, 1e-12);
  EXPECT_NEAR(site.Offset, -1.75 / 15 - 0.5, 1e-12);
  EXPECT_NEAR(site.ElevationMetres, 60 * 0.3048, 1e-12);
  EXPECT_TRUE(site.ShortReference);
  EXPECT_EQ(site.SolarRegion, 2);
  EXPECT_DOUBLE_EQ(site.WindFactor, 1.2);
  EXPECT_FALSE(site.LongWave);
  // The 60-minute rows take 0.5 more; "TALL" asks for alfalfa; index 4 has measured solar.
  EXPECT_NEAR(readEtSite("38.5,-121.75,-120,60", "eto tall", 4, 4, 1.0).Offset, -1.75 / 15 - 1.0, 1e-12);
  EXPECT_FALSE(readEtSite("38.5,-121.75,-120,60", "eto tall", 4, 4).ShortReference);
  EXPECT_EQ(readEtSite("38.5,-121.75,-120,60", "ETO", 4, 4).SolarRegion, 0);
  EtSite longWave = readEtSite("2.5", "LONGWAVE", 0, 4);
  EXPECT_TRUE(longWave.LongWave);
  EXPECT_DOUBLE_EQ(longWave.Offset, 2.5);
  struct Case {
    double feet, longitude;
    int16_t region;
  } cases[] = {{399, -116.4, 1}, {399, -116.5, 2}, {400, -130, 3}, {2999, 0, 3}, {3000, 0, 4}, {5000, 0, 5}};
  for (const Case& c : cases) EXPECT_EQ(solarRegionOf(c.feet, c.longitude), c.region) << c.feet;
}

class CimisRun : public testing::RetrievalFixture {
 protected:
  CimisRun() {
    s.retrieval.ServerSettings[kCimisService] = ftp.base();
    s.run.RunDay = kRunDay;
    s.run.RunDateTime = kRunDay + 0.5;
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    c.rq.UnitValues = true;
    c.rq.StationId = "CIMIS-2";
    c.rq.ParameterCode = "16";
    c.rq.ParameterCodes = {"16"};
    c.rq.ParameterCount = 0;
    c.rq.DayCount = 2;
    c.rq.ValueColumns = {0};
  }
  // A clock kept on Pacific standard time, as the network's hours: they stand as written.
  testing::ZoneGuard zone{"Etc/GMT+8"};
  testing::LoopbackFtpServer ftp;
  testing::ServiceCall c;
};

TEST_F(CimisRun, TheHourlyFileArrivesByPassiveFtpAndItsValueIsTheParametersField) {
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  retrieve(GetCIMIS, c);
  EXPECT_FALSE(s.run.InternetFailed) << s.run.LastError;
  EXPECT_EQ(c.rp.ValueColumns.at(0), 16);
  EXPECT_EQ(c.rp.DateFieldIndex, 2);
  EXPECT_FALSE(c.rp.WindDegrees);
  EXPECT_EQ(vb::Split(c.cache.RetrievalText, "\n").size(), 8u);
  EXPECT_EQ(c.cache.RetrievalText.find("CIMIS...\n" + hourLine("6/3/2024 01:00", "0100", "90")), 0u);

  // A day count above a week is cut to the week; wind direction "22" is flagged.
  c.cache.RetrievalText.clear();
  c.rq.DayCount = 30;
  c.rq.ParameterCode = "22";
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.rp.DayCount, 7);
  EXPECT_TRUE(c.rp.WindDegrees);
  EXPECT_EQ(c.rp.ValueColumns.at(0), 22);
}

// A line written as the README once wrote it ("CIMIS-75") asks the file of three digits; a
// station the area has no file for fails naming the file, and the service is not taken for down:
// the next line is asked.
TEST_F(CimisRun, AStationNumberFindsItsThreeDigitFileAndAMissingFileIsNamedNotTakenForAnOutage) {
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  s.run.RunDay = static_cast<int32_t>(vb::DateSerial(2019, 6, 4));
  s.run.RunDateTime = s.run.RunDay + 0.5 / 24;
  c.rq.DayCount = 1;
  c.rq.ParameterCode = "14";
  for (const char* station : {"CIMIS-75", "CIMIS-075"}) {
    SCOPED_TRACE(station);
    c.rq.StationId = station;
    c.cache.RetrievalText.clear();
    retrieve(GetCIMIS, c);
    EXPECT_EQ(c.rp.Error, "");
    EXPECT_EQ(vb::Split(c.cache.RetrievalText, "\n").size(), 1u + 24u + 1u);
  }

  c.rq.StationId = "CIMIS-9";
  c.cache.RetrievalText.clear();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_EQ(c.rp.Error.rfind("CIMIS: no file pub2/hourly/hourly009.csv on the server", 0), 0u) << c.rp.Error;
  EXPECT_FALSE(s.run.InternetFailed) << s.run.LastError;
  for (const std::string& line : logged())
    EXPECT_EQ(line.find("service provider down"), std::string::npos) << line;
}

// Each hour's ET is computed with the daylight flag of its own time, not of the machine's "now":
// a June file read while the clock stands in January.
TEST_F(CimisRun, AnEtLineGivesEachHourTheDaylightFlagOfItsOwnTime) {
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  testing::ZoneGuard california("America/Los_Angeles");
  t.clock.set(vb::DateSerial(2024, 1, 15) + 0.5);
  c.rq.DatatypeCode = 27;
  c.rq.LineText = "38.5,-121.75,-120,60,1";
  c.rq.ParameterCode = "16,18,20,22,ETO";
  c.rq.ParameterCodes = {"16", "18", "20", "22", "ETO"};
  c.rq.ParameterCount = 4;
  c.rq.ValueColumns.assign(5, 0);
  std::vector<bool> daylight;
  retrieveWith(
      [&](ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
        GetCIMIS(x, rq, rp, [&](const EtHourRow& row) -> std::optional<std::string> {
          daylight.push_back(row.Daylight);
          return std::string("0.01");
        });
      },
      c);
  ASSERT_FALSE(daylight.empty());
  for (std::size_t k = 0; k < daylight.size(); ++k) EXPECT_TRUE(daylight[k]) << k;
}

TEST_F(CimisRun, HistoryReadsTheDailyFileForAWeekAndSaysSoUnitValuesAreRefused) {
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  s.run.RealtimeMode = false;
  c.rq.UnitValues = false;
  c.rq.History.Begin = "2024-05-26 00:00";  // ten days back
  c.rq.ParameterCode = "10";
  c.rq.DayCount = 10;
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.rp.DayCount, 7);
  EXPECT_EQ(c.rp.ValueColumns.at(0), 4);
  EXPECT_EQ(c.cache.RetrievalText, std::string("CIMIS...\n") + dayLine("5/30/2024", "0.21") +
                                       dayLine("6/3/2024", "0.18") + dayLine("6/4/2024", "0.20"));
  EXPECT_EQ(logged().back(), kCimisSevenDays);

  c.cache.RetrievalText.clear();
  c.rq.UnitValues = true;
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_EQ(logged().back(), kCimisNoHistory);
}

TEST_F(CimisRun, AnEtLineTakesItsColumnsAndEndsWithTheComputedField) {
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  c.rq.DatatypeCode = 27;
  c.rq.LineText = "38.5,-121.75,-120,60,1";
  c.rq.ParameterCode = "16,18,20,22,ETO";
  c.rq.ParameterCodes = {"16", "18", "20", "22", "ETO"};
  c.rq.ParameterCount = 4;
  c.rq.ValueColumns.assign(5, 0);
  std::vector<int16_t> columnsSeen;
  int16_t regionSeen = -1;
  retrieveWith(
      [&](ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
        GetCIMIS(x, rq, rp, [&](const EtHourRow& row) -> std::optional<std::string> {
          columnsSeen = row.columns;
          regionSeen = row.site.SolarRegion;
          return std::string("0.01");
        });
      },
      c);
  EXPECT_EQ(columnsSeen, (std::vector<int16_t>{15, 17, 19, 21, 24}));
  EXPECT_EQ(regionSeen, 0);
  EXPECT_EQ(c.rp.ValueColumns.at(0), 25);  // the computed last field

  // Without hourly ET the line writes no value line and the error log says why.
  c.cache.RetrievalText.clear();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "CIMIS...\n");
  EXPECT_EQ(logged().back(), "CIMIS-2 hourly reference ET is not available in this version");
}

// The network's SFTP area, played by a real sshd with an account that logs in with a key.
class CimisSftp : public CimisRun {
 protected:
  CimisSftp() {
    if (!sftp.running()) return;
    const auto hourly = sftp.files() / "pub2" / "hourly";
    std::filesystem::create_directories(hourly);
    std::filesystem::copy_file(testing::fixturesFolder() / "ftp/pub2/hourly/hourly002.csv",
                               hourly / "hourly002.csv");
    s.retrieval.ServerSettings[kCimisService] = sftp.base();
    s.retrieval.Accounts[kCimisService] = {.User = sftp.user(),
                                           .Password = "",
                                           .KeyFile = sftp.keyFile().string(),
                                           .KnownHosts = sftp.knownHosts().string()};
  }
  // Everything a person can read after the call: the error text, the last error, the error log
  // and the download copy.
  std::string readable() const {
    std::string all = c.rp.Error + "\n" + s.run.LastError + "\n";
    for (const std::string& line : logged()) all += line + "\n";
    if (std::filesystem::exists(t.folder / "download.txt"))
      all += testing::readFile(t.folder / "download.txt");
    return all;
  }
  testing::LoopbackSftpServer sftp;
};

TEST_F(CimisSftp, TheAccountReadsTheSameFileOverSftpAsTheFtpAreaGave) {
  FW_REQUIRE_SFTP(sftp);
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_FALSE(s.run.InternetFailed) << s.run.LastError;
  const std::string overSftp = c.cache.RetrievalText;
  EXPECT_EQ(vb::Split(overSftp, "\n").size(), 8u);
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed to compare with the FTP area";
  s.retrieval.ServerSettings[kCimisService] = ftp.base();
  c.cache.RetrievalText.clear();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, overSftp);
}

TEST_F(CimisSftp, WithoutAUsableAccountTheLineSaysWhatIsMissingAndNothingIsSent) {
  FW_REQUIRE_SFTP(sftp);
  const ServiceAccount account = s.retrieval.Accounts[kCimisService];
  struct Case {
    const char* name;
    ServiceAccount account;
    const char* said;
  } cases[] = {
      {"no user",
       {.User = "", .Password = "", .KeyFile = "", .KnownHosts = ""},
       "\"CIMIS User=\" is not given"},
      {"no password or key",
       {.User = account.User, .Password = "", .KeyFile = "", .KnownHosts = account.KnownHosts},
       "neither \"CIMIS Password=\" nor \"CIMIS Key File=\""},
      {"no key file there",
       {.User = account.User,
        .Password = "",
        .KeyFile = "/nonexistent/key",
        .KnownHosts = account.KnownHosts},
       "/nonexistent/key, which is not a file"},
      {"no known-hosts file",
       {.User = account.User, .Password = "", .KeyFile = account.KeyFile, .KnownHosts = "/nonexistent/known"},
       "the known-hosts file /nonexistent/known is not there"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    s.retrieval.Accounts[kCimisService] = k.account;
    c.cache.RetrievalText = "";
    const std::size_t logLines = logged().size();
    retrieve(GetCIMIS, c);
    EXPECT_EQ(c.cache.RetrievalText, "");
    EXPECT_NE(c.rp.Error.find(k.said), std::string::npos) << c.rp.Error;
    EXPECT_EQ(logged().size(), logLines);  // no download was tried: no "Internet open fail"
  }
  s.retrieval.Accounts[kCimisService] = {};
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.rp.Error.find("CIMIS needs an account: see the README's services table"), 0u) << c.rp.Error;
}

// The part of the station field after "CIMIS-" names a file of the network's folder: a part that
// is not a station number ("/../../../secret" reached a file outside the hourly folder) is refused
// before anything is asked; a number written with leading zeros is still one. A station the
// folder has no file for says so, naming the file.
TEST_F(CimisSftp, AStationThatIsNoNumberIsRefusedAndAMissingFileIsNamed) {
  FW_REQUIRE_SFTP(sftp);
  std::filesystem::create_directories(sftp.files() / "pub2" / "hourly" / "hourly");
  std::filesystem::copy_file(testing::fixturesFolder() / "ftp/pub2/hourly/hourly002.csv",
                             sftp.files() / "secret.csv");
  std::filesystem::copy_file(testing::fixturesFolder() / "ftp/pub2/hourly/hourly002.csv",
                             sftp.files() / "pub2" / "hourly" / "hourly075.csv");
  for (const char* station :
       {"CIMIS-/../../../secret", "CIMIS-2/../hourly2", "CIMIS-", "CIMIS--2", "CIMIS-2.0", "CIMIS-x"}) {
    SCOPED_TRACE(station);
    c.rq.StationId = station;
    c.cache.RetrievalText.clear();
    const std::size_t logLines = logged().size();
    retrieve(GetCIMIS, c);
    EXPECT_EQ(c.cache.RetrievalText, "");
    EXPECT_EQ(c.rp.Error.rfind("the CIMIS station \"", 0), 0u) << c.rp.Error;
    EXPECT_NE(c.rp.Error.find(
                  "\" is not a station number: a CIMIS line's station is CIMIS- and the station's number"),
              std::string::npos)
        << c.rp.Error;
    EXPECT_EQ(logged().size(), logLines);  // nothing was asked
  }

  c.rq.StationId = "CIMIS-075";
  c.cache.RetrievalText.clear();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(vb::Split(c.cache.RetrievalText, "\n").size(), 8u);

  c.rq.StationId = "CIMIS-9";
  c.cache.RetrievalText.clear();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_EQ(c.rp.Error.rfind("CIMIS: no file pub2/hourly/hourly009.csv on the server (", 0), 0u)
      << c.rp.Error;
  EXPECT_FALSE(s.run.InternetFailed) << s.run.LastError;
}

TEST_F(CimisSftp, ARefusedPasswordOrAnImpostorsHostKeyFailsTheLineAndThePasswordIsShownNowhere) {
  FW_REQUIRE_SFTP(sftp);
  const std::string password = "Cimis-Pw-8Kq-secret";
  s.settings.writeDownloadCopy = true;
  s.retrieval.Accounts[kCimisService].KeyFile = "";
  s.retrieval.Accounts[kCimisService].Password = password;
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_NE(c.rp.Error.find("did not accept the account of \"CIMIS User=\""), std::string::npos)
      << c.rp.Error;
  EXPECT_NE(c.rp.Error.find("CIMIS needs an account: see the README's services table"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(t.folder / "download.txt"));
  EXPECT_EQ(readable().find(password), std::string::npos) << readable();

  // The key would be let in, but the server is not the one the known-hosts file knows.
  s.retrieval.Accounts[kCimisService].KeyFile = sftp.keyFile().string();
  testing::writeFile(t.folder / "impostor_hosts", sftp.otherHostKeyLine() + "\n");
  s.retrieval.Accounts[kCimisService].KnownHosts = (t.folder / "impostor_hosts").string();
  retrieve(GetCIMIS, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_NE(c.rp.Error.find("did not show the host key of the known-hosts file"), std::string::npos)
      << c.rp.Error;
  EXPECT_EQ(readable().find(password), std::string::npos) << readable();
}

}  // namespace
}  // namespace fw
