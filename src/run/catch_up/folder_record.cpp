/*
 * Reads, reports and writes the text files a FolderRecord describes in the program folder. Read or
 * write failures go to the session's error log with the record's own consequence text and are not
 * thrown.
 */
#include "run/catch_up/folder_record.h"

#include <exception>

#include "common/text.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw {

std::vector<std::string> readRecordRows(Session& s, const FolderRecord& record) {
  const std::filesystem::path path = s.inProgramFolder(record.name);
  // A missing file is no error: it gives no rows and logs nothing.
  if (!vb::fileExists(path)) return {};
  std::string text;
  try {
    text = vb::readAllBytes(path);
  } catch (const std::exception& e) {
    s.errlog.writeLine(path.string() + " cannot be read (" + vb::describe(e) + "); " + record.notRead + ".");
    return {};
  }
  std::vector<std::string> rows;
  for (std::string row : vb::Split(text, "\n")) {
    // Rows are written with CRLF ends and split on "\n", so each keeps a trailing '\r' until it is
    // dropped here.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // rfind(headStart, 0) is a prefix test, so this skips the head and any older head that starts
    // the same way.
    if (row.empty() || row.rfind(record.headStart, 0) == 0) continue;
    rows.push_back(std::move(row));
  }
  return rows;
}

void sayRowsNotRead(Session& s, const FolderRecord& record, int32_t unread) {
  if (unread <= 0) return;
  s.errlog.writeLine(s.inProgramFolder(record.name).string() + ": " + std::to_string(unread) +
                     (unread == 1 ? " line is" : " lines are") + " not the program's record of " +
                     record.rowName + "; " + record.notRead + ".");
}

void writeRecord(Session& s, const FolderRecord& record, const std::vector<std::string>& rows) {
  const std::filesystem::path path = s.inProgramFolder(record.name);
  try {
    // With no rows, the file is removed instead of being written with only a head. Only a regular
    // file is removed, since symlink_status does not follow a link.
    if (rows.empty()) {
      if (std::filesystem::symlink_status(path).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(path);
      return;
    }
    std::string text = std::string(record.head) + kCrLf;
    for (const std::string& row : rows) text += row + kCrLf;
    vb::writeAllBytes(path, text);
  } catch (const std::exception& e) {
    s.errlog.writeLine(path.string() + " was not written (" + vb::describe(e) + "); " + record.notWritten +
                       ".");
  }
}

}  // namespace fw
