/*
 * Turns one hourly MADIS mesonet netCDF file into comma-separated rows for the stations inside a
 * latitude/longitude box. madisDump reads the request from the parameter file of the MADIS folder
 * with readSfcDumpPar and opens the hour named there under madisNetcdfFolder. It reads the
 * per-record station columns with readRecords and the requested variables with readWanted, builds
 * one row per record with dumpRow and writes them all through writeDump. Values of known units are
 * brought to kelvin, pascal, metres per second and metres on the way. Any failure stops the hour
 * with a message in error and leaves the previous output file as it was.
 */
#include "retrieval/madis_dump.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace fw {

// Template for the parameter file. Each corner line holds its number before its label, the hour
// name stands before "Nominal", and every non-blank line after the "sfc_variable" line is one
// variable code. readSfcDumpPar searches for exactly these labels.
const char* const kDefaultSfcDumpPar =
    "Flumewright MADIS surface dump parameters: the collection rewrites the four corners, the\n"
    "hour and the variable list below before every hour.\n"
    "40.0          SW corner lat\n"
    "-112.0        SW corner lon\n"
    "41.0          NE corner lat\n"
    "-111.0        NE corner lon\n"
    "20240101_0000 Nominal time (in selected format)\n"
    "sfc_variable list, one name a line:\n"
    "TD\nRH\nALTSE\nT\nDD\nFF\nPCPRATE\nPCPTOTL\nSOLRAD\nP\nSTALOC\n";

// madisDump joins the parameter file's hour name onto this folder to find the hour file.
std::filesystem::path madisNetcdfFolder(const std::filesystem::path& madisFolder) {
  return madisFolder / "data" / "LDAD" / "mesonet" / "netCDF";
}

