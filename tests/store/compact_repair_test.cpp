// Daily compaction with its backup: run in a temporary program folder.
#include <gtest/gtest.h>

#include "platform/vb/error.h"
#include "store/compact_repair.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using testing::countRows;
using testing::execSql;
using testing::makeHdb;

// Each test gets a temporary folder holding Basin.mdb with two rday rows, with DAO chosen. The
// backup folder is BatchBackup beside the database, and CompactRepair creates it when it is
// missing.
struct CompactTest : ::testing::Test {
  testing::TestSession t;
  Session& s = t.s;
  fs::path db;
  fs::path backupFolder;

  void SetUp() override {
    db = makeHdb(t.folder.path(), "Basin.mdb");
    execSql(db,
            "insert into rday values (1001, #06/01/2024#, 12.5, 2); insert into rday values (1001, "
            "#06/02/2024#, 13, 2)");
    s.store.HdbFile = db.string();
    s.store.HdbUseDAO = true;
    backupFolder = t.folder.path() / "BatchBackup";
  }
  int storedRows(const fs::path& file) { return countRows(file, "select * from rday"); }
  // The exact LastError text when a *_new file is already in the backup folder. It begins with the
  // database's full path.
  std::string corrupted() const {
    return db.string() +
           " may be corrupted.  Copy your *_backup.mdb to a safe location before proceeding...  Then delete "
           "the "
           "*_new.mdb and try Compact & Repair again.";
  }
};

// One run leaves the compacted database in place with its rows, makes a *_backup copy and leaves
// no *_new file. A second run replaces the backup with the database as it then stands, with 3
// rows.
TEST_F(CompactTest, CompactsAndKeepsTheOldFileAsBackup) {
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(storedRows(db), 2);
  EXPECT_TRUE(fs::exists(backupFolder / "Basin_backup.mdb"));
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_new.mdb"));
  EXPECT_EQ(storedRows(backupFolder / "Basin_backup.mdb"), 2);

  // The next day the old backup gives way to the database of that day.
  execSql(db, "insert into rday values (1001, #06/03/2024#, 14, 2)");
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(storedRows(db), 3);
  EXPECT_EQ(storedRows(backupFolder / "Basin_backup.mdb"), 3);
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_new.mdb"));
}

// A leftover Basin_new.mdb stops CompactRepair with the corrupted message. The database keeps its
// rows, no backup is made, and the leftover file keeps its contents.
TEST_F(CompactTest, ALeftoverNewFileStopsBeforeAnythingIsTouched) {
  fs::create_directory(backupFolder);
  testing::writeFile(backupFolder / "Basin_new.mdb", "partial");
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, corrupted());
  EXPECT_EQ(storedRows(db), 2);
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_backup.mdb"));
  EXPECT_EQ(testing::readFile(backupFolder / "Basin_new.mdb"), "partial");
}

TEST_F(CompactTest, AFailedFinalRenameMovesTheDatabaseBack) {
  CompactFileOps ops = systemFileOps();
  const auto real = ops.rename;
  // The wrapper fails only when the compacted copy is moved, so every other rename still goes
  // through to the real one.
  ops.rename = [&](const fs::path& from, const fs::path& to) {
    if (from.filename() == "Basin_new.mdb") vb::raise(vb::err::PathFileAccess);
    real(from, to);
  };
  CompactRepair(s, ops);
  EXPECT_EQ(s.run.LastError, "CompactRepair: Path/File access error");
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(storedRows(db), 2);
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_backup.mdb"));
  // The compacted copy stays and holds later attempts until someone looks at it.
  EXPECT_TRUE(fs::exists(backupFolder / "Basin_new.mdb"));
  // LastError is cleared so the next message is that run's own. The leftover copy makes that run
  // stop.
  s.run.LastError.clear();
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, corrupted());
}

// The base name is cut at the first dot, so a.b.mdb backs up as a_backup.mdb. A file name with no
// dot fails with the invalid-argument error, and the database keeps its rows.
TEST_F(CompactTest, BaseNameIsCutAtTheFirstDot) {
  const fs::path dotted = t.folder.path() / "a.b.mdb";
  fs::rename(db, dotted);
  s.store.HdbFile = dotted.string();
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_TRUE(fs::exists(backupFolder / "a_backup.mdb"));
  EXPECT_EQ(storedRows(dotted), 2);

  const fs::path plain = t.folder.path() / "basin";
  fs::rename(dotted, plain);
  s.store.HdbFile = plain.string();
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, "CompactRepair: Invalid procedure call or argument");
  EXPECT_EQ(storedRows(plain), 2);
}

TEST_F(CompactTest, ADatabaseInUseIsLeftAlone) {
  // The file is opened through a DAO engine before the run. CompactRepair then reports an error
  // with its prefix, and the wording after the prefix is not fixed. The database, the backup and
  // the new file are all left as they were.
  s.store.DaoEngine.emplace();
  db::DaoDatabase open = s.store.DaoEngine->OpenDatabase(db.string());
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError.rfind("CompactRepair: ", 0), 0u) << s.run.LastError;
  EXPECT_GT(s.run.LastError.size(), std::string("CompactRepair: ").size());
  open.Close();
  EXPECT_EQ(storedRows(db), 2);
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_backup.mdb"));
  EXPECT_FALSE(fs::exists(backupFolder / "Basin_new.mdb"));
}

}  // namespace
}  // namespace fw
