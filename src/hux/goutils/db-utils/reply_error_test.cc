#include "hux/goutils/db-utils/reply_error.h"

#include <gtest/gtest.h>

#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/db-utils/sql_pool.h"

namespace db_utils {
namespace {

// The server's texts for a database that does not exist and one the
// account may not see differ: the reply says neither, nor the account.
TEST(ReplyErrorText, ServerTextsStayInTheLog) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const std::string base = dsn.substr(0, dsn.find("/quorin_test"));
  for (const std::string db : {"nosuchdb_quorin", "mysql"}) {
    SCOPED_TRACE(db);
    auto [pool, err] = SqlOpen("mysql", base + "/" + db);
    ASSERT_FALSE(err);
    auto [rows, qerr] = pool->Query("SELECT * FROM no_such_table_quorin");
    ASSERT_TRUE(qerr);
    EXPECT_NE(qerr.Error().find("quorin"), std::string::npos) << qerr.Error();
    EXPECT_EQ(ReplyErrorText(qerr, "dbtest"), "数据库操作失败");
  }
  EXPECT_EQ(ReplyErrorText(corekit::NewError("查询数量(3001)超出最大允许打包数量(3000)"), "dbtest"),
            "查询数量(3001)超出最大允许打包数量(3000)");
  EXPECT_EQ(ReplyErrorText(corekit::Error(), "dbtest"), "");
}

}  // namespace
}  // namespace db_utils