namespace {

// Strips spaces, tabs, CR and LF from both ends; text of whitespace only gives an empty string.
std::string trim(const std::string& t) {
  const auto b = t.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

std::string lower(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  return t;
}

// True only when the whole trimmed text is one number, so "40.0 lat" or an empty field fails
// rather than reading 40 or 0.
bool parseNumber(const std::string& text, double& value) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// How a variable's values are brought to the units the history's readers assume.
enum class Kind { Plain, Temperature, Pressure, Speed, Rate, Accumulation };

// One entry per variable the dump can write: field holds the value and field + 1 its quality flag,
// which is why the fields step by two from 5 to 23.
struct Variable {
  const char* code;  // the name in "sfcdump.par"
  const char* name;  // the netCDF variable
  Kind kind;
  int field;  // its place in the row
};

// readWanted looks codes up here; a code missing from this table is skipped without an error.
constexpr Variable kVariables[] = {
    {.code = "TD", .name = "dewpoint", .kind = Kind::Temperature, .field = 5},
    {.code = "RH", .name = "relHumidity", .kind = Kind::Plain, .field = 7},
    {.code = "ALTSE", .name = "altimeter", .kind = Kind::Pressure, .field = 9},
    {.code = "T", .name = "temperature", .kind = Kind::Temperature, .field = 11},
    {.code = "DD", .name = "windDir", .kind = Kind::Plain, .field = 13},
    {.code = "FF", .name = "windSpeed", .kind = Kind::Speed, .field = 15},
    {.code = "PCPRATE", .name = "precipRate", .kind = Kind::Rate, .field = 17},
    {.code = "PCPTOTL", .name = "precipAccum", .kind = Kind::Accumulation, .field = 19},
    {.code = "SOLRAD", .name = "solarRadiation", .kind = Kind::Plain, .field = 21},
    {.code = "P", .name = "stationPressure", .kind = Kind::Pressure, .field = 23},
};
// STALOC has no netCDF variable of its own: dumpRow fills this field from latitude, longitude and
// elevation.
constexpr int kStationLocationField = 25;
// Fields 0 to 26 are the id, date, time, provider, a blank, ten value/flag pairs, the location and
// one field left empty, so each row has 26 commas.
constexpr int kRowFields = 27;

// A value in the variable's own units to the row's units; nothing for units it cannot read.
std::optional<double> toRowUnits(Kind kind, const std::string& unitText, double v) {
  // Unit names are compared lowercased and without spaces, so " K " and "Kelvin" both match.
  std::string u = lower(trim(unitText));
  u.erase(std::remove(u.begin(), u.end(), ' '), u.end());
  const auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return u == n; });
  };
  switch (kind) {
    case Kind::Plain:
      // Plain values pass through whatever their units, so readWanted never rejects such a column.
      return v;
    case Kind::Temperature:
      if (is({"kelvin", "k", "degk", "degrees_kelvin"})) return v;
      if (is({"celsius", "degc", "c", "degrees_celsius"})) return v + 273.15;
      // For example 32 F gives (32 + 459.67) / 1.8 = 273.15 K.
      if (is({"fahrenheit", "degf", "f", "degrees_fahrenheit"})) return (v + 459.67) / 1.8;
      return std::nullopt;
    case Kind::Pressure:
      if (is({"pascal", "pa", "pascals"})) return v;
      if (is({"hpa", "mb", "mbar", "millibar", "millibars", "hectopascal"})) return v * 100;
      if (is({"kpa", "kilopascal"})) return v * 1000;
      return std::nullopt;
    case Kind::Speed:
      if (is({"meter/sec", "meter/second", "m/s", "ms-1", "ms^-1", "meters/second", "m.s-1"})) return v;
      // For example 10 knots give 10 * 1852 / 3600, about 5.14 m/s.
      if (is({"knot", "knots", "kt", "kts"})) return v * 1852.0 / 3600.0;
      if (is({"km/h", "km/hr", "kmh-1"})) return v / 3.6;
      if (is({"mph", "mile/hour", "miles/hour"})) return v * 0.44704;
      return std::nullopt;
    case Kind::Rate:  // to kg m-2 s-1, i.e. millimetres per second
      if (is({"kgm-2s-1", "kg/m2/s", "kg/(m2s)", "mm/s", "mm/sec", "millimeter/second"})) return v;
      if (is({"meter/second", "meter/sec", "m/s", "ms-1"})) return v * 1000;
      // For example 3.6 mm/h gives 0.001 mm/s.
      if (is({"mm/h", "mm/hr", "mm/hour", "millimeter/hour"})) return v / 3600;
      if (is({"in/h", "in/hr", "inch/hour", "inches/hour"})) return v * 25.4 / 3600;
      return std::nullopt;
    case Kind::Accumulation:  // to metres
      if (is({"meter", "meters", "m"})) return v;
      if (is({"mm", "millimeter", "millimeters", "kgm-2", "kg/m2", "kg/m**2"})) return v / 1000;
      if (is({"cm", "centimeter"})) return v / 100;
      // For example 1 inch gives 0.0254 m.
      if (is({"in", "inch", "inches"})) return v * 0.0254;
      return std::nullopt;
  }
  return std::nullopt;
}

