/*
 * Loads an .xlsx workbook into an in-memory SQLite database, one table per sheet, and writes the
 * whole workbook back as a new file after each change. Reading opens the zip with libzip and walks
 * its XML parts with expat through XmlWalk subclasses: the sheet list, its relationships, shared
 * strings and styles come first, since each sheet's cells depend on them. load then turns each
 * sheet into a table, taking column names from the first row and column types from the cells
 * below. Every change runs inside a transaction on the memory database; writeBack builds the file
 * with libxlsxwriter in a locked temporary file and renames it over the workbook before that
 * transaction commits, so a failed write leaves both unchanged. The file's stamp, taken at load,
 * and a generation number carried in row keys make a save by another program refuse a write-back
 * or force a reload.
 */
#include "platform/db/workbook_backend.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/db/error.h"
#include "platform/db/sqlite_backend.h"
#include "platform/vb/date.h"
#include "platform/vb/strings.h"

namespace fw::db {

namespace {

// Lowers ASCII letters only; the cast to unsigned char keeps tolower defined for bytes above 127
// in UTF-8 names.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Never returns: every failure to read the workbook ends here, so each message closes with the
// same advice to save the file as .xlsx.
[[noreturn]] void notAnXlsx(const std::filesystem::path& file, const std::string& why) {
  raise(err::EngineFailure, "The workbook '" + file.string() + "' cannot be read: " + why +
                                " Only the Excel workbook form (.xlsx) is read here; open the file in a spreadsheet "
                                "program, save it as an Excel workbook (.xlsx) and name the .xlsx file in the "
                                "connection string.");
}

// ---- reading: the zip's parts and their XML ---------------------------------------------------

struct ZipCloser {
  // zip_discard closes the archive without writing anything back; it is only ever opened
  // read-only.
  void operator()(zip_t* z) const { zip_discard(z); }
};

// Drops any namespace prefix, so "x:sheet" and "sheet" compare alike; the parser is made without
// namespace processing and passes qualified names as written.
std::string localName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// attrs is expat's null-terminated list of alternating names and values; a missing attribute reads
// as an empty string, the same as an empty one.
std::string attribute(const char** attrs, const char* want) {
  for (int i = 0; attrs[i]; i += 2)
    if (localName(attrs[i]) == want) return attrs[i + 1];
  return "";
}

// One XML part, walked with expat: element starts and ends by their local names, and text.
class XmlWalk {
 public:
  virtual ~XmlWalk() = default;
  virtual void start(const std::string& name, const char** attrs) = 0;
  virtual void end(const std::string& name) = 0;
  // Text is ignored unless a part overrides this.
  virtual void text(const char*, int) {}

  // Parses the whole part in one call marked final; malformed XML raises through notAnXlsx with
  // expat's message and line.
  void parse(const std::string& data, const std::filesystem::path& file, const std::string& part) {
    // The unique_ptr frees the parser even when a handler or notAnXlsx throws.
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) raise(err::EngineFailure, "Out of memory");
    // The captureless lambdas below convert to the C callbacks expat needs and reach the virtual
    // methods through this user-data pointer.
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(
        parser.get(),
        [](void* self, const XML_Char* name, const XML_Char** attrs) {
          static_cast<XmlWalk*>(self)->start(localName(name), attrs);
        },
        [](void* self, const XML_Char* name) { static_cast<XmlWalk*>(self)->end(localName(name)); });
    XML_SetCharacterDataHandler(parser.get(), [](void* self, const XML_Char* s, int n) {
      static_cast<XmlWalk*>(self)->text(s, n);
    });
    // The int cast cannot overflow: readPart refuses parts larger than INT32_MAX.
    if (XML_Parse(parser.get(), data.data(), static_cast<int>(data.size()), 1) == XML_STATUS_ERROR)
      notAnXlsx(file, "its part '" + part + "' is not well-formed XML (" +
                          XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                          std::to_string(XML_GetCurrentLineNumber(parser.get())) + ").");
  }
};

// Fills out with the whole decompressed part; false when the part is missing, too large or fails
// to read, in which case out may hold part of it.
bool readPart(zip_t* zip, const std::string& name, std::string& out) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip, name.c_str(), 0, &st) != 0) return false;
  // The XML reader takes at most 2 GB at once; no workbook a program keeps comes near.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(INT32_MAX)) return false;
  zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
  if (!f) return false;
  out.clear();
  char buffer[65536];
  zip_int64_t n;
  while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  zip_fclose(f);
  // Only a read that reached the end is a success.
  return n == 0;
}

