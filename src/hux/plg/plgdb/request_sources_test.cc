#include "hux/plg/plgdb/request_sources.h"

#include <gtest/gtest.h>

namespace plgdb {
namespace {

RequestSources Parse(const std::string& conf) { return RequestSources::From(wrapper::NewSVFromBuf(conf).first); }

TEST(RequestSources, OnlyTheOwnAndTheListedDatasources) {
  struct Case {
    std::string conf, asked;
    bool pass;
  };
  for (const Case& c : {
           Case{"{}", "", true},
           Case{"{}", "own", true},
           Case{"{}", "def", true},
           Case{"{}", "other", false},
           Case{"{}", "OWN", false},  // ids are exact
           Case{"{}", "own ", false},
           Case{R"({"request-datasources":"a; b,c"})", "b", true},
           Case{R"({"request-datasources":"a; b,c"})", "c", true},
           Case{R"({"request-datasources":"a; b,c"})", "B", false},
           Case{R"({"request-datasources":"a; b,c"})", "a; b", false},
           Case{R"({"request-datasources":["x","y"]})", "y", true},
           Case{R"({"request-datasources":["x","y"]})", "z", false},
           Case{R"({"request-dbnames":"other"})", "other", false},  // a database is not a datasource
       }) {
    SCOPED_TRACE(c.conf + " " + c.asked);
    corekit::Error err = Parse(c.conf).CheckDatasource(c.asked, {"own", "def", ""});
    EXPECT_EQ(err ? err.Error() : "", c.pass ? "" : "不允许的数据源[" + c.asked + "]");
  }
}

TEST(RequestSources, OnlyListedDatabasesAsTheListSpellsThem) {
  const RequestSources r = Parse(R"({"request-dbnames":"qa2;Reports"})");
  struct Case {
    std::string asked, name, err;
  };
  for (const Case& c : {
           Case{"", "", ""},
           Case{"qa2", "qa2", ""},
           Case{"QA2", "qa2", ""},
           Case{"reports", "Reports", ""},
           Case{"information_schema", "", "不允许的数据库[information_schema]"},
           Case{"INFORMATION_SCHEMA", "", "不允许的数据库[INFORMATION_SCHEMA]"},
           Case{"qa", "", "不允许的数据库[qa]"},
           Case{"qa2 ", "", "非法的数据库名[qa2 ]"},
           Case{"x@tcp(127.0.0.1:1)/qa2", "", "非法的数据库名[x@tcp(127.0.0.1:1)/qa2]"},
       }) {
    SCOPED_TRACE(c.asked);
    auto [name, err] = r.DBName(c.asked);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(err ? err.Error() : "", c.err);
  }
  EXPECT_TRUE(Parse("{}").DBName("qa2").second);  // none listed: none at all
}

}  // namespace
}  // namespace plgdb