// Values below 1e-4 in size are written in fixed notation with trailing zeros cut, so 2.5e-5 gives
// "0.000025" where %.7g would give "2.5e-05". All others use %.7g, so 101325 stays "101325" and
// zero gives "0".
std::string formatValue(double v) {
  char buf[64];
  if (v != 0 && std::fabs(v) < 1e-4) {
    std::snprintf(buf, sizeof buf, "%.10f", v);
    std::string t = buf;
    t.erase(t.find_last_not_of('0') + 1);
    return t;
  }
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// Owns one netCDF handle opened read-only. The handle is closed only when the open succeeded, and
// copying is forbidden so it is never closed twice.
class NcFile {
 public:
  explicit NcFile(const std::filesystem::path& path) { status_ = nc_open(path.c_str(), NC_NOWRITE, &id_); }
  NcFile(const NcFile&) = delete;
  NcFile& operator=(const NcFile&) = delete;
  ~NcFile() {
    if (status_ == NC_NOERR) nc_close(id_);
  }
  int status() const { return status_; }
  int id() const { return id_; }

 private:
  int id_ = -1;
  int status_ = NC_NOERR;
};

std::string ncReason(int status) {
  return nc_strerror(status);
}

struct Column {
  std::vector<double> values;  // NaN where missing
  std::vector<char> flags;     // '\0' where the file has none
  std::string units;
};

// Gives the first element of a numeric attribute, or fallback when the attribute is absent or has
// no elements. readNumbers passes NaN, so an absent _FillValue matches no value.
double attributeOr(int nc, int var, const char* name, double fallback) {
  double v = 0;
  size_t len = 0;
  if (nc_inq_attlen(nc, var, name, &len) == NC_NOERR && len >= 1) {
    std::vector<double> all(len);
    if (nc_get_att_double(nc, var, name, all.data()) == NC_NOERR) v = all[0];
    return v;
  }
  return fallback;
}

// Gives a text attribute cut at its first NUL. An absent or non-text attribute gives an empty
// string, which toRowUnits accepts only for Plain columns.
std::string textAttribute(int nc, int var, const char* name) {
  size_t len = 0;
  if (nc_inq_attlen(nc, var, name, &len) != NC_NOERR) return "";
  nc_type type = NC_NAT;
  if (nc_inq_atttype(nc, var, name, &type) != NC_NOERR || type != NC_CHAR) return "";
  std::string t(len, '\0');
  if (len > 0 && nc_get_att_text(nc, var, name, t.data()) != NC_NOERR) return "";
  t.erase(std::find(t.begin(), t.end(), '\0'), t.end());
  return t;
}

// A char(recNum, length) variable as one text per record; false when it is not one.
bool readTexts(int nc, const char* name, size_t records, std::vector<std::string>& out, std::string& error) {
  int var = 0;
  if (nc_inq_varid(nc, name, &var) != NC_NOERR) {
    error = std::string("no variable ") + name;
    return false;
  }
  int ndims = 0;
  nc_inq_varndims(nc, var, &ndims);
  if (ndims != 2) {
    error = std::string(name) + " is not a text per record";
    return false;
  }
  int dims[2];
  nc_inq_vardimid(nc, var, dims);
  // The whole variable is read in one call as records rows of width characters each, with records
  // taken from the caller.
  size_t width = 0;
  nc_inq_dimlen(nc, dims[1], &width);
  std::vector<char> all(records * width);
  if (!all.empty()) {
    if (const int st = nc_get_var_text(nc, var, all.data()); st != NC_NOERR) {
      error = std::string(name) + ": " + ncReason(st);
      return false;
    }
  }
  out.assign(records, "");
  for (size_t r = 0; r < records; ++r) {
    // Each record is its slice of width characters, cut at the first NUL and trimmed, so a padded
    // "KSLC\0\0" gives "KSLC".
    std::string t(all.data() + r * width, width);
    t.erase(std::find(t.begin(), t.end(), '\0'), t.end());
    out[r] = trim(t);
  }
  return true;
}

// A numeric per-record variable with its fill and missing values as NaN; false when absent.
bool readNumbers(int nc, const char* name, size_t records, std::vector<double>& out, std::string& units,
                 std::string& error) {
  int var = 0;
  // An absent variable returns false with error untouched, while a failed read returns false with
  // error set; readWanted tells the two apart by whether error is empty.
  if (nc_inq_varid(nc, name, &var) != NC_NOERR) return false;
  out.assign(records, 0);
  if (records > 0) {
    if (const int st = nc_get_var_double(nc, var, out.data()); st != NC_NOERR) {
      error = std::string(name) + ": " + ncReason(st);
      out.clear();
      return false;
    }
  }
  // NaN, the fill value, the missing value and any magnitude above 1e30 all become NaN, which
  // dumpRow writes as no value.
  const double nan = std::nan("");
  const double fill = attributeOr(nc, var, "_FillValue", nan);
  const double missing = attributeOr(nc, var, "missing_value", nan);
  for (double& v : out)
    if (std::isnan(v) || v == fill || v == missing || std::fabs(v) > 1e30) v = nan;
  units = textAttribute(nc, var, "units");
  return true;
}

// Splits seconds of the Unix epoch into "YYYY/MM/DD" (returned) and "HH:MM" (into time). Fractions
// are floored, so 3599.9 s gives "00:59".
std::string utcDateTime(double seconds, std::string& time) {
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char d[16], h[8];
  std::strftime(d, sizeof d, "%Y/%m/%d", &tm);
  std::strftime(h, sizeof h, "%H:%M", &tm);
  time = h;
  return d;
}

}  // namespace