// A sheet's name as the workbook shows it and the relationship id that leads to its XML part.
struct SheetRef {
  std::string name;
  std::string relId;
};

// Keeps the sheets in document order, which becomes the order of the written workbook's sheets.
class WorkbookPart : public XmlWalk {
 public:
  std::vector<SheetRef> sheets;
  void start(const std::string& name, const char** attrs) override {
    // The relationship attribute is "r:id"; localName lets "id" find it.
    if (name == "sheet") sheets.push_back({attribute(attrs, "name"), attribute(attrs, "id")});
  }
  void end(const std::string&) override {}
};

// Maps each relationship Id to its Target path; a repeated Id keeps the last target.
class RelsPart : public XmlWalk {
 public:
  std::map<std::string, std::string> targets;
  void start(const std::string& name, const char** attrs) override {
    if (name == "Relationship") targets[attribute(attrs, "Id")] = attribute(attrs, "Target");
  }
  void end(const std::string&) override {}
};

// A cell of type "s" holds an index into strings, the position of its si element.
class SharedStringsPart : public XmlWalk {
 public:
  std::vector<std::string> strings;
  void start(const std::string& name, const char**) override {
    // An si may hold several t runs of rich text, which are joined; t elements inside rPh phonetic
    // hints are skipped by counting open rPh elements.
    if (name == "si") current_.clear();
    else if (name == "rPh") ++phonetic_;
    else if (name == "t" && phonetic_ == 0) inText_ = true;
  }
  void end(const std::string& name) override {
    if (name == "si") strings.push_back(current_);
    else if (name == "rPh") --phonetic_;
    else if (name == "t") inText_ = false;
  }
  void text(const char* s, int n) override {
    if (inText_) current_.append(s, static_cast<size_t>(n));
  }

 private:
  std::string current_;
  int phonetic_ = 0;
  bool inText_ = false;
};

// A number format shows a date when it has day, month, year, hour or second codes outside quoted
// text, escapes and [colour] sections.
bool dateFormatCode(const std::string& code) {
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      // A quote ends the quoted text; the closing quote itself is consumed.
      quoted = c != '"';
      continue;
    }
    if (bracket) {
      if (c == ']') bracket = false;
      // [h], [mm] and [ss] are elapsed times, which are shown as times.
      else if (std::strchr("hms", std::tolower(static_cast<unsigned char>(c)))) return true;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '[') bracket = true;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (std::strchr("dmyhs", std::tolower(static_cast<unsigned char>(c)))) return true;
  }
  return false;
}

// The built-in number format ids in these ranges count as dates; a custom numFmt with the same id
// takes precedence over this list.
bool builtInDateFormat(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

// Works out, for each cell style, whether its number format shows a date. The index into dateStyle
// is the xf's position within cellXfs, which is what a cell's s attribute names; numFmt elements
// must come before cellXfs in the part, as the format's schema orders them, for customs_ to be
// filled in time.
class StylesPart : public XmlWalk {
 public:
  std::vector<bool> dateStyle;  // by cell style index
  void start(const std::string& name, const char** attrs) override {
    if (name == "numFmt") customs_[std::atoi(attribute(attrs, "numFmtId").c_str())] = attribute(attrs, "formatCode");
    else if (name == "cellXfs") inCellXfs_ = true;
    else if (name == "xf" && inCellXfs_) {
      int id = std::atoi(attribute(attrs, "numFmtId").c_str());
      auto it = customs_.find(id);
      dateStyle.push_back(it != customs_.end() ? dateFormatCode(it->second) : builtInDateFormat(id));
    }
  }
  void end(const std::string& name) override {
    if (name == "cellXfs") inCellXfs_ = false;
  }

 private:
  std::map<int, std::string> customs_;
  bool inCellXfs_ = false;
};

// A Bool keeps 1 or 0 in number, and a Date keeps the workbook's serial date number.
struct Cell {
  enum Kind { Empty, Number, Date, Text, Bool } kind = Empty;
  double number = 0;
  std::string text;
};

// number is the row's 1-based number in the sheet; columns without a stored cell are absent from
// cells.
struct SheetRow {
  int64_t number = 0;
  std::map<int, Cell> cells;  // by column, 0 = A
};

// columnOf rejects any reference beyond this many columns.
constexpr int kMaxColumns = 16384;

// Reads the letters at the front of a reference as a base-26 column: "AB12" gives A=1 then
// 1*26+2=28, returned as 27. No leading letter, or a column past the last, gives -1; the check at
// each letter keeps a long run of letters from overflowing.
int columnOf(const std::string& ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (col > kMaxColumns) return -1;  // beyond the last column a workbook can have
  }
  return i == 0 ? -1 : col - 1;
}

