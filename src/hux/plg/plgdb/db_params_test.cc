#include "hux/plg/plgdb/db_params.h"

#include <gtest/gtest.h>

namespace plgdb {
namespace {

wrapper::SuperValue Tree(std::string_view json) {
  auto [v, err] = wrapper::NewSVFromBuf(json);
  EXPECT_FALSE(err) << json;
  return v;
}

TEST(ResourceChecks, ListedValuesAreComparedItemByItem) {
  struct Row {
    const char* name;
    const char* check;
    const char* args;
    bool pass;
  } rows[] = {
      {"first item", R"({"t":{"value":"a,b"}})", R"({"t":"a"})", true},
      {"second item", R"({"t":{"value":"a,b"}})", R"({"t":"b"})", true},
      {"other value", R"({"t":{"value":"a,b"}})", R"({"t":"c"})", false},
      {"suffix of an item", R"({"t":{"value":"xab,c"}})", R"({"t":"ab"})", false},
      {"empty value", R"({"t":{"value":"a,b"}})", R"({"t":""})", false},
      {"listed empty item", R"({"t":{"value":"a,"}})", R"({"t":""})", true},
      {"number", R"({"n":{"value":"1,2"}})", R"({"n":2})", true},
      {"missing value", R"({"t":{"value":"a"}})", R"({})", false},
      {"not empty", R"({"t":{"value":"$$NOTEMPTY$$"}})", R"({"t":"x"})", true},
      {"empty for not empty", R"({"t":{"value":"$$NOTEMPTY$$"}})", R"({"t":""})", false},
      {"array of checks has empty names", R"([{"value":"a"}])", R"({"t":"a"})", false},
      {"no checks", R"({})", R"({})", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PlgDBQryParam p;
    p.Args = Tree(r.args);
    EXPECT_EQ(CheckVarByResConf(Tree(r.check), p).first, r.pass);
  }
}

TEST(ResourceChecks, ARefusalCarriesItsCodeAndMessageUnchanged) {
  PlgDBQryParam p;
  p.Args = Tree(R"({"a":"1"})");
  auto [pass, refusal] =
      CheckVarByResConf(Tree(R"({"a":{"value":"1"},"b":{"value":"2","errcode":7,"msg":"100% 不对"}})"), p);
  EXPECT_FALSE(pass);
  EXPECT_EQ(refusal.code, 7);
  EXPECT_EQ(refusal.msg, "100% 不对");
  EXPECT_EQ(CheckVarByResConf(Tree(R"({"b":{"value":"2","errcode":0}})"), p).second.code, 20000);
  // Write and exec records find no parameter values: their checks refuse.
  PlgDBUpdateParam w;
  w.Req = Tree(R"({"a":"1"})");
  EXPECT_FALSE(CheckVarByResConf(Tree(R"({"a":{"value":"1"}})"), w).first);
}

TEST(Placeholders, BuiltinsAreDrawnOncePerTextAndArgsAreNotExpandedAgain) {
  PlgDBExecParam p;
  SqlTemplate t("$NewId$|$newid$|'$now$'|$randnum_4$|$nosuch$|'$nosuch$'|$x$", "mysql");
  ApplyArgs(t, Tree(R"({"x":{"val":"$now$"}})"));
  CheckProcessVar(t, p);
  std::vector<std::string> parts;
  const std::string sql = t.Text();
  for (size_t start = 0, end; start <= sql.size(); start = end + 1) {
    end = sql.find('|', start);
    if (end == std::string::npos) end = sql.size();
    parts.push_back(sql.substr(start, end - start));
  }
  ASSERT_EQ(parts.size(), 7u) << sql;
  EXPECT_EQ(parts[0].size(), 26u) << sql;
  EXPECT_EQ(parts[0].find_first_not_of("'0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << sql;
  EXPECT_EQ(parts[1].size(), 26u) << sql;
  EXPECT_EQ(parts[2].size(), 21u) << sql;  // 'yyyy-mm-dd hh:mi:ss'
  EXPECT_EQ(parts[3].size(), 4u) << sql;
  EXPECT_EQ(parts[3].find_first_not_of("012356789"), std::string::npos) << sql;
  EXPECT_EQ(parts[4], "") << sql;
  EXPECT_EQ(parts[5], "''") << sql;
  EXPECT_EQ(parts[6], "'$now$'") << sql;
  SqlTemplate twice("$newid$ $newid$", "mysql");
  CheckProcessVar(twice, p);
  EXPECT_EQ(twice.Text().substr(0, 26), twice.Text().substr(27)) << twice.Text();
}

TEST(Placeholders, ArgArraysGoByIdAndTheFirstOfAnIdWins) {
  SqlTemplate t("$a$ $b$", "mysql");
  ApplyArgs(t, Tree(R"([{"id":"a","val":"x"},{"val":"y"},{"id":"a","val":"z"},{"id":"b","val":"7"}])"));
  EXPECT_EQ(t.Text(), "'x' 7");
}

}  // namespace
}  // namespace plgdb