// Rebuilds request line by line. Before the list line, a line holding a corner label sets that
// corner from the text before the label, and a line with "Nominal" in its first 19 characters sets
// the hour name from the text before it. Each non-blank line after the "sfc_variable" line is a
// variable code. A later line with the same label overwrites the earlier value.
bool readSfcDumpPar(const std::string& text, MadisDumpRequest& request, std::string& error) {
  request = MadisDumpRequest{};
  bool corners[4] = {false, false, false, false};
  double* targets[4] = {&request.latSW, &request.lonSW, &request.latNE, &request.lonNE};
  const char* names[4] = {"SW corner lat", "SW corner lon", "NE corner lat", "NE corner lon"};
  std::istringstream in(text);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (inList) {
      const std::string v = trim(line);
      if (!v.empty()) request.variables.push_back(v);
      continue;
    }
    bool done = false;
    // Labels are tried in order and the first one found wins, so one line sets at most one corner.
    for (int i = 0; i < 4 && !done; ++i) {
      if (line.find(names[i]) == std::string::npos) continue;
      if (!parseNumber(line.substr(0, line.find(names[i])), *targets[i])) {
        error = std::string("sfcdump.par: the ") + names[i] + " is no number";
        return false;
      }
      corners[i] = done = true;
    }
    if (done) continue;
    // Only a "Nominal" within the first 19 characters counts, so a line that mentions it further
    // along is not taken as the hour.
    if (const auto at = line.find("Nominal"); at != std::string::npos && at < 19) {
      request.hourName = trim(line.substr(0, line.find("Nominal")));
    } else if (line.find("sfc_variable") != std::string::npos) {
      inList = true;
    }
  }
  // All four corners must be present: a missing one fails even when the others parse.
  for (int i = 0; i < 4; ++i)
    if (!corners[i]) {
      error = std::string("sfcdump.par has no ") + names[i];
      return false;
    }
  // An hour name with a slash or backslash is refused, so madisDump joins a single path component
  // onto the netCDF folder.
  if (request.hourName.empty() || request.hourName.find_first_of("/\\") != std::string::npos) {
    error = "sfcdump.par names no hour";
    return false;
  }
  if (request.variables.empty()) {
    error = "sfcdump.par lists no variable";
    return false;
  }
  return true;
}