// Collects a sheet's rows in document order with their non-empty cells by 0-based column. It keeps
// references to the shared strings and date styles, which must outlive it.
class SheetPart : public XmlWalk {
 public:
  SheetPart(const std::vector<std::string>& shared, const std::vector<bool>& dateStyle)
      : shared_(shared), dateStyle_(dateStyle) {}
  std::vector<SheetRow> rows;

  void start(const std::string& name, const char** attrs) override {
    if (name == "row") {
      SheetRow r;
      std::string n = attribute(attrs, "r");
      // A row without r follows the previous one, and a first row without it is row 1.
      r.number = n.empty() ? (rows.empty() ? 1 : rows.back().number + 1) : std::atoll(n.c_str());
      rows.push_back(std::move(r));
      nextColumn_ = 0;
    } else if (name == "c" && !rows.empty()) {
      std::string ref = attribute(attrs, "r");
      // A cell without r follows the previous cell of the row; a reference columnOf rejects gives
      // -1, and such a cell is dropped when it ends.
      column_ = ref.empty() ? nextColumn_ : columnOf(ref);
      nextColumn_ = column_ + 1;
      type_ = attribute(attrs, "t");
      std::string s = attribute(attrs, "s");
      style_ = s.empty() ? 0 : std::atoi(s.c_str());
      value_.clear();
      inCell_ = true;
    } else if (inCell_ && (name == "v" || (name == "t" && phonetic_ == 0))) {
      collecting_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }
  void end(const std::string& name) override {
    if (name == "v" || name == "t") collecting_ = false;
    else if (name == "rPh") --phonetic_;
    else if (name == "c" && inCell_) {
      inCell_ = false;
      if (column_ >= 0) {
        Cell cell = make();
        if (cell.kind != Cell::Empty) rows.back().cells[column_] = std::move(cell);
      }
    }
  }
  void text(const char* s, int n) override {
    if (collecting_) value_.append(s, static_cast<size_t>(n));
  }

 private:
  Cell make() const {
    Cell c;
    if (type_ == "s") {
      // A shared-string index that is missing or past the table's end gives an empty cell.
      size_t i = static_cast<size_t>(std::atoll(value_.c_str()));
      if (value_.empty() || i >= shared_.size()) return c;
      c.kind = Cell::Text;
      c.text = shared_[i];
    } else if (type_ == "str" || type_ == "inlineStr") {
      c.kind = Cell::Text;
      c.text = value_;
    } else if (type_ == "b") {
      c.kind = Cell::Bool;
      // Only "1" reads as true.
      c.number = value_ == "1" ? 1 : 0;
    } else if (type_ == "e" || value_.empty()) {
      return c;  // an error value (#N/A) reads as no value
    } else if (type_ == "d") {
      c.kind = Cell::Text;  // an ISO date text; spreadsheet programs write numbers instead
      c.text = value_;
    } else {
      char* endp = nullptr;
      c.number = std::strtod(value_.c_str(), &endp);
      c.kind = style_ >= 0 && static_cast<size_t>(style_) < dateStyle_.size() && dateStyle_[static_cast<size_t>(style_)]
                   ? Cell::Date
                   : Cell::Number;
    }
    return c;
  }

  const std::vector<std::string>& shared_;
  const std::vector<bool>& dateStyle_;
  int nextColumn_ = 0, column_ = -1, style_ = 0, phonetic_ = 0;
  std::string type_, value_;
  bool inCell_ = false, collecting_ = false;
};

// Non-text headers print with 15 significant digits, so 2024 gives "2024" and 1.5 gives "1.5"; a
// true boolean gives "1".
std::string headerText(const Cell& c) {
  if (c.kind == Cell::Text) return vb::Trim(c.text);
  if (c.kind == Cell::Empty) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", c.number);
  return buf;
}

// Matches anywhere in the name, in any case: "Updated" and "Runtime" both count.
bool dateLikeName(const std::string& name) {
  std::string l = lower(name);
  return l.find("date") != std::string::npos || l.find("time") != std::string::npos;
}

// Empty cells, and any other kind, become Null.
vb::Variant cellValue(const Cell& c) {
  switch (c.kind) {
    case Cell::Number:
      return vb::Variant(c.number);
    case Cell::Date:
      return vb::Variant::Date(c.number);
    case Cell::Text:
      return vb::Variant(c.text);
    case Cell::Bool:
      return vb::Variant(c.number != 0);
    default:
      return vb::Variant::Null();
  }
}

// ---- writing -----------------------------------------------------------------------------------

void syncFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

const char* kReadOnlyText = "Cannot update. Database or object is read-only.";

}  // namespace

