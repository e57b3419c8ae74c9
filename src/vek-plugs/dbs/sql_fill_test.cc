#include "vek-plugs/dbs/sql_fill.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/named_values.h"

namespace dbs {
namespace {

// A task of a request with the URL query and the JSON body given.
struct Req {
  explicit Req(const std::string& query, const std::string& body = "{}") : rec(nullptr, &r) {
    r.URL.RawQuery = query;
    rec.Req = wrapper::NewSVFromBuf(body).first;
    task.req = &rec;
    task.t0 = corekit::Now();
    checkTaskArgs(task);
  }
  std::string Fill(const std::string& sql, SqlOrigin origin = SqlOrigin::kConfigured) {
    auto [text, err] = checkProcessSQL(sql, task, "mysql", origin);
    EXPECT_FALSE(err) << err.Error();
    return text;
  }
  httpserver::Request r;
  PrjHttpUtils::HttpRec rec;
  uri_task task;
};

TEST(CheckProcessSQL, RequestValuesStayLiteralContent) {
  struct Row {
    const char* name;
    const char* query;
    const char* body;
    const char* sql;
    const char* want;
  } rows[] = {
      {"quote in quotes", "", R"({"args":{"n":"x' or '1'='1"}})", "select * from t where n='$n$'",
       "select * from t where n='x'' or ''1''=''1'"},
      {"outside quotes", "", R"({"args":{"n":"1 or 1=1"}})", "select * from t where id=$n$",
       "select * from t where id='1 or 1=1'"},
      {"number outside quotes", "", R"({"args":{"n":"42"}})", "select * from t where id=$n$",
       "select * from t where id=42"},
      {"url args", "args.n=a%5Cb", "{}", "select '$n$'", R"(select 'a\\b')"},
      {"double dollar from args", "", R"({"args":{"n":"o'k"}})", "select '$$n$$'", "select 'o''k'"},
      {"own placeholder inserted once", "", R"({"args":{"n":"$n$"}})", "select '$n$'", "select '$n$'"},
      {"unresolved is empty", "", "{}", "select '$nosuch$' x", "select '' x"},
      {"repl placeholder in quotes", "repl_$NAME$=o'k", "{}", "select '$NAME$', name from t",
       "select 'o''k', name from t"},
      {"repl placeholder outside quotes", "repl_$COND$=1%20or%201=1", "{}", "select * from t where $COND$",
       "select * from t where '1 or 1=1'"},
      {"repl placeholder is case sensitive", "repl_$name$=x", "{}", "select '$NAME$'", "select ''"},
      {"repl of a plain word is ignored", "repl_pub=1", "{}", "select * from t where pub = 1",
       "select * from t where pub = 1"},
      {"repl of a word in capitals is ignored", "repl_NAME=o", "{}", "select NAME from t", "select NAME from t"},
      {"repl of no word is ignored", "repl_where%20id=1", "{}", "select * from t where id=2",
       "select * from t where id=2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Req q(row.query, row.body);
    EXPECT_EQ(q.Fill(row.sql), row.want);
  }
}

TEST(CheckProcessSQL, NowIsOneTimeAndArgsFillOnlySingleDollars) {
  Req q("", R"({"args":{"now":"mine"}})");
  EXPECT_EQ(q.Fill("'$$now$$' '$now$'"), "'" + corekit::DateTimeString(q.task.t0) + "' 'mine'");
  Req plain("");
  const std::string out = plain.Fill("'$$now$$'|'$now$'");
  EXPECT_EQ(out.substr(0, out.find('|')), out.substr(out.find('|') + 1));
}

// Named values hold datasource passwords: configured statements use
// them as text, a request's own text never sees them, nor a record value.
TEST(CheckProcessSQL, NamedValuesFillOnlyConfiguredText) {
  utils::RegisterFactoryVar("dbs_test_schema", std::string("quorin_test"));
  utils::RegisterFactoryVar("dbs_test_pw", std::string("s3cret"));
  Req q("");
  EXPECT_EQ(q.Fill("select * from $$dbs_test_schema$$.t"), "select * from quorin_test.t");
  EXPECT_EQ(q.Fill("select '$$dbs_test_pw$$' as pw", SqlOrigin::kRequest), "select '' as pw");
  EXPECT_EQ(checkParseVal("${dbs_test_pw}"), "${dbs_test_pw}");
  Req args("", R"({"args":{"dbs_test_pw":"mine"}})");
  EXPECT_EQ(args.Fill("select '$$dbs_test_pw$$'", SqlOrigin::kRequest), "select 'mine'");
  utils::UnRegisterFactoryVar("dbs_test_schema");
  utils::UnRegisterFactoryVar("dbs_test_pw");
}

TEST(GetSQL, ReplacementModes) {
  Req q("");
  auto spec = [](const char* json) { return wrapper::NewSVFromBuf(json).first; };
  auto [a, aerr] = GetSQL(q.task, spec(R"({"script":"select * from T where :id=id or :ID=id $REP_CONDI$",
      "params":{"id":"o'k","@tab":"x"},"param_use_type":"param"})"), "mysql");
  EXPECT_FALSE(aerr);
  EXPECT_EQ(a, "select * from T where 'o''k'=id or 'o''k'=id ");
  auto [b, berr] = GetSQL(q.task, spec(R"({"script":"select @tab from TAB","params":{"@tab":"x","tab":"y"},
      "param_use_type":"param"})"), "mysql");
  EXPECT_EQ(b, "select x from TAB");
  auto [c, cerr] = GetSQL(q.task, spec(R"({"script":"select a from TAB","rep_params":{"tab":"t1"}})"), "mysql");
  EXPECT_EQ(c, "select a from t1");
  auto [d, derr] = GetSQL(q.task, spec(R"("select $rep_condi$")"), "mysql");
  EXPECT_EQ(d, "select $rep_condi$");
}

// A request's values cannot multiply themselves into a statement: keys
// that differ only in letter case, replacements that feed the next one,
// and placeholders repeated in the text are each measured before they
// are made, and refused past the statement bound.
TEST(StatementBound, ShapesThatMultiplyAreRefused) {
  const std::string k(1000, 'x');
  const std::string many = [] {
    std::string t = "select ";
    for (int i = 0; i < 5000; i++) t += "'$v$',";
    return t + "1";
  }();
  const std::string big(4000, 'y');
  struct Row {
    const char* name;
    std::string definition;  // of a statement; empty: fill `many`
    std::string args;
  } rows[] = {
      {"case-varied keys feed each other",
       R"({"script":"select 'x' as v","rep_params":{"x":")" + k + R"(","X":")" + k + R"("},"params":{"x":")" + k +
           R"("}})",
       "{}"},
      {"parameter mode keys", R"({"script":"select :a","param_use_type":"param","params":{"@x":")" + k +
           R"(","A":")" + std::string(6 << 20, 'a') + R"("}})",
       "{}"},
      {"one placeholder, many times", "", R"({"args":{"v":")" + big + R"("}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Req q("", row.args);
    if (row.definition.empty()) {
      auto [text, err] = checkProcessSQL(many, q.task, "mysql", SqlOrigin::kRequest);
      EXPECT_EQ(err.Error(), "SQL长度超出上限(4194304字节)");
      EXPECT_TRUE(text.empty());
      continue;
    }
    auto [text, err] = GetSQL(q.task, wrapper::NewSVFromBuf(row.definition).first, "mysql");
    EXPECT_EQ(err.Error(), "SQL长度超出上限(4194304字节)");
    EXPECT_TRUE(text.empty());
  }
  // Below the bound the same shapes fill as before.
  Req q("", R"({"args":{"v":"z"}})");
  EXPECT_EQ(q.Fill("select '$v$', '$v$'", SqlOrigin::kRequest), "select 'z', 'z'");
  auto [small, serr] =
      GetSQL(q.task, wrapper::NewSVFromBuf(R"({"script":"select 'x'","rep_params":{"x":"ab","X":"c"}})").first, "mysql");
  EXPECT_FALSE(serr);
  EXPECT_EQ(small, "select 'ab'");
}

TEST(CheckParseVal, PlaceholdersOfRecordFields) {
  EXPECT_EQ(checkParseVal("${newid}").size(), 24u);
  EXPECT_EQ(checkParseVal("${nosuch}"), "${nosuch}");
  EXPECT_EQ(checkParseVal("${}"), "${}");
  EXPECT_EQ(checkParseVal("plain"), "plain");
}

TEST(CheckTaskArgs, UrlArgsKeepDotsAfterTheFirst) {
  Req q("args.a.b=1&other.x=2", R"({"args":{"c":"3"}})");
  EXPECT_EQ(q.task.args.StringByName("a.b", ""), "1");
  EXPECT_EQ(q.task.args.StringByName("c", ""), "3");
  EXPECT_FALSE(q.task.args.Exists("x"));
}

}  // namespace
}  // namespace dbs
