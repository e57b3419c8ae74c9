/*
 * Checks literals in two ways: by comparing the rendered text, and by storing them on a MySQL
 * server and reading them back. The round trip runs on a plain session, on one whose sql_mode was
 * changed, and on a pool set to noBackslashEscapes. The dbtype given to RoundTrip has to fit the
 * pool's mode, because that mode decides whether the server reads a backslash as an escape.
 */
#include "hux/goutils/db-utils/sql_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/time.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/db-utils/sql_pool.h"

namespace db_utils {
namespace {

TEST(ToSQLValTest, RendersEveryKind) {
  // The "local time" case needs a known zone: 07:08:09 UTC is 15:08:09 in Shanghai. tzset makes
  // the C library take up the changed variable.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  struct Case {
    const char* name;
    // The C++ type put in here picks the branch of ToSQLValEx, hence the braces and suffixes in
    // the table: a plain 5 would be an int and come out quoted, int8_t{5} comes out bare.
    std::any value;
    std::string want;
  } cases[] = {
      {"none", std::any(), "NULL"},
      {"byte", corekit::Bytes(std::string("\xAB", 1)), "0xAB"},
      {"bytes", std::vector<uint8_t>{0x01, 0xFF}, "0x01FF"},
      {"empty bytes", corekit::Bytes(std::string()), "X''"},
      {"float", 1.5, "1.500000"},
      {"tiny float", 0.0000004, "0.000000"},
      {"big float", 1e20, "100000000000000000000.000000"},
      {"rounded", 0.1234567, "0.123457"},
      {"negative zero", -0.0, "-0.000000"},
      {"float32", 2.25f, "2.250000"},
      {"nan", std::nan(""), "NULL"},
      {"infinity", std::numeric_limits<double>::infinity(), "NULL"},
      {"minus infinity float32", -std::numeric_limits<float>::infinity(), "NULL"},
      {"int16 quoted", int16_t{5}, "'5'"},
      {"int32 quoted", int32_t{-7}, "'-7'"},
      {"int8 bare", int8_t{5}, "5"},
      {"int64 bare", int64_t{-3}, "-3"},
      {"empty text", std::string(), "''"},
      {"quote", std::string("O'Hara"), "'O''Hara'"},
      {"backslash", std::string("a'b\\c"), "'a''b\\\\c'"},
      {"invalid utf8", std::string("a\xFF"), "'a\xEF\xBF\xBD'"},
      {"now text", std::string("$now$"), "'$now$'"},
      {"utc time", corekit::Time::Date(2024, 5, 6, 7, 8, 9, 120000000, corekit::Zone::UTC()),
       "'2024-05-06 07:08:09'"},
      {"local time", corekit::Time::Date(2024, 5, 6, 7, 8, 9, 0, corekit::Zone::UTC()).Local(),
       "'2024-05-06 15:08:09'"},
      {"true", true, "1"},
      {"false", false, "0"},
      {"unsigned", uint64_t{7}, "'7'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToSQLVal(c.value), c.want);
  }
}

// Both escapings double the quote in a'b\c, but only the MySQL one doubles the backslash. The
// dbtype is compared by case, so "MSSQL" gets the MySQL form.
TEST(EscapeSQLStrTest, OnlyExactMssqlSelectsQuoteOnlyEscaping) {
  EXPECT_EQ(ToSQLValEx(std::string("a'b\\c"), "mssql"), "'a''b\\c'");
  EXPECT_EQ(ToSQLValEx(std::string("a'b\\c"), "MSSQL"), "'a''b\\\\c'");
  EXPECT_EQ(ToSQLValEx(std::string("a'b\\c"), ""), "'a''b\\\\c'");
  EXPECT_EQ(EscapeMSSQLStr("x\xFFy'"), "x\xEF\xBF\xBDy''");
}

// Hostile texts must come back from the server byte for byte: whatever the
// text holds, it cannot end its literal.
class LiteralRoundTripTest : public ::testing::Test {
 protected:
  // The explicit lengths keep the zero bytes, at which a plain literal would end. The texts must
  // be valid UTF-8, since an invalid byte is stored as U+FFFD and would not compare equal.
  static std::vector<std::string> HostileTexts() {
    return {"plain",
            "'",
            "''",
            "\\",
            "\\'",
            "'\\",
            "\\\\'';--",
            "a'); DROP TABLE t; --",
            std::string("nul\0inside", 10),
            std::string("\0", 1),
            "\\0\\n\\Z",
            "line\nbreak\r\ttab\x1a",
            "\xE4\xB8\xAD\xE6\x96\x87'\\",       // CJK then quote and backslash
            "\xF0\x9F\x98\x80 emoji '",           // 4-byte sequence
            "\xE9\x8C\xA6\\'",                    // trailing byte 0xA6 then backslash
            "\xEF\xBF\xBD",                       // U+FFFD itself
            "%_ like chars"};
  }