// The extension is compared in lower case; .xls counts here so that load can refuse it with an
// explanation.
bool isWorkbookFile(const std::filesystem::path& file) {
  std::string ext = lower(file.extension().string());
  return ext == ".xlsx" || ext == ".xlsm" || ext == ".xls";
}

// Returns the first lock file that exists beside the workbook, or an empty path; an error while
// checking counts as no lock file.
std::filesystem::path workbookLockFile(const std::filesystem::path& workbook) {
  const std::string name = workbook.filename().string();
  const std::filesystem::path folder = workbook.parent_path();
  std::error_code ec;
  // Excel keeps "~$" + the name beside the workbook, LibreOffice ".~lock." + the name + "#".
  const std::string candidates[] = {"~$" + name, ".~lock." + name + "#"};
  for (const std::string& c : candidates) {
    std::filesystem::path p = folder / c;
    if (std::filesystem::exists(p, ec)) return p;
  }
  return {};
}

namespace {

// The hidden write-back file's name before mkstemp's six characters: "Book.xlsx" gives
// ".Book.xlsx.writing-".
std::string writeFilePrefix(const std::filesystem::path& workbook) {
  return "." + workbook.filename().string() + ".writing-";
}

// A write-back file younger than this may be one whose writer has made it and not yet locked it.
constexpr std::chrono::seconds kWriteFileGrace{5};

}  // namespace

// Removes write-back files left behind by writers that ended early. A candidate must have the
// prefix plus exactly six characters, be a regular file and be older than the grace period; it is
// removed only when a non-blocking exclusive flock succeeds, since a live writer holds that lock.
// Paths are gathered first so the folder is not changed while it is being listed, and a folder
// that cannot be listed is skipped.
void removeStaleWriteFiles(const std::filesystem::path& workbook) {
  const std::string prefix = writeFilePrefix(workbook);
  const std::filesystem::path folder = workbook.parent_path().empty() ? "." : workbook.parent_path();
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!entry.is_regular_file(ec)) continue;
    const auto written = entry.last_write_time(ec);
    if (ec || std::filesystem::file_time_type::clock::now() - written < kWriteFileGrace) continue;
    stale.push_back(entry.path());
  }
  for (const std::filesystem::path& path : stale) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer still at work holds its file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove(path, ec);
    ::close(fd);
  }
}

// The file must exist as a regular file; leftover write files are cleared only when this backend
// may write. load raises when the workbook cannot be read.
WorkbookBackend::WorkbookBackend(const std::filesystem::path& file, bool readOnly) : file_(file), readOnly_(readOnly) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) raise(err::EngineFailure, "Could not find file '" + file.string() + "'.");
  if (!readOnly_) removeStaleWriteFiles(file_);
  load();
}

// A destructor must not throw, so errors from close are swallowed.
WorkbookBackend::~WorkbookBackend() {
  try {
    close();
  } catch (...) {
  }
}

bool WorkbookBackend::isOpen() const { return memory_ && memory_->isOpen(); }

// Closing the memory database discards all loaded rows, and isOpen then reports false.
void WorkbookBackend::close() {
  // Changes of a transaction still open are dropped, as a database drops them.
  if (memory_) memory_->close();
  outermost_ = 0;
  changed_ = false;
}

// Errors are ignored, so a file that cannot be read gets the library's error values; the stamp
// then differs from the one taken at load.
WorkbookBackend::Stamp WorkbookBackend::stampNow() const {
  std::error_code ec;
  Stamp s;
  s.time = std::filesystem::last_write_time(file_, ec);
  s.size = std::filesystem::file_size(file_, ec);
  return s;
}

