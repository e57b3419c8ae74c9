// Test fixture of the named-resource operations against the test MariaDB:
// a "db.base" plugin on the shared router with its own API prefix, table
// and resources, spoken to over HTTP. Header-only; tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hux/goutils/db-utils/db_testing.h"
#include "hux/plg/plgdb/plg_db_base.h"
#include "hux/plg/plgdb/register.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgdb::testing {

class DBResources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dsn;
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn);
    table = db_utils::testing::UniqueName("plgdb");
    prefix = "/" + table + "/";
    Register();
    plug = std::make_shared<PlgDBBase>();
    plug->SetPlugID(table);
    Configure(R"J({"datasource":[{"id":")J" + table + R"J(","connstring":")J" + dsn +
              R"J("}],"default-datasource":")J" + table + R"J(","api-prefix":")J" + prefix + R"J(","dbres":{
        "ddl":{"$exec":"create table )J" + table + R"J( (id int primary key, name varchar(50), memo varchar(50), n int)"},
        "drop":{"$exec":"drop table if exists )J" + table + R"J("}}})J");
    ASSERT_EQ(Post("ddl/exec", "{}").Member("code"), "0");
  }
  void TearDown() override {
    if (!plug) return;
    Post("drop/exec", "{}");
    plug->OnObjectNotify(std::any(), 1, std::any());
  }
  void Configure(const std::string& conf) {
    auto [c, err] = wrapper::NewSVFromBuf(conf);
    ASSERT_FALSE(err) << conf;
    plug->ReloadConf(c);
  }
  // Registers one resource; "T" in its text stands for the table.
  void Resource(const std::string& id, std::string def) {
    for (size_t p = def.find("$T$"); p != std::string::npos; p = def.find("$T$", p)) def.replace(p, 3, table);
    auto [c, err] = wrapper::NewSVFromBuf(def);
    ASSERT_FALSE(err) << def;
    plug->RegisterDBResItem(id, c);
  }

  struct Reply {
    std::string body;
    wrapper::SuperValue json;
    std::string Member(const std::string& path) const { return json.StringByPath(path, "<none>"); }
  };
  Reply Post(const std::string& path, const std::string& body) {
    Reply r;
    r.body = srv.Do("POST", prefix + path, "application/json", body).body;
    auto [v, err] = wrapper::NewSVFromBuf(r.body);
    r.json = err ? wrapper::NewSVObject() : v;
    return r;
  }
  void Rows(const std::string& values) {
    Resource("fill", R"J({"$exec":"insert into $T$ (id,name,memo,n) values )J" + values + R"J("})J");
    ASSERT_EQ(Post("fill/exec", "{}").Member("code"), "0");
  }

  plgnet::testing::SharedRouterServer srv;
  std::string table;
  std::string prefix;
  std::shared_ptr<PlgDBBase> plug;
};

}  // namespace plgdb::testing