  // Stores every text through a literal and reads it back.
  void RoundTrip(const SqlDBPtr& db, std::string_view dbtype) {
    const std::string table = testing::UniqueName("lit");
    // The four-byte emoji needs utf8mb4; MySQL's three-byte utf8 cannot hold it.
    ASSERT_FALSE(db->Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY, v TEXT) CHARACTER SET utf8mb4").second);
    const auto texts = HostileTexts();
    for (size_t i = 0; i < texts.size(); i++) {
      SCOPED_TRACE(i);
      auto [res, err] = db->Exec("INSERT INTO " + table + " (id, v) VALUES (" + std::to_string(i) + "," +
                                 ToSQLValEx(texts[i], dbtype) + ")");
      ASSERT_FALSE(err) << err.Error();
      // The id alone would find the row. Comparing v as well makes the literal pass through a
      // WHERE clause, where a misread one would find nothing.
      auto [rows, qerr] = db->Query("SELECT v FROM " + table + " WHERE v=" + ToSQLValEx(texts[i], dbtype) +
                                    " AND id=" + std::to_string(i));
      ASSERT_FALSE(qerr) << qerr.Error();
      auto [v, serr] = GetRowFirstVal1(*rows);
      ASSERT_FALSE(serr);
      ASSERT_TRUE(v.has_value());
      // A collation can treat different texts as equal, so the bytes are compared too.
      EXPECT_EQ(std::any_cast<corekit::Bytes>(v).str(), texts[i]);
    }
    // One row for each text shows that no literal added or removed rows on its way.
    auto [rows, err] = db->Query("SELECT COUNT(*) FROM " + table);
    ASSERT_FALSE(err);
    auto [n, serr] = GetRowFirstVal1(*rows);
    EXPECT_EQ(std::any_cast<corekit::Bytes>(n).str(), std::to_string(texts.size()));
    db->Exec("DROP TABLE " + table);
  }
};

TEST_F(LiteralRoundTripTest, HostileTextsComeBackUnchanged) {
  QUORIN_REQUIRE_MYSQL(dsn);
  auto [db, err] = SqlOpen("mysql", dsn);
  ASSERT_FALSE(err);
  RoundTrip(db, "mysql");
}

TEST_F(LiteralRoundTripTest, SessionThatTurnedOffBackslashEscapesIsRestored) {
  QUORIN_REQUIRE_MYSQL(dsn);
  auto [db, err] = SqlOpen("mysql", dsn);
  ASSERT_FALSE(err);
  // The one idle connection is reused by the statements that follow.
  ASSERT_FALSE(db->Exec("SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'").second);
  // With a single connection open, the SET ran on the one that RoundTrip gets next. Backslash
  // escaping must be back on by then: without it the server would store the doubled backslash of a
  // literal as two characters, and the comparison would fail.
  ASSERT_EQ(db->GetStats().open, 1);
  RoundTrip(db, "mysql");
}

TEST_F(LiteralRoundTripTest, MssqlDialectRunsWithoutBackslashEscapes) {
  QUORIN_REQUIRE_MYSQL(dsn);
  SqlPoolSettings settings;
  // In this mode a backslash is an ordinary character to MySQL, so the quote-only "mssql" escaping
  // can be tried on a MySQL server.
  settings.noBackslashEscapes = true;
  auto [db, err] = SqlOpen("mysql", dsn, settings);
  ASSERT_FALSE(err);
  RoundTrip(db, "mssql");
}

}  // namespace
}  // namespace db_utils