// Builds a complete new memory database and replaces memory_ only at the end, so a failure while
// reading leaves the previous load in use.
void WorkbookBackend::load() {
  {
    // The stream is scoped so that it is closed before libzip opens the file.
    std::ifstream in(file_, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    if (static_cast<unsigned char>(magic[0]) == 0xD0 && static_cast<unsigned char>(magic[1]) == 0xCF &&
        static_cast<unsigned char>(magic[2]) == 0x11 && static_cast<unsigned char>(magic[3]) == 0xE0)
      notAnXlsx(file_, "it is in the legacy Excel 97-2003 form (.xls).");
    if (lower(file_.extension().string()) == ".xls") notAnXlsx(file_, "it is named as a legacy Excel 97-2003 file (.xls).");
  }
  // The stamp is taken before reading: a save by another program during the read then differs from
  // it and is caught by the next check.
  const Stamp stamp = stampNow();
  int zipError = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(file_.c_str(), ZIP_RDONLY, &zipError));
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, zipError);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    notAnXlsx(file_, "it is not a zip of workbook parts (" + why + ").");
  }
  std::string data;
  // Only the workbook part is required. Without relationships no sheet finds its part, without
  // shared strings "s" cells read empty, and without styles no cell reads as a date.
  if (!readPart(zip.get(), "xl/workbook.xml", data)) notAnXlsx(file_, "it has no part 'xl/workbook.xml'.");
  WorkbookPart workbook;
  workbook.parse(data, file_, "xl/workbook.xml");
  RelsPart rels;
  if (readPart(zip.get(), "xl/_rels/workbook.xml.rels", data)) rels.parse(data, file_, "xl/_rels/workbook.xml.rels");
  SharedStringsPart shared;
  if (readPart(zip.get(), "xl/sharedStrings.xml", data)) shared.parse(data, file_, "xl/sharedStrings.xml");
  StylesPart styles;
  if (readPart(zip.get(), "xl/styles.xml", data)) styles.parse(data, file_, "xl/styles.xml");

  auto memory = std::make_unique<SqliteBackend>(SqliteBackend::InMemory{});
  std::vector<std::string> order;
  // All tables and rows are added in one transaction and commit together.
  TxnId t = memory->begin();
  for (const SheetRef& ref : workbook.sheets) {
    // Every sheet's name is kept, including sheets that give no table, so a write-back keeps them
    // as empty sheets.
    order.push_back(ref.name);
    auto target = rels.targets.find(ref.relId);
    if (target == rels.targets.end()) continue;  // a chart sheet or a broken link: no table
    std::string part = target->second;
    // An absolute target is taken from the zip's root, a relative one from xl/:
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    if (!part.empty() && part[0] == '/') part = part.substr(1);
    else part = "xl/" + part;
    if (!readPart(zip.get(), part, data)) notAnXlsx(file_, "its sheet '" + ref.name + "' has no part '" + part + "'.");
    SheetPart sheet(shared.strings, styles.dateStyle);
    sheet.parse(data, file_, part);
    if (sheet.rows.empty()) continue;  // an empty sheet is kept, but is no table

    // The first row names the columns; a blank or repeated name becomes F and the column number.
    int width = 0;
    // The width is one past the highest stored column of any row, header included: cells in A and
    // D give 4.
    for (const SheetRow& r : sheet.rows)
      if (!r.cells.empty()) width = std::max(width, r.cells.rbegin()->first + 1);
    if (width == 0) continue;
    std::vector<std::string> names;
    std::set<std::string> seen;
    const SheetRow& header = sheet.rows.front();
    for (int c = 0; c < width; ++c) {
      auto it = header.cells.find(c);
      std::string n = it == header.cells.end() ? "" : headerText(it->second);
      // Names compare case-insensitively. Headers "Name", blank and "name" give Name, F2 and F3;
      // generated names are recorded too, so a later header that repeats one of them is renamed
      // the same way.
      if (n.empty() || seen.count(lower(n))) n = "F" + std::to_string(c + 1);
      seen.insert(lower(n));
      names.push_back(n);
    }
    // A column's type from its cells: dates where date-formatted numbers are, text where only
    // texts are, numbers otherwise; an empty column named as a date or time is a date column.
    std::string create = "CREATE TABLE " + quoteName(ref.name) + " (";
    std::vector<bool> dateColumn(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) {
      bool date = false, number = false, text = false;
      // Row 0 is the header and does not count toward a column's type.
      for (size_t r = 1; r < sheet.rows.size(); ++r) {
        auto it = sheet.rows[r].cells.find(c);
        if (it == sheet.rows[r].cells.end()) continue;
        date |= it->second.kind == Cell::Date;
        number |= it->second.kind == Cell::Number || it->second.kind == Cell::Bool;
        text |= it->second.kind == Cell::Text;
      }
      dateColumn[static_cast<size_t>(c)] = date || (!number && !text && dateLikeName(names[static_cast<size_t>(c)]));
      // Mixed text and numbers give NUMERIC; TEXT only when there is text and no numbers; a column
      // with any date is DATETIME whatever else it holds.
      const char* type = dateColumn[static_cast<size_t>(c)] ? "DATETIME" : text && !number ? "TEXT" : "NUMERIC";
      create += (c ? ", " : "") + quoteName(names[static_cast<size_t>(c)]) + " " + type;
    }
    memory->run(create + ");");
    // Reused for every row; each element is set again before each insert.
    std::vector<vb::Variant> values(static_cast<size_t>(width));
    for (size_t r = 1; r < sheet.rows.size(); ++r) {
      // A row element whose cells were all empty has no stored cells and gives no record.
      if (sheet.rows[r].cells.empty()) continue;  // a blank row is no record
      for (int c = 0; c < width; ++c) {
        auto it = sheet.rows[r].cells.find(c);
        vb::Variant& v = values[static_cast<size_t>(c)];
        if (it == sheet.rows[r].cells.end()) {
          v = vb::Variant::Null();
        } else if (dateColumn[static_cast<size_t>(c)] &&
                   (it->second.kind == Cell::Date || it->second.kind == Cell::Number)) {
          // A workbook keeps 16 digits of a number, a time of day needs 17 to come back as the same
          // double: the layer's dates are whole seconds, so rounding to them restores it exactly.
          v = vb::Variant::Date(vb::roundToSecond(it->second.number));
        } else {
          v = cellValue(it->second);
        }
      }
      memory->insertRow(ref.name, names, values);
    }
  }
  memory->commit(t);
  // With writes forbidden on the memory database, the engine itself refuses any statement that
  // writes.
  if (readOnly_) memory->run("PRAGMA query_only=1;");
  // Rows and keys of the earlier load end here; the new generation makes innerKey refuse keys
  // handed out before.
  if (memory_) memory_->close();
  memory_ = std::move(memory);
  ++generation_;
  sheetOrder_ = std::move(order);
  loaded_ = stamp;
}

