#include "hux/goutils/db-utils/sql_args.h"

#include <gtest/gtest.h>

#include <string>

namespace db_utils {
namespace {

// A session without backslash escapes reads a backslash as a plain
// character, in the statement's own texts and in the bound values alike.
TEST(BindArgsTest, TextsAreReadAndEscapedForTheBackslashMode) {
  struct Row {
    const char* name;
    const char* sql;
    bool noBackslashEscapes;
    std::string want;
  } rows[] = {
      {"escapes", "SELECT ? FROM t WHERE a='x\\'?' AND b=?", false,
       "SELECT 'a\\\\b''c' FROM t WHERE a='x\\'?' AND b=2"},
      {"no escapes", "SELECT ? FROM t WHERE a='x\\' AND b=?", true, "SELECT 'a\\b''c' FROM t WHERE a='x\\' AND b=2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [text, err] = BindArgs(row.sql, corekit::MakeArgs(std::string("a\\b'c"), int64_t{2}), row.noBackslashEscapes);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(text, row.want);
  }
  EXPECT_EQ(BindArgs("SELECT 'x\\' , ?", corekit::MakeArgs(int64_t{1}), false).second.Error(),
            "sql: expected 0 arguments, got 1");
}

}  // namespace
}  // namespace db_utils
