// Test fixture for the table access object: a datasource on the loopback
// test server and a table of its own per test. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/db_testing.h"

namespace PrjDBUtils::testing {

class DAOTest : public ::testing::Test {
 protected:
  // The table every test starts with.
  virtual std::string TableSchema() {
    return "(id INT PRIMARY KEY, name VARCHAR(40), code VARCHAR(40), at DATETIME(3) NULL, flag BIT(1) NULL)";
  }
  void SetUp() override {
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn_);
    ds_ = db_utils::testing::UniqueName("dao");
    table_ = db_utils::testing::UniqueName("dao");
    ConfigDatasourceAll(ds_, dsn_, "mysql", "", "", "");
    ASSERT_FALSE(Exec("CREATE TABLE " + table_ + " " + TableSchema()).err);
  }
  void TearDown() override {
    if (dsn_.empty()) return;
    Exec("DROP TABLE IF EXISTS " + table_);
    RemoveDatasource(ds_);
  }
  // A statement on a fresh access object.
  ExecResult Exec(const std::string& sql) { return NewDAOHelper(ds_)->ExecSQL(sql); }
  std::string Text(const std::string& sql) { return NewDAOHelper(ds_)->GetFirstValAsString(sql, "<none>").first; }
  // "id|name|code" of the row, NULL written as NULL; "<none>" without it.
  std::string Row(int id) {
    return Text("SELECT CONCAT_WS('|', id, IFNULL(name,'NULL'), IFNULL(code,'NULL')) FROM " + table_ +
                " WHERE id=" + std::to_string(id));
  }
  int64_t Count() { return NewDAOHelper(ds_)->GetFirstValAsInt64("SELECT COUNT(*) FROM " + table_, -1).first; }
  DAOHelperPtr Dao() {
    DAOHelperPtr d = NewDAOHelper(ds_);
    d->Updatetable = table_;
    d->Keyfields = "id";
    return d;
  }
  static wrapper::SuperValue JSON(std::string_view text) {
    auto [v, err] = wrapper::NewSVFromBuf(text);
    EXPECT_FALSE(err) << err.Error();
    return v;
  }

  std::string dsn_, ds_, table_;
};

}  // namespace PrjDBUtils::testing