// Only outside a transaction: a reload would discard the changes a transaction holds.
void WorkbookBackend::reloadIfChanged() {
  // Another program saved the workbook since it was loaded: work on its rows, not on ours.
  if (!memory_->inTransaction() && !(stampNow() == loaded_)) load();
}

// Checks in order: open, opened for writing, then no lock file beside the workbook.
void WorkbookBackend::requireWritable() const {
  if (!isOpen()) raiseNotAllowed();
  if (readOnly_) raise(err::EngineFailure, kReadOnlyText);
  std::filesystem::path lock = workbookLockFile(file_);
  if (!lock.empty())
    raise(err::EngineFailure, "The workbook '" + file_.string() + "' is open in another program (its lock file '" +
                                  lock.filename().string() +
                                  "' is there); nothing was written to it. Close the workbook in that program "
                                  "and run again.");
}

// Runs one change. Inside an open transaction it only marks the workbook changed, and the
// outermost commit writes the file. Otherwise the change gets its own level, and the file is
// written before that level commits, so a failed write rolls the rows back too. work must return a
// value, since its result is returned.
template <class Work>
auto WorkbookBackend::changing(Work work) {
  requireWritable();
  if (memory_->inTransaction()) {
    changed_ = true;
    return work();
  }
  // No reload here: the row keys the change uses were read from the rows now in memory. A file
  // saved elsewhere meanwhile makes the write-back refuse instead.
  TxnId t = memory_->begin();
  try {
    auto result = work();
    writeBack();
    memory_->commit(t);
    return result;
  } catch (...) {
    if (memory_->isOpen(t)) memory_->rollback(t);
    throw;
  }
}

// Keys of the rows given back carry the current load's generation.
QueryResult WorkbookBackend::run(const std::string& sql, RowUse use) {
  QueryResult r = runInMemory(sql, use);
  for (RowKey& k : r.keys) k = outerKey(k);
  return r;
}

// Outside a transaction it first picks up a save by another program.
QueryResult WorkbookBackend::runInMemory(const std::string& sql, RowUse use) {
  if (!isOpen()) raiseNotAllowed();
  if (!memory_->inTransaction()) reloadIfChanged();
  if (readOnly_) return memory_->run(sql, use);
  // A select changes nothing: it needs neither a writable workbook nor a write-back. Whether a
  // statement writes is left to the engine: it runs with writes forbidden first when the workbook
  // may not be written.
  std::filesystem::path lock = workbookLockFile(file_);
  // With a lock file present a select still works; a statement that writes fails in the engine,
  // and that failure is turned into requireWritable's message naming the lock file. Writes are
  // allowed again on both paths.
  if (!lock.empty()) {
    memory_->run("PRAGMA query_only=1;");
    try {
      QueryResult r = memory_->run(sql, use);
      memory_->run("PRAGMA query_only=0;");
      return r;
    } catch (const vb::Error& e) {
      memory_->run("PRAGMA query_only=0;");
      if (lower(e.description()).find("readonly") != std::string::npos) requireWritable();
      throw;
    }
  }
  if (memory_->inTransaction()) {
    QueryResult r = memory_->run(sql, use);
    // A result without rows is taken as a statement that may have written, so the file is written
    // back.
    if (!r.hasRows) changed_ = true;
    return r;
  }
  TxnId t = memory_->begin();
  try {
    QueryResult r = memory_->run(sql, use);
    if (!r.hasRows) writeBack();
    memory_->commit(t);
    return r;
  } catch (...) {
    if (memory_->isOpen(t)) memory_->rollback(t);
    throw;
  }
}

