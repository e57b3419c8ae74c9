#include "hux/MyProj/PrjDBUtils/datasource_list.h"

#include <gtest/gtest.h>

#include <mutex>

#include "corekit/format.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/utils/logger.h"

namespace PrjDBUtils {
namespace {

// Keeps the formatted lines of the process logger.
class CaptureLogger : public utils::ILogger {
 public:
  void Close() override {}
  void Log(const utils::LogCall& call) override {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(call.format.empty() ? utils::SprintArgs(call.args) : corekit::Vsprintf(call.format, call.args));
  }
  std::mutex mu;
  std::vector<std::string> lines;
};

TEST(LoadDataSourceConfigTest, RegistersEntriesWithDefaultsAndMasksPasswords) {
  auto logger = std::make_shared<CaptureLogger>();
  utils::SetLogger(logger);
  const std::string a = db_utils::testing::UniqueName("la"), b = db_utils::testing::UniqueName("lb");
  auto [list, err] = wrapper::NewSVFromBuf(corekit::Sprintf(
      R"([{"id":"%s","connstring":"u:s3cret@tcp(h:1)/d"},
          {"id":"%s","connstring":"u:s3cret@tcp(h:1)/d","drivername":"mysql2","field-prefix":"`"},
          {"connstring":"u:s3cret@tcp(h:1)/d"}])",
      a, b));
  ASSERT_FALSE(err);
  std::vector<std::pair<std::string, int>> changes;
  ConfigOnDatasourceChanged([&](const std::string& id, int op) { changes.emplace_back(id, op); });
  EXPECT_EQ(LoadDataSourceConfig(list), 2);
  EXPECT_EQ(db_utils::GetDatasourceDriverName(a), "mysql");
  EXPECT_EQ(db_utils::GetDatasourceDBType(a), "mysql");
  EXPECT_EQ(db_utils::GetDatasourceDBType(b), "mysql2");
  EXPECT_EQ(GetDBConfigFieldPrefixAndSuffix(b).first, "`");
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, int>>{{a, 1}, {b, 1}}));

  auto [removal, rerr] = wrapper::NewSVFromBuf(corekit::Sprintf(R"({"x":{"id":"%s","connstring":""}})", a));
  EXPECT_EQ(LoadDataSourceConfig(removal), 1);
  EXPECT_EQ(db_utils::OpenDBConn(a).second.Error(), "Datasource[" + a + "] not config!");
  EXPECT_EQ(changes.back(), (std::pair<std::string, int>{a, kDatasourceRemoved}));
  EXPECT_EQ(LoadDataSourceConfig(wrapper::SuperValue()), 0);
  ConfigOnDatasourceChanged(nullptr);
  utils::SetLogger(nullptr);

  ASSERT_EQ(logger->lines.size(), 4u);
  EXPECT_EQ(logger->lines[0], "加载数据源配置[" + a + ":u:****@tcp(h:1)/d]");
  EXPECT_EQ(logger->lines[2], "加载失败{\"connstring\":\"u:****@tcp(h:1)/d\"}");
  for (const std::string& line : logger->lines) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  RemoveDatasource(b);
}

class BatchTest : public testing::DAOTest {};

TEST_F(BatchTest, ExecuteBatchSQLRollsBackOnAFailingStatement) {
  const std::string ins = "INSERT INTO " + table_ + " (id, name) VALUES ";
  db_utils::ExecResult r = ExecuteBatchSQL(ds_, {ins + "(1,'a')", "\t" + ins + "(1,'dup')\r\n", ins + "(2,'b')"});
  EXPECT_EQ(r.n, -1);
  EXPECT_EQ(r.sql, ins + "(1,'dup')");
  EXPECT_NE(r.err.Error().find("Error 1062"), std::string::npos) << r.err.Error();
  EXPECT_EQ(Count(), 0);
  r = ExecuteBatchSQL(ds_, {" ", "\r\n"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 0);
  r = ExecuteBatchSQL(ds_, {ins + "(1,'a')", ins + "(2,'b')"});
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(ExecuteBatchSQL("nosuch-ds", {"SELECT 1"}).err.Error(), "Datasource[nosuch-ds] not config!");
}

// A batch is a success only once its transaction is committed.
TEST_F(BatchTest, ExecuteBatchSQLReportsACommitThatFailed) {
  db_utils::testing::CommitCutter cutter;
  const std::string ds = db_utils::testing::UniqueName("cut");
  ConfigDatasourceAll(ds, cutter.DSN(), "mysql", "", "", "");
  const db_utils::ExecResult r = ExecuteBatchSQL(ds, {"INSERT INTO " + table_ + " (id, name) VALUES (1,'a')"});
  EXPECT_EQ(r.n, -1);
  EXPECT_TRUE(r.err);
  EXPECT_EQ(cutter.Cuts(), 1);
  EXPECT_EQ(Count(), 0);
  RemoveDatasource(ds);
}

TEST_F(BatchTest, HandlesOfTheSharedPoolLeaveItOpen) {
  auto [conn, err] = GetDBConnVarDBName(ds_ + "-quorin_test", ds_, "quorin_test");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(conn->CloseDBFlag, 0);
  EXPECT_EQ(conn->DbType(), "mysql");
  db_utils::SqlDBPtr pool = conn->db;
  EXPECT_FALSE(conn->Close());
  EXPECT_FALSE(pool->IsClosed());
}

}  // namespace
}  // namespace PrjDBUtils
