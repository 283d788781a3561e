// Copies of a station line's description into table rsite: one record per DSID of the line that
// the table does not hold yet, with defaults chosen by data type (and, for a USGS gauge line, the
// gauge's parameter code and the unit of its data type); then the database editor companion opens
// on the first DSID where it is installed, and otherwise the copy says which fields of the row
// still need a value.
#include "app/rsite_copy.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/editor_tools.h"
#include "app/station_editor.h"
#include "platform/db/ado.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "run/walk/classify_source.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/sql_guard.h"

namespace fw {

namespace {

constexpr const char* kSnowmeltInputs = "17XXX,18XXX,28XXX,29XXX,-29XXX,-11XXX,-23nnn,-25nnn,-31nnn";
constexpr int kSnowAgeEntry = 7;
constexpr int kAlbedoEntry = 8;

enum class CopyKind { Menu, RightClick };

std::string beforeFirst(const std::string& text, const std::string& mark) {
  const int at = vb::InStr(text, mark);
  return at > 0 ? vb::Left(text, at - 1) : text;
}

// One record to add: its DSID, data type name, unit and parameter code.
struct RecordPlan {
  std::string dsid, name, unit, code;
};

struct LineCells {
  std::string dsid, dsid2, source, siteName, name, name2, unit, code;
  // A USGS gauge line: its first record takes the parameter code and the unit its data type tells
  // ("-" where the type tells none).
  bool usgs = false;
  std::string usgsCode, typeUnit;
};

// The USGS parameter code of a data type (leading zeros left out, as the gauge lines' rows keep
// them), for the types a USGS gauge reports; empty for the others.
std::string usgsParameterCode(int type) {
  switch (type) {
    case 1:   // flow, cfs: discharge
    case 24:  // inflow, cfs
      return "60";
    case 2:  // gage height, ft
      return "65";
    case 3:  // elevation, ft: reservoir water surface
      return "62";
    case 4:  // contents, af: reservoir storage
      return "54";
    case 6:  // specific conductance
      return "95";
    case 7:  // water temperature, degrees F
      return "11";
    case 8:  // pH
      return "400";
    case 9:   // total precipitation, inches
    case 10:  // rainfall, inches
    case 11:
      return "45";
    case 13:  // dissolved oxygen, percent of saturation
      return "301";
    case 17:  // air temperature, degrees F
      return "21";
    case 18:  // relative humidity, %
      return "52";
    case 19:  // wind direction
      return "36";
    case 21:  // snow depth, inches
      return "82300";
    case 23:  // snow water content, inches
      return "81026";
    case 28:  // wind speed, mph
      return "35";
    default:
      return {};
  }
}

// The unit of a data type as the editor's data-type list names it ("1 flow, cfs" gives "cfs");
// empty where the list names no unit.
std::string dataTypeUnit(int type) {
  const std::vector<std::string>& list = DataTypeList();
  if (type < 1 || type > static_cast<int>(list.size())) return {};
  const std::string& entry = list[static_cast<std::size_t>(type - 1)];
  const int comma = vb::InStr(entry, ",");
  const std::string unit = comma > 0 ? vb::Trim(vb::Mid(entry, comma + 1)) : std::string();
  if (unit == "NONE" || unit == "what ever" || unit == "direction") return {};
  return unit;
}

LineCells readCells(const Session& s, const StationGrid& grid, int row, CopyKind kind) {
  LineCells c;
  std::string dsidCell = grid.TextMatrix(row, 2);
  dsidCell = kind == CopyKind::Menu ? vb::Trim(dsidCell) : vb::Replace(dsidCell, " ", "");
  if (vb::InStr(dsidCell, ",") > 0) {
    c.dsid = vb::Trim(beforeFirst(dsidCell, ","));
    c.dsid2 = vb::Trim(beforeFirst(vb::Mid(dsidCell, vb::InStr(dsidCell, ",") + 1), ","));
  } else {
    c.dsid = dsidCell;
  }
  c.name = vb::LCase(grid.TextMatrix(row, 3));
  if (vb::InStr(c.name, ",") > 0) {
    c.name2 = vb::Trim(vb::Mid(c.name, vb::InStr(c.name, ",") + 1));
    c.name = vb::Trim(beforeFirst(c.name, ","));
  }
  c.siteName = beforeFirst(grid.TextMatrix(row, 4), "-");
  c.unit = kind == CopyKind::Menu ? "" : "-";
  if (kind == CopyKind::RightClick && vb::InStr(c.name, "rain") > 0) c.unit = "inches";
  if (!c.dsid2.empty()) {
    if (kind == CopyKind::Menu) {
      c.code = kSnowmeltInputs;
    } else {
      const long second = std::labs(std::atol(c.dsid2.c_str()));
      const long first = std::labs(std::atol(c.dsid.c_str()));
      if (second > 22999)
        c.code = kSnowmeltInputs;
      else if (second > 16999 && second < 18000)
        c.code = "Air_Temp,Surfce_Temp";
      else if (first > 20999)
        c.code = "Snow Depth,% Density";
      else
        c.code = "Rainfall,Snowfall";
    }
  }
  c.source = grid.TextMatrix(row, 1);
  bool shellHms = false;
  if (c.dsid2.empty() && isIntegerDsid(c.dsid) && c.dsid.size() >= 4 &&
      classifySource(s.services.data, vb::UCase(vb::Trim(c.source)), SourceType::Canada, shellHms) ==
          SourceType::Usgs) {
    const int type = std::abs(std::atoi(vb::Left(c.dsid, static_cast<int>(c.dsid.size()) - 3).c_str()));
    c.usgs = true;
    c.usgsCode = usgsParameterCode(type);
    c.typeUnit = dataTypeUnit(type);
  }
  if (vb::InStr(c.source, "-") > 0) {
    if (vb::InStr(c.source, "NEXRAD") > 0) {
      c.code = "N0Q-Ridge2";
      c.unit = "inches";
    } else {
      c.source = beforeFirst(c.source, "-");
    }
  }
  return c;
}

// The unit the first record of a two-name parameter list gets.
std::string listUnit(const std::string& code) {
  if (code == "Air_Temp,Surfce_Temp")
    return "\xB0"
           "f";
  return "inches";
}

// Adds one record unless the DSID has one; false when it had one (the adding stops there).
bool addRecord(db::AdoConnection& cnn, db::AdoRecordset& rs, const LineCells& line, RecordPlan& plan,
               CopyKind kind, std::vector<std::string>& entries) {
  if (rs.State() != db::adStateClosed) rs.Close();
  rs.Open("select * from rsite where datatype_site_id=" + plan.dsid + ";", cnn);
  if (!rs.Eof()) return false;
  if (plan.dsid.size() < 3)
    throw std::runtime_error("DSID " + plan.dsid + " is shorter than three characters");
  const std::string last3 = vb::Right(plan.dsid, 3);
  if (vb::InStr(plan.code, ",") > 0) {
    plan.code = vb::Replace(plan.code, "nnn", last3);
    entries = vb::Split(plan.code, ",");
    plan.unit = kind == CopyKind::Menu ? "inches" : listUnit(plan.code);
  }
  const std::string typePart = vb::Left(plan.dsid, static_cast<int>(plan.dsid.size()) - 3);
  const long type = std::labs(std::atol(typePart.c_str()));
  const char digit = last3[0];
  rs.AddNew();
  rs.Fields(0) = vb::Variant(std::to_string(std::atol(last3.c_str())));
  rs.Fields(1) = vb::Variant(plan.dsid);
  rs.Fields(2) = vb::Variant(line.siteName);
  rs.Fields(3) = vb::Variant(std::to_string(type));
  rs.Fields(4) = vb::Variant(plan.name);
  if (line.usgs && plan.dsid == line.dsid) {
    const std::string unit = line.typeUnit.empty() ? std::string("-") : line.typeUnit;
    rs.Fields(5) = vb::Variant(unit);
    rs.Fields(6) = vb::Variant(unit);
    rs.Fields(7) = vb::Variant(line.usgsCode.empty() ? std::string("-") : line.usgsCode);
  } else if (plan.code.empty()) {
    const std::string unit = kind == CopyKind::Menu ? std::string("-") : plan.unit;
    rs.Fields(5) = vb::Variant(unit);
    rs.Fields(6) = vb::Variant(unit);
    rs.Fields(7) = vb::Variant(std::string("-"));
  } else {
    rs.Fields(5) = vb::Variant(plan.unit);
    rs.Fields(6) = vb::Variant(plan.unit);
    rs.Fields(7) = vb::Variant(plan.code);
  }
  rs.Fields(8) = vb::Variant(line.source);
  rs.Fields(9) =
      vb::Variant(std::to_string(std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : 0));
  rs.Fields(10) = vb::Variant(std::string("-"));
  rs.Update();
  return true;
}

// The fields of the first DSID's row that hold no value yet ("-", empty or none), by their names in
// the table, with what each is for.
struct FieldToFill {
  std::string name;  // the column's name in the table
  std::string what;  // what it is for
};

std::vector<FieldToFill> fieldsToFill(db::AdoConnection& cnn, db::AdoRecordset& rs, const std::string& dsid) {
  static const std::pair<int, const char*> kFields[] = {{5, "the series' unit"},
                                                        {6, "the unit's long name"},
                                                        {7, "what the service is asked for"},
                                                        {10, "the site's two-letter state or province"}};
  std::vector<FieldToFill> out;
  if (rs.State() != db::adStateClosed) rs.Close();
  rs.Open("select * from rsite where datatype_site_id=" + dsid + ";", cnn);
  if (rs.Eof()) return out;
  for (const auto& [position, what] : kFields) {
    if (position >= rs.FieldCount()) continue;
    const vb::Variant v = rs.Fields(position).Value();
    const std::string text = v.isNull() ? std::string() : vb::Trim(v.toString());
    if (text.empty() || text == "-") out.push_back({rs.Fields(position).Name(), what});
  }
  return out;
}

// Adds the line's records. False when the copy failed: message holds the failure's text, or is
// empty when the connection already reported it. `toFill` gets the fields of the first DSID's row
// that still need a value.
bool copyLine(std::string& message, Session& s, const LineCells& line, CopyKind kind,
              std::vector<FieldToFill>& toFill) {
  for (const std::string* d : {&line.dsid, &line.dsid2}) {
    if (d == &line.dsid2 && d->empty()) continue;
    if (!isIntegerDsid(*d)) {
      message = "rsite: the DSID \"" + *d + "\" is not a whole number; nothing was added.";
      return false;
    }
  }
  std::string connString = s.store.HdbConnString;
  db::AdoConnection cnn;
  db::AdoRecordset rs;
  openHDB2(s, connString, cnn, rs, 1);  // reports its own failure
  message.clear();
  if (cnn.State() == db::adStateClosed) return false;
  bool ok = true;
  try {
    std::vector<std::string> entries;
    RecordPlan plan{line.dsid, line.name, line.unit, line.code};
    bool going = addRecord(cnn, rs, line, plan, kind, entries);
    if (going && !line.dsid2.empty()) {
      plan = {line.dsid2, line.name2, plan.unit, "Computed"};
      going = addRecord(cnn, rs, line, plan, kind, entries);
      const bool snowcast = kind == CopyKind::RightClick && line.source == "SNOWCAST";
      // Snow age and albedo come from the snowmelt input list; other lists have no such entries.
      if (going && !snowcast && static_cast<int>(entries.size()) > kAlbedoEntry) {
        const std::string albedo = entries[kAlbedoEntry];
        plan = {entries[kSnowAgeEntry], "snow age", "days", "Computed"};
        if (!isIntegerDsid(plan.dsid) || !isIntegerDsid(albedo))
          throw std::runtime_error("the snowmelt input list holds an entry that is not a DSID");
        if (addRecord(cnn, rs, line, plan, kind, entries)) {
          plan = {albedo, "albedo", "%", "Computed"};
          addRecord(cnn, rs, line, plan, kind, entries);
        }
      }
    }
  } catch (const std::exception& e) {
    message = "rsite: " + vb::describe(e);
    ok = false;
  }
  if (ok) {
    try {
      toFill = fieldsToFill(cnn, rs, line.dsid);
    } catch (const std::exception&) {
      toFill.clear();  // the row was written; only the report of its fields is missing
    }
  }
  if (rs.State() != db::adStateClosed) rs.Close();
  if (cnn.State() != db::adStateClosed) cnn.Close();
  return ok;
}

// What the copy made of the line's first row, when no database editor opens on it: what the line's
// kind filled in, which fields still need a value and how to give them one.
std::string rowReport(const Session& s, const LineCells& line, const std::vector<FieldToFill>& toFill) {
  std::string text = "Table rsite holds DSID " + line.dsid + ".";
  if (line.usgs) {
    std::string filled;
    if (!line.usgsCode.empty())
      filled = "parameter_code " + line.usgsCode + " (the USGS parameter " +
               vb::Right("00000" + line.usgsCode, 5) + ")";
    if (!line.typeUnit.empty()) filled += (filled.empty() ? "unit " : " and unit ") + line.typeUnit;
    if (!filled.empty()) text += " Its USGS gauge line and its data type gave " + filled + ".";
  }
  if (toFill.empty()) {
    text += " Every field the run reads has a value.";
  } else {
    text += " Still to fill in: ";
    for (std::size_t i = 0; i < toFill.size(); ++i)
      text += (i == 0 ? "" : ", ") + toFill[i].name + " (" + toFill[i].what + ")";
    text += ".";
  }
  const std::string file = sqliteDatabaseFile(s);
  const std::string column = toFill.empty() ? std::string("state") : toFill.front().name;
  text += " " + companionMissingText(s, "Tablewise.exe", "the database editor") +
          " Give a field its value with " +
          (file.empty() ? std::string("the database's own client, for example") : "sqlite3 " + file) +
          " \"update rsite set " + column + "='...' where datatype_site_id=" + line.dsid + ";\"";
  return text;
}

}  // namespace

void mnuPopupRsite_Click(Session& s) {
  StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  grid.Row = grid.RowSel;
  if (grid.Row < 1 || grid.Row >= grid.Rows()) return;
  const std::string title = grid.TextMatrix(grid.Row, 4);
  if (s.ui.msgBox("ADD this line to or EDIT table RSITE?", MsgButtons::YesNo, MsgIcon::Question, title) !=
      MsgResult::Yes)
    return;
  std::string failure;
  std::vector<FieldToFill> toFill;
  const LineCells cells = readCells(s, grid, grid.Row, CopyKind::Menu);
  if (!copyLine(failure, s, cells, CopyKind::Menu, toFill)) {
    if (!failure.empty()) s.ui.msgBox(failure);
    return;
  }
  if (!tablewiseAvailable(s)) {
    s.ui.msgBox(rowReport(s, cells, toFill), MsgButtons::OK, MsgIcon::Information, title);
    return;
  }
  s.setup.Form2.RsiteLaunch = true;
  cmdTablewise_Click(s);
}

void rsiteRightClickCopy(Session& s) {
  StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  grid.Row = grid.RowSel;
  if (grid.Row < 1 || grid.Row >= grid.Rows()) return;
  const std::string title = grid.TextMatrix(grid.Row, 4);
  const LineCells cells = readCells(s, grid, grid.Row, CopyKind::RightClick);
  std::vector<FieldToFill> toFill;
  bool copied = false;
  if (s.ui.msgBox("ADD this line to table RSITE?", MsgButtons::YesNo, MsgIcon::Question, title) ==
      MsgResult::Yes) {
    std::string failure;
    copied = copyLine(failure, s, cells, CopyKind::RightClick, toFill);
    if (!copied && !failure.empty()) s.ui.msgBox(failure);
  }
  if (!tablewiseAvailable(s)) {
    // No editor to complete the row in: the copy says what is left to fill in instead of asking.
    if (copied) s.ui.msgBox(rowReport(s, cells, toFill), MsgButtons::OK, MsgIcon::Information, title);
    return;
  }
  if (s.ui.msgBox("Do you want to edit/complete table RSITE now?", MsgButtons::YesNo, MsgIcon::Question,
                  title) == MsgResult::Yes) {
    s.setup.Form2.RsiteLaunch = true;
    s.setup.Form2.ListDirty = true;
    cmdTablewise_Click(s);
  }
}

}  // namespace fw