// A row key carries the load it was read from: rows read again from a file saved elsewhere may
// sit under other keys, and a key of an earlier load must not change one of them.
RowKey WorkbookBackend::outerKey(RowKey key) const { return static_cast<RowKey>(generation_ << kKeyBits) | key; }

RowKey WorkbookBackend::innerKey(RowKey key) const {
  if (static_cast<uint64_t>(key) >> kKeyBits != generation_)
    raise(err::EngineFailure, "The workbook '" + file_.string() +
                                  "' was read again after another program saved it; the rows this change was "
                                  "made on are no longer current, so nothing was written. Run again.");
  return key & ((RowKey{1} << kKeyBits) - 1);
}

RowKey WorkbookBackend::insertRow(const std::string& table, const std::vector<std::string>& columns,
                                  const std::vector<vb::Variant>& values) {
  return outerKey(changing([&] { return memory_->insertRow(table, columns, values); }));
}

RowKey WorkbookBackend::updateRow(const std::string& table, RowKey key, const std::vector<std::string>& columns,
                                  const std::vector<vb::Variant>& values) {
  // The key is checked before any work, so a key from an earlier load changes nothing.
  const RowKey inner = innerKey(key);
  return outerKey(changing([&] { return memory_->updateRow(table, inner, columns, values); }));
}

void WorkbookBackend::deleteRow(const std::string& table, RowKey key) {
  const RowKey inner = innerKey(key);
  // Returns 0 only because changing needs a result.
  changing([&] {
    memory_->deleteRow(table, inner);
    return 0;
  });
}

// Only the outermost level checks the lock file and reloads, so a writer's whole pass works on
// current rows and is refused before its first change.
TxnId WorkbookBackend::begin() {
  if (!isOpen()) raiseNotAllowed();
  const bool outermost = !memory_->inTransaction();
  // A writer's pass is refused before it deletes anything when another program holds the file.
  if (outermost && !readOnly_) {
    requireWritable();
    reloadIfChanged();
  }
  TxnId t = memory_->begin();
  if (outermost) {
    outermost_ = t;
    changed_ = false;
  }
  return t;
}

void WorkbookBackend::commit(TxnId level) {
  if (!isOpen()) raiseNotAllowed();
  // Only the outermost level's commit writes the file, and only when something changed; inner
  // levels just commit in memory.
  if (level == outermost_ && memory_->isOpen(level)) {
    // The file first: when it cannot be written, the level stays open for its holder to roll back.
    if (changed_) writeBack();
    memory_->commit(level);
    outermost_ = 0;
    changed_ = false;
    return;
  }
  memory_->commit(level);
}

void WorkbookBackend::rollback(TxnId level) {
  if (!isOpen()) raiseNotAllowed();
  memory_->rollback(level);
  // Once no level is left open, the next begin starts a fresh outermost pass.
  if (!memory_->inTransaction()) {
    outermost_ = 0;
    changed_ = false;
  }
}

bool WorkbookBackend::isOpen(TxnId level) const { return memory_ && memory_->isOpen(level); }
bool WorkbookBackend::inTransaction() const { return memory_ && memory_->inTransaction(); }
bool WorkbookBackend::transactionLost() const { return memory_ && memory_->transactionLost(); }