namespace {

// Reads and checks "sfcdump.par" of the MADIS folder.
bool readDumpRequest(const std::filesystem::path& madisFolder, MadisDumpRequest& rq, std::string& error) {
  // The file is read whole in binary, so each line may keep a CR; trim and the label searches
  // tolerate it.
  std::string parText;
  {
    std::ifstream in(madisFolder / kSfcDumpParName, std::ios::binary);
    if (!in) {
      error = (madisFolder / kSfcDumpParName).string() + " not found";
      return false;
    }
    parText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return readSfcDumpPar(parText, rq, error);
}

// What every record of the hour holds: the station, its provider, place and observation time.
struct Records {
  size_t count = 0;
  std::vector<std::string> ids, providers;
  std::vector<double> lat, lon, elevation, obsTime;
};

// The records of the hour file, which run along the first dimension of the station ids. A file
// without providers or elevations gives them empty.
bool readRecords(int nc, const std::filesystem::path& hourFile, Records& rec, std::string& error) {
  // The record count is the length of stationId's first dimension, and every other per-record
  // column is read with that count.
  int idVar = 0;
  if (nc_inq_varid(nc, "stationId", &idVar) != NC_NOERR) {
    error = hourFile.string() + ": no variable stationId";
    return false;
  }
  int idDims[NC_MAX_VAR_DIMS];
  int idDimCount = 0;
  nc_inq_varndims(nc, idVar, &idDimCount);
  if (idDimCount != 2) {
    error = hourFile.string() + ": stationId is not a text per record";
    return false;
  }
  nc_inq_vardimid(nc, idVar, idDims);
  nc_inq_dimlen(nc, idDims[0], &rec.count);
  const size_t records = rec.count;

  std::string units;
  if (!readTexts(nc, "stationId", records, rec.ids, error)) {
    error = hourFile.string() + ": " + error;
    return false;
  }
  std::string ignored;
  // Missing providers become empty text. Latitude, longitude and observation time are required,
  // while elevation falls back to NaN so dumpRow writes the location without a height.
  if (!readTexts(nc, "dataProvider", records, rec.providers, ignored)) rec.providers.assign(records, "");
  for (auto [name, target] : {std::pair<const char*, std::vector<double>*>{"latitude", &rec.lat},
                              {"longitude", &rec.lon},
                              {"observationTime", &rec.obsTime}}) {
    if (!readNumbers(nc, name, records, *target, units, error)) {
      // readNumbers leaves error empty for an absent variable, so the message then names the
      // variable itself.
      error = hourFile.string() + ": " + (error.empty() ? std::string("no variable ") + name : error);
      return false;
    }
  }
  if (!readNumbers(nc, "elevation", records, rec.elevation, units, ignored))
    rec.elevation.assign(records, std::nan(""));
  return true;
}

// A variable asked for, with its values and quality flags.
struct Wanted {
  const Variable* v;
  Column c;
};

// The variables "sfcdump.par" lists, in the row's places; `location` is set when it asks for the
// station's place (STALOC). A name the dump does not know, a variable the file lacks and one in
// units the history cannot read leave their columns empty.
bool readWanted(int nc, const std::filesystem::path& hourFile, const MadisDumpRequest& rq, size_t records,
                std::vector<Wanted>& wanted, bool& location, std::string& error) {
  for (const std::string& code : rq.variables) {
    if (code == "STALOC") {
      location = true;
      continue;
    }
    const auto* v = std::find_if(std::begin(kVariables), std::end(kVariables),
                                 [&](const Variable& x) { return code == x.code; });
    if (v == std::end(kVariables)) continue;
    Wanted w{v, {}};
    // A failed read ends the whole hour with an error, while an absent variable only leaves its
    // column out.
    if (!readNumbers(nc, v->name, records, w.c.values, w.c.units, error)) {
      if (!error.empty()) {
        error = hourFile.string() + ": " + error;
        return false;
      }
      continue;
    }
    // Flags come from the variable named with "DD" appended, one character per record when it has
    // one dimension. Otherwise every flag stays '\0', which dumpRow writes as an empty field.
    const std::string flagName = std::string(v->name) + "DD";
    int flagVar = 0;
    w.c.flags.assign(records, '\0');
    if (nc_inq_varid(nc, flagName.c_str(), &flagVar) == NC_NOERR) {
      int nd = 0;
      nc_inq_varndims(nc, flagVar, &nd);
      if (nd == 1 && records > 0) nc_get_var_text(nc, flagVar, w.c.flags.data());
    }
    // Values in units the history cannot read would be stored as wrong numbers: the column stays empty.
    if (!w.c.values.empty() && !toRowUnits(v->kind, w.c.units, 1.0)) {
      std::fprintf(stderr, "%s: units \"%s\" of %s are not known; its column is left empty\n",
                   hourFile.string().c_str(), w.c.units.c_str(), v->name);
      continue;
    }
    // Only columns that passed the unit check are kept, which lets dumpRow dereference toRowUnits
    // without testing it.
    wanted.push_back(std::move(w));
  }
  return true;
}

// The row of record r, its fields joined by commas, or empty when the record has no station,
// place or time or lies outside the corners.
std::string dumpRow(const Records& rec, size_t r, const MadisDumpRequest& rq,
                    const std::vector<Wanted>& wanted, bool location) {
  // Corners are ordered with min and max, so a box given north-east first still works. The test is
  // inclusive, so a station exactly on an edge is kept.
  const double south = std::min(rq.latSW, rq.latNE), north = std::max(rq.latSW, rq.latNE);
  const double west = std::min(rq.lonSW, rq.lonNE), east = std::max(rq.lonSW, rq.lonNE);
  const double lat = rec.lat[r], lon = rec.lon[r];
  if (rec.ids[r].empty() || std::isnan(lat) || std::isnan(lon) || std::isnan(rec.obsTime[r])) return "";
  if (lat < south || lat > north || lon < west || lon > east) return "";
  std::vector<std::string> f(kRowFields);
  // Commas inside the id and provider become spaces so they cannot add fields, and the id is
  // padded to ten characters: "KSLC" gets six spaces.
  std::string id = rec.ids[r];
  std::replace(id.begin(), id.end(), ',', ' ');
  if (id.size() < 10) id.resize(10, ' ');
  f[0] = id;
  f[1] = utcDateTime(rec.obsTime[r], f[2]);
  f[3] = rec.providers[r];
  std::replace(f[3].begin(), f[3].end(), ',', ' ');
  f[4] = " ";
  // A NaN value leaves both its value and flag fields empty. A flag is written only when it is a
  // printable character other than a comma.
  for (const Wanted& w : wanted) {
    const double v = w.c.values[r];
    if (std::isnan(v)) continue;
    f[w.v->field] = formatValue(*toRowUnits(w.v->kind, w.c.units, v));
    const char q = w.c.flags[r];
    f[w.v->field + 1] = (q > ' ' && q != ',') ? std::string(1, q) : std::string();
  }
  // The location is one field with spaces between its parts; for example 40.76084, -111.891,
  // 1288.4 give "40.7608 -111.8910 1288".
  if (location) {
    char buf[96];
    if (std::isnan(rec.elevation[r]))
      std::snprintf(buf, sizeof buf, "%.4f %.4f", lat, lon);
    else
      std::snprintf(buf, sizeof buf, "%.4f %.4f %.0f", lat, lon, rec.elevation[r]);
    f[kStationLocationField] = buf;
  }
  std::string row;
  for (int i = 0; i < kRowFields; ++i) {
    if (i > 0) row += ',';
    row += f[i];
  }
  row += '\n';
  return row;
}

// The output file, through a temporary file renamed over the old one.
bool writeDump(const std::filesystem::path& madisFolder, const std::string& out, std::string& error) {
  // The output appears only by rename, so a failed write leaves the previous output whole. The
  // stream is closed by leaving the block before the rename.
  const std::filesystem::path outPath = madisFolder / kSfcDumpOutName;
  const std::filesystem::path tmp = madisFolder / (std::string(kSfcDumpOutName) + ".tmp");
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << out;
    if (!o) {
      error = tmp.string() + " cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, outPath, ec);
  if (ec) {
    error = outPath.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

// Runs one hour end to end. error is cleared first, and each step returns at its first failure. An
// hour with no records, or none inside the box, writes an empty output file.
bool madisDump(const std::filesystem::path& madisFolder, std::string& error) {
  error.clear();
  MadisDumpRequest rq;
  if (!readDumpRequest(madisFolder, rq, error)) return false;
  const std::filesystem::path hourFile = madisNetcdfFolder(madisFolder) / rq.hourName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hourFile, ec)) {
    error = hourFile.string() + " not found";
    return false;
  }
  NcFile nc(hourFile);
  if (nc.status() != NC_NOERR) {
    error = hourFile.string() + ": " + ncReason(nc.status());
    return false;
  }
  Records rec;
  if (!readRecords(nc.id(), hourFile, rec, error)) return false;
  std::vector<Wanted> wanted;
  bool location = false;
  if (!readWanted(nc.id(), hourFile, rq, rec.count, wanted, location, error)) return false;
  std::string out;
  for (size_t r = 0; r < rec.count; ++r) out += dumpRow(rec, r, rq, wanted, location);
  return writeDump(madisFolder, out, error);
}

}  // namespace fw
