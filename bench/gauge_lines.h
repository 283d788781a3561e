#pragma once
// A real-time cycle of stream-gauge lines, for the benchmarks that time a whole batch run: a
// loopback service that answers every gauge with a realistic instantaneous-values reply (after a
// delay each benchmark sets; one write per reply, TCP_NODELAY), and the setup file and site rows
// of a program folder whose station list holds the lines.
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "platform/vb/format.h"
#include "reply_server.h"
#include "support/loopback_services.h"

namespace fw::bench {

inline constexpr double kRunTime = 45448.5520833333;  // 2024-06-05 13:15
inline constexpr int kReadings = 329;                 // fifteen-minute values, the last at 13:00

// An instantaneous-values reply of the service for one gauge.
inline std::string gaugeReply() {
  std::string text = gaugeReplyComments();
  text +=
      "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n"
      "5s\t15s\t20d\t6s\t14n\t10s\n";
  const double last = std::floor(kRunTime * 24) / 24;
  for (int i = kReadings - 1; i >= 0; --i) {
    char row[128];
    std::snprintf(row, sizeof row, "USGS\t09380000\t%s\tMST\t%d\tP\n",
                  vb::Format(last - i / 96.0, "yyyy-mm-dd hh:mm").c_str(), 12000 + (i % 89) * 10);
    text += row;
  }
  return text;
}

// The service, shared by every benchmark of the program.
inline ReplyServer& gaugeService() {
  static ReplyServer* server = [] {
    fw::testing::keepLoopbackOffProxies();
    auto* s = new ReplyServer;
    s->route("/nwis/iv/", gaugeReply());
    return s;
  }();
  return *server;
}

inline std::string siteNumber(int i) {
  return std::to_string(9380000 + i);
}
inline int dsidOf(int i) {
  return 100000 + i;
}

// The setup file of a batch run over `lines` gauge lines of the service, fetched `downloads` at a
// time, into the database that `connection` names.
inline std::string gaugeSetup(int lines, int downloads, const std::string& connection) {
  std::string setup =
      "Future Days=0\r\nPercent Missing Allowed= 20%\r\nWrite Dailys= True\r\nWrite Hourly Avg= True\r\n"
      "Write Daily Max= True\r\nWrite Unit Values= True\r\nWrite Unit Shifts= False\r\n"
      "Check for Possible Bad Values= False\r\nMinimize to System Tray=False\r\n"
      "Bad/Missing Stations Allowed=10\r\n";
  // The RDB road, whose requests the run can fetch ahead.
  setup += "USGS Server=" + gaugeService().base() + "\r\nUSGS Service=NWIS\r\n";
  setup += "USGS Water Data Server=" + gaugeService().base() + "\r\n";
  setup += "Parallel Downloads=" + std::to_string(downloads) + "\r\n";
  setup += "Database Connection String=" + connection + "\r\n";
  setup += "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n";
  for (int i = 0; i < lines; ++i)
    setup += siteNumber(i) + "; " + std::to_string(dsidOf(i)) + "; Flow; Gauge " + std::to_string(i) +
             "; 0; 0; \r\n";
  return setup + "END\r\n";
}

// The lines' sites as one insert that SQLite and PostgreSQL both take.
inline std::string gaugeSitesSql(int lines) {
  std::string sql =
      "INSERT INTO rsite (site_id, datatype_site_id, site_name, datatype_id, datatype_name, unit, unit_name, "
      "parameter_code, state, hour_shift) VALUES ";
  for (int i = 0; i < lines; ++i) {
    if (i > 0) sql += ", ";
    sql += "('" + std::to_string(i % 1000) + "', " + std::to_string(dsidOf(i)) + ", 'Gauge " +
           std::to_string(i) + "', 1, 'Flow', 'cfs', 'cubic feet per second', '60', 'AZ', 0)";
  }
  return sql + ";";
}

}  // namespace fw::bench