// Writes every table to a new file and renames it over the workbook. It refuses when the file's
// stamp differs from the one taken at load, so another program's save is never overwritten.
void WorkbookBackend::writeBack() {
  requireWritable();
  if (!(stampNow() == loaded_))
    raise(err::EngineFailure, "The workbook '" + file_.string() +
                                  "' was changed by another program while this one was writing to it; nothing was "
                                  "written, so that its changes are kept. Run again to write the values.");
  // The tables in the workbook's sheet order, then any made since.
  std::vector<std::string> tables;
  std::set<std::string> present;
  // Ordered by rowid, sqlite_master lists tables in the order they were made.
  QueryResult names = memory_->run("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid;", RowUse::ReadOnly);
  for (size_t r = 0; r < names.rowCount(); ++r) present.insert(names.cells[r].toString());
  // Sheets keep the workbook's order and tables made since are added at the end; a sheet without a
  // table is written empty.
  std::vector<std::string> sheets = sheetOrder_;
  for (size_t r = 0; r < names.rowCount(); ++r) {
    std::string n = names.cells[r].toString();
    if (std::find(sheets.begin(), sheets.end(), n) == sheets.end()) sheets.push_back(n);
  }

  // The temporary file sits in the workbook's folder, so the rename stays on one file system and
  // replaces the workbook in one step.
  std::string pattern = (file_.parent_path() / (writeFilePrefix(file_) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0)
    raise(err::EngineFailure, "The workbook '" + file_.string() + "' cannot be written: no temporary file can be made "
                                  "in its folder (" + std::strerror(errno) + ").");
  // Held until the file is renamed over the workbook: an opener then knows it is not stale.
  ::flock(fd, LOCK_EX);
  const std::filesystem::path temp(buffer.data());
  // On any exit before keep is set the temporary file is removed; the descriptor, and with it the
  // lock, is always released.
  struct TempGuard {
    std::filesystem::path path;
    int fd;
    bool keep = false;
    ~TempGuard() {
      std::error_code ec;
      if (!keep) std::filesystem::remove(path, ec);
      ::close(fd);
    }
  } guard{temp, fd};

  // Raises, so control never continues past a call to it; the guard then removes the temporary
  // file.
  auto failed = [&](const std::string& why) {
    raise(err::EngineFailure, "The workbook '" + file_.string() + "' could not be written (" + why +
                                  "); it is left as it was.");
  };
  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) failed("the workbook writer could not start");
  lxw_format* dateFormat = workbook_add_format(wb);
  // Dates are written as numbers with a format that has day, month and year codes, so
  // dateFormatCode reads them back as dates.
  format_set_num_format(dateFormat, "mm/dd/yyyy hh:mm:ss");
  lxw_error error = LXW_NO_ERROR;
  std::string why;
  for (const std::string& sheet : sheets) {
    // libxlsxwriter returns null for a sheet name it refuses; the loop stops and the error is
    // raised after the workbook is closed.
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.c_str());
    if (!ws) {
      why = "the sheet name '" + sheet + "' cannot be written";
      break;
    }
    if (!present.count(sheet)) continue;
    // Rows go out in rowid order, below a header row of the column names.
    QueryResult rows = memory_->run("SELECT * FROM " + quoteName(sheet) + " ORDER BY rowid;", RowUse::ReadOnly);
    const size_t n = rows.columns.size();
    for (size_t c = 0; c < n && !error; ++c)
      error = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), rows.columns[c].name.c_str(), nullptr);
    for (size_t r = 0; r < rows.rowCount() && !error; ++r) {
      for (size_t c = 0; c < n && !error; ++c) {
        const vb::Variant& v = rows.cells[r * n + c];
        const auto row = static_cast<lxw_row_t>(r + 1);
        const auto col = static_cast<lxw_col_t>(c);
        const auto& st = v.storage();
        // Null and Empty values leave the cell blank, which reads back as no value.
        if (v.isNull() || std::holds_alternative<vb::EmptyTag>(st)) continue;
        if (const auto* d = std::get_if<vb::DateTag>(&st)) error = worksheet_write_number(ws, row, col, d->value, dateFormat);
        else if (const auto* t = std::get_if<std::string>(&st)) error = worksheet_write_string(ws, row, col, t->c_str(), nullptr);
        else if (const auto* b = std::get_if<bool>(&st)) error = worksheet_write_boolean(ws, row, col, *b, nullptr);
        else error = worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
      }
    }
    if (error) break;
  }
  // workbook_close writes the file and frees the writer, so it runs even after an error; a refused
  // sheet name is reported first, then a write error, then a close error.
  lxw_error closed = workbook_close(wb);
  if (why.empty() && error) why = lxw_strerror(error);
  if (why.empty() && closed) why = lxw_strerror(closed);
  if (!why.empty()) failed(why);
  // The contents reach the disk before the rename makes them the workbook.
  syncFile(temp);
  // Keep the old file's permissions: mkstemp makes the temporary file readable by its owner only.
  std::error_code ec;
  std::filesystem::permissions(temp, std::filesystem::status(file_, ec).permissions(), ec);
  // Called with the finished temporary file just before it replaces the workbook.
  if (beforeRename_) beforeRename_(temp);
  // On failure the raise leaves the workbook untouched and the guard removes the temporary file.
  if (::rename(temp.c_str(), file_.c_str()) != 0) failed(std::string("rename: ") + std::strerror(errno));
  guard.keep = true;
  // Syncing the folder makes the rename itself durable.
  syncFile(file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path());
  // The new stamp keeps this backend's own write from being taken for another program's save.
  loaded_ = stampNow();
}

}  // namespace fw::db
