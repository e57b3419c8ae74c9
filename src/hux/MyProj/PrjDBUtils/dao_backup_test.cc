/*
 * Runs BackupTable and RestoreTable against real tables and compares both the text and the rows
 * that come back. The fixture supplies a table of its own in table_ along with Exec, Row, Count
 * and Text for setting up and looking at rows; tests that need other columns create a second table
 * and drop it at the end.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

class DAOBackupTest : public testing::DAOTest {
 protected:
  std::string TableSchema() override { return "(id INT PRIMARY KEY, name VARCHAR(40), code VARCHAR(40))"; }
};

TEST_F(DAOBackupTest, BackupAndRestoreIntoAnEmptyCopy) {
  Exec("INSERT INTO " + table_ + " VALUES (1,'a\"b',NULL),(2,'x','y')");
  DAOHelperPtr d = Dao();
  std::ostringstream out;
  ASSERT_FALSE(d->BackupTable(out, table_, ""));
  // The empty key list leaves the comma at the end of the head line, and NULL is written as null,
  // apart from an empty string.
  EXPECT_EQ(out.str(), table_ + ",\r\nid,name,code\r\n[\"1\",\"a\\\"b\",null]\r\n[\"2\",\"x\",\"y\"]\r\n\r\n");

  Exec("DELETE FROM " + table_);
  std::istringstream in(out.str());
  std::vector<std::string> seen;
  auto [n, err] = d->RestoreTable(
      in,
      [&](DAOHelper&, const Columns& cols) {
        seen = cols;
        return true;
      },
      nullptr);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(seen, (Columns{"id", "name", "code"}));
  EXPECT_EQ(Row(1), "1|a\"b|NULL");
  EXPECT_EQ(Row(2), "2|x|y");

  std::ostringstream none;
  Exec("DELETE FROM " + table_);
  ASSERT_FALSE(d->BackupTable(none, table_, "id"));
  EXPECT_EQ(none.str(), "\r\n");
}

// The first section has a key, so row 1 is updated and row 2 inserted; the second has none and
// only inserts. "not json" is reported but not counted, which makes 2 + 2 = 4.
TEST_F(DAOBackupTest, RestoreByKeyDropsUnknownColumnsAndCountsSections) {
  Exec("INSERT INTO " + table_ + " VALUES (1,'old','c')");
  const std::string other = db_utils::testing::UniqueName("bk");
  Exec("CREATE TABLE " + other + " (k INT PRIMARY KEY, v INT)");
  const std::string text = table_ + ",id\r\nid,name,gone\r\n[1,\"new\",5]\r\n[2,null]\r\nnot json\r\n\r\n" + other +
                           ",\r\nk,v\r\n[1,10]\r\n[2,20]";  // no blank line at the end
  std::istringstream in(text);
  std::vector<std::string> failures;
  DAOHelperPtr d = Dao();
  auto [n, err] = d->RestoreTable(in, nullptr, [&](const std::string& t, const corekit::Error&) {
    failures.push_back(t);
    return true;
  });
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(failures, (std::vector<std::string>{"not json"}));
  // "code" is not in the text, so the update leaves its old value "c".
  EXPECT_EQ(Row(1), "1|new|c");
  EXPECT_EQ(Row(2), "2|NULL|NULL");
  EXPECT_EQ(Text("SELECT SUM(v) FROM " + other), "30");
  EXPECT_EQ(d->Updatetable, other);
  Exec("DROP TABLE " + other);
}

// The first head fails the table name check and its row is skipped. In the second section the
// commas split the column line into three names, of which only "id" is a column, so the row
// inserts the id alone.
TEST_F(DAOBackupTest, RestoreRefusesHostileNamesInTheText) {
  std::istringstream in(table_ + "; DROP TABLE x,\r\nid\r\n[1]\r\n\r\n" + table_ +
                        ",\r\nid,name) VALUES(9,'x'); --\r\n[2,\"y\"]\r\n\r\n");
  std::vector<std::string> failures;
  DAOHelperPtr d = Dao();
  auto [n, err] = d->RestoreTable(in, nullptr, [&](const std::string&, const corekit::Error& e) {
    failures.push_back(e.Error());
    return true;
  });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(failures.size(), 1u);  // the head; the bad column is not a column of the table anyway
  EXPECT_EQ(Row(2), "2|NULL|NULL");
  EXPECT_EQ(Count(), 1);
}

TEST_F(DAOBackupTest, RowsLongerThanAReadPieceRestoreWhole) {
  const std::string other = db_utils::testing::UniqueName("bk");
  ASSERT_FALSE(Exec("CREATE TABLE " + other + " (id INT PRIMARY KEY, body MEDIUMTEXT)").err);
  const std::string body(10000, 'x');
  ASSERT_FALSE(Exec("INSERT INTO " + other + " VALUES (1,'" + body + "'),(2,'short')").err);
  DAOHelperPtr d = Dao();
  std::ostringstream out;
  ASSERT_FALSE(d->BackupTable(out, other, ""));
  Exec("DELETE FROM " + other);
  std::istringstream in(out.str());
  // Both callbacks are optional; here neither is given.
  auto [n, err] = d->RestoreTable(in, nullptr, nullptr);
  EXPECT_FALSE(err) << err.Error();
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Text("SELECT LENGTH(body) FROM " + other + " WHERE id=1"), "10000");
  Exec("DROP TABLE " + other);
}

// The filler alone has the length of the bound, so the quotes and brackets push the line past it.
// Row 1 stays and row 3 is never read.
TEST_F(DAOBackupTest, ALinePastTheBoundEndsTheRestoreWithAnError) {
  const std::string text = table_ + ",\r\nid,name\r\n[1,\"a\"]\r\n[2,\"" +
                           std::string(static_cast<size_t>(kMaxRestoreLine), 'y') + "\"]\r\n[3,\"c\"]\r\n\r\n";
  std::istringstream in(text);
  auto [n, err] = Dao()->RestoreTable(in, nullptr, nullptr);
  EXPECT_EQ(err.Error(), "备份行超过16777216字节");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Count(), 1);
}

TEST_F(DAOBackupTest, BackupReportsAFailingStatementOrWriter) {
  DAOHelperPtr d = Dao();
  std::ostringstream out;
  corekit::Error err = d->BackupTable(out, table_ + "_missing", "");
  // 1146 is MySQL's error for a table that does not exist. The query fails before a row arrives,
  // so nothing has been written.
  EXPECT_NE(err.Error().find("Error 1146"), std::string::npos) << err.Error();
  EXPECT_EQ(out.str(), "");

  // A row is needed for the row callback to run on the broken stream.
  Exec("INSERT INTO " + table_ + " (id) VALUES (1)");
  std::ostream broken(nullptr);  // no buffer: every write fails
  EXPECT_EQ(d->BackupTable(broken, table_, "").Error(), "备份表[" + table_ + "]写入失败");
}

}  // namespace
}  // namespace PrjDBUtils
