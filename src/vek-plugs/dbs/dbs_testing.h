// Test fixture of "plgs.dbs" against the test MariaDB: a plugin on the
// shared router under its own prefix, a datasource and a table of the
// test's own ("$T$" in texts stands for its name), spoken to over HTTP.
// Header-only; tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/plg/plgnet/http_plugs_testing.h"
#include "vek-plugs/dbs/dbs_plg.h"
#include "vek-plugs/dbs/register.h"

namespace dbs::testing {

class DbsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn);
    table = db_utils::testing::UniqueName("dbs");
    prefix = "/" + table;
    Register();
    PrjDBUtils::ConfigDatasourceAll(table, dsn, "mysql", "", "", "");
    Exec("create table $T$ (id int primary key, name varchar(50), memo varchar(50), n int)");
    plug = std::make_shared<DbsPlg>();
    plug->SetPlugID(table);
  }
  void TearDown() override {
    if (!plug) return;
    plug->Close();
    Exec("drop table if exists $T$");
    PrjDBUtils::RemoveDatasource(table);
  }
  std::string T(std::string text) const {
    for (size_t p = text.find("$T$"); p != std::string::npos; p = text.find("$T$", p)) text.replace(p, 3, table);
    return text;
  }
  void Exec(const std::string& sql) {
    auto h = db_utils::NewDBHelperEx(table);
    auto [n, err] = h.ExecuteEx(T(sql));
    h.Close();
    ASSERT_FALSE(err) << err.Error();
  }
  std::string Value(const std::string& sql) {
    auto h = db_utils::NewDBHelperEx(table);
    auto [v, err] = h.GetFirstValAsString(T(sql), "<none>");
    h.Close();
    return err ? "<" + err.Error() + ">" : v;
  }
  // The plugin with the URI list given (and further settings).
  void Configure(const std::string& list, const std::string& more = "") {
    const std::string conf = R"({"api-prefix":")" + prefix + R"(","default-datasource":")" + table + R"(",)" + more +
                             R"("list":)" + T(list) + "}";
    auto [c, err] = wrapper::NewSVFromBuf(conf);
    ASSERT_FALSE(err) << conf;
    plug->ReloadConf(c);
  }

  struct Reply {
    int status = 0;
    std::string body;
    wrapper::SuperValue json;
    std::string Member(const std::string& path) const { return json.StringByPath(path, "<none>"); }
  };
  Reply Post(const std::string& uri, const std::string& body, const std::string& method = "POST") {
    Reply r;
    auto http = srv.Do(method, prefix + uri, "application/json", T(body));
    r.status = http.status;
    r.body = http.body;
    auto [v, err] = wrapper::NewSVFromBuf(r.body);
    r.json = err ? wrapper::NewSVObject() : v;
    return r;
  }

  plgnet::testing::SharedRouterServer srv;
  std::string dsn;
  std::string table;
  std::string prefix;
  std::shared_ptr<DbsPlg> plug;
};

}  // namespace dbs::testing
