#pragma once
// Sub-daily values of weather stations: Iowa Mesonet ASOS airports and personal weather stations
// (source type 1), MesoWest (27, "MW-"), Synoptic (29, "SY-") and the MADIS history (31, "MA-").
// Each reply becomes a weather table (weather_columns.h); the rows of the window become value
// lines, written to "wonderin.txt" as well. ET, solar and long-wave lines also get a computed value
// per row, the host's hourly reference ET, in the table's last column.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/date.h"

#include "common/service_clock.h"
#include "compute/eto_series.h"
#include "session/data_services.h"
#include "session/retrieval_state.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// What "MW-" lines keep: "MesoWest Road=": true for "Pages" (MesoWest's station download page),
// false for "Synoptic" (the same stations through the Synoptic API with the user's token, the
// default).
struct MesoWestState : ServiceState {
  bool PagesRoad = false;
  bool RoadGiven = false;
};

// The Synoptic service's token: "Synoptic Token=" (TokenGiven), else taken from the first Synoptic
// line's base1; only a token too short to be one clears it.
struct SynopticState : ServiceState {
  std::string Token;
  bool TokenGiven = false;
  std::vector<std::string> secrets() const override { return {Token}; }
};

// What one call carries from day to day and into the table stage.
struct WxTableState {
  fw::SourceType SourceType = fw::SourceType::Weather;
  bool asos = false;
  std::string station;  // for the error log
  std::string parameterCode;
  std::vector<std::string> parameters;  // the parameter list, trimmed
  int16_t parameterIndex = 0;
  int16_t datatype = 0;
  std::vector<int16_t> Columns;  // out: value line field of each parameter
  bool computed = false;         // ET, solar or long-wave value in the last column
  bool reprocess = false;        // the reply is an earlier value-line text
  int32_t firstDay = 0;
  // set up for the hourly ET (each row's daylight flag is the one in force at its own time)
  EtSite site;
  double hourShift = 0;
  // across the days of one call
  bool headerDone = false;
  bool matched = false;
  bool anyKept = false;
  bool guardLogged = false;
  vb::VbDate lastKept = 0;
  vb::VbDate previousEt = 0;
  float precipSum = 0;
  int16_t firstPrecipColumn = 0;
  int16_t minuteColumn = 0;
  int rows = 0;  // value lines written
  ToProgramClock utc{ServiceClock::utc()};  // the airports' UTC rows on the program's clock
};

// The table stage for one reply: the header (once per call) with the column match, then the
// rows as value lines appended to out. error gets "No matching parameter column found." when no
// column matched and it was empty, and kEtNotAvailable when a computed line meets no hourly ET
// (its rows then end).
void wxTableStage(ServiceContext& x, WxTableState& st, const std::string& reply, int16_t columnBase,
                  std::string& out, std::string& error);

// The retriever (the request's station, parameters, data type, LineText = the site data of ET and
// solar lines, Triples (base1 = the Synoptic token), HourShift; the kept RetrievalText in and
// out; the reply's ValueColumns, Triples and Error).
void GetWxStation(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// How a weather-station line's parameter code delivers precipitation: -1 a rate per hour (unit
// values only), 2 a running daily total, -2 a running accumulation, 3 airport precipitation; 0
// plain values.
int16_t weatherPrecipKind(const std::string& parameterCode, bool unitValues);

// The registry entries of the weather-station services: personal stations and airports, MesoWest,
// Synoptic and MADIS stations.
std::vector<DataService> weatherStationServices();

}  // namespace fw
