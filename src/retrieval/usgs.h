#pragma once
// Stream gauges of the USGS water information system: instantaneous and daily values in the
// RDB tab-separated format, and the legacy unit-values page once the web service has failed us.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vb/date.h"
#include "retrieval/usgs_waterdata.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

inline constexpr const char* kUsgsCopyName = "USGSin.txt";

// A reply turned into retrieval text: "USGS" becomes "Z", so data rows are value lines with the
// date in DateField (field 2, the header's "datetime"), ValueField is where the value is, and
// ZoneField where each row's time-zone code is (the header's "tz_cd"; 0 for none).
struct UsgsText {
  std::string text;
  int16_t ValueField = 0;
  int16_t DateField = 2;
  int16_t ZoneField = 0;
  // Unit-value rows stamped at or before a clock time already read in another zone code (the hour
  // repeated when daylight time ends), and the day ("yyyy-mm-dd") of the first; the 5-minute
  // rebuild leaves them out.
  int32_t RepeatedReadings = 0;
  std::string RepeatedDay;
};

// The 5-minute rebuild of unit values: each row's value is written at every 5-minute step since
// the previous row (at most 13 steps; after a longer gap the next row's steps start from this
// row), with the step's date ("mm-dd-yyyy hh:mm") in the row's date field. The first row only
// sets the start.
class FiveMinuteSteps {
 public:
  // `fields` is a value line split at TAB; its date is fields[dateField].
  void add(const std::vector<std::string>& fields, std::size_t dateField, std::string& out);
  // A value line already joined, its date read as `when`: `before` is the line up to its date
  // field (the TAB before the date included), `after` the rest from the TAB after the date.
  void add(std::string_view before, std::string_view after, vb::VbDate when, std::string& out);

 private:
  void appendStepDate(std::string& out);

  bool started_ = false;
  int64_t expected_ = 0;  // the last step written, in whole seconds
  // The calendar part of the last step's date ("mm-dd-yyyy "), kept while the steps stay in its day.
  int64_t textDay_ = std::numeric_limits<int64_t>::min();  // whole days; min() for none yet
  std::string dayText_;
};

// The address of a gauge line's first request in a real-time run, as GetUSGS will ask it; empty
// when that is not known before the call (history runs, the Water Data road).
std::string usgsRequestAddress(const ServiceContext& x, const SourceRequest& rq);

// The reply's rows for the gauge line. `beginDay` (a whole day) empties earlier unit-value rows;
// `daily` replies have their value in field 3; `fiveMinute` rebuilds unit values at a 5-minute
// step, each row's value written at every step since the previous row ("mm-dd-yyyy hh:mm").
// The value field of unit values is the header's column of `parameterCode` (five digits).
// Raises vb::Error for a row whose date cannot be read.
UsgsText usgsTransform(const std::string& reply, int32_t beginDay, bool daily, bool fiveMinute,
                       const std::string& parameterCode = "");

// The offset from UTC, in seconds, of a time-zone code of the water information system ("EST",
// "ZP-11": its tz_cd column), in any case; none for a code its table does not hold.
std::optional<int32_t> nwisZoneSeconds(std::string_view code);

// The retriever: station code "site" or "site,anything" (the comma asks for the 5-minute step),
// parameter code(s) "60,65", the window from the run. Asks the Water Data API ("USGS Service=Water
// Data", the default; from the run's shared reply where the plan holds the line), or the RDB
// services ("NWIS"), whose failure sends the line to the Water Data API once. Fills RetrievalText,
// D, V and Error and copies the result to "USGSin.txt".
void GetUSGS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The numbers the gauges' services write for a reading they do not have, on every road: -999999
// (older output). A reading the gauge could not make is otherwise a word in the value column
// ("Ice", "Eqp", "Ssn", ...: the RDB services, and the Water Data API's null value with its
// qualifier, as the reader writes it), a text, missing on every road.
const MissingMarks& usgsMarks();

// The registry entry of the stream-gauge service.
DataService usgsService();

}  // namespace fw
