#pragma once
// A record the program folder keeps for the catch-up from run to run (the stations found silent,
// the days lines lack): a head line, then one row a station line ("DSID=..."). A record that
// cannot be read or written, and rows that are not the program's, are said in the error log with
// what that does to the lines; nothing else is lost.
#include <filesystem>
#include <string>
#include <vector>

namespace fw {

struct Session;

struct FolderRecord {
  const char* name;        // the file in the program folder ("Flumewright_Silent.txt")
  const char* headStart;   // rows beginning so are no line's (the head, an earlier one too)
  const char* head;        // the head written
  const char* rowName;     // what a row is: "a silent station"
  const char* notRead;     // what happens to the lines of rows not read: "their station lines catch up again"
  const char* notWritten;  // what happens when it is not written
};

// The rows of the record, its head left out; none when the file is not there or cannot be read.
std::vector<std::string> readRecordRows(Session& s, const FolderRecord& record);

// Says once how many of the record's rows were not the program's.
void sayRowsNotRead(Session& s, const FolderRecord& record, int32_t unread);

// Writes the head and the rows (each without its line end), or removes the file when there are
// none.
void writeRecord(Session& s, const FolderRecord& record, const std::vector<std::string>& rows);

}  // namespace fw
