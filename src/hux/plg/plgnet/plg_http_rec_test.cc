#include "hux/plg/plgnet/plg_http_rec.h"

#include <gtest/gtest.h>

#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {
namespace {

TEST(PlgHttpRec, OperationRuleWritesErrorsAndTreesAsEscapedJSONOnce) {
  auto tree = wrapper::NewSVObject();
  tree.SetKeyString("名", "值");
  struct Case {
    const char* name;
    HttpResult res;
    std::string body;
    std::string ctype;
  } cases[] = {
      {"error", {std::any(), 7, corekit::NewError("坏了")}, R"({"code":-1,"errcode":7,"msg":"\u574F\u4E86"})",
       "application/json"},
      {"tree", {std::any(tree), 0, {}}, R"({"\u540D":"\u503C"})", "application/json"},
      // Anything else is the operation's own reply.
      {"text", {std::any(std::string("x")), 0, {}}, "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", "/plug/p/do");
    auto rec = NewPlgHttpRec(&w, &r);
    WriteHttpResult(*rec, c.res);
    WriteHttpResult(*rec, c.res);  // a record answers once
    EXPECT_EQ(w.Body, c.body);
    EXPECT_EQ(w.Header().Get("Content-Type"), c.ctype);
    EXPECT_EQ(w.Header().Get("Access-Control-Allow-Origin"), "");
  }
}

TEST(PlgHttpRec, ErrorReplyIsPlainTextWithItsStatusAndClaimsTheRecord) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/");
  auto rec = NewPlgHttpRec(&w, &r);
  rec->ResponseError("invalid url()!", 503);
  rec->ResponseBuf("later");
  EXPECT_FALSE(rec->ClaimReply());
  EXPECT_EQ(w.Code, 503);
  EXPECT_EQ(w.Body, "invalid url()!\n");
  EXPECT_EQ(w.Header().Get("Content-Type"), "text/plain; charset=utf-8");
}

TEST(PlgHttpRec, CloseEndsTheAttachedDAOsTransactionAndDropsIt) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const std::string ds = db_utils::testing::UniqueName("prec"), table = db_utils::testing::UniqueName("prec");
  PrjDBUtils::ConfigDatasourceAll(ds, dsn, "mysql", "", "", "");
  ASSERT_FALSE(PrjDBUtils::NewDAOHelper(ds)->ExecSQL("CREATE TABLE " + table + " (id INT)").err);

  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/p/do");
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  rec->DAO = PrjDBUtils::NewDAOHelper(ds);
  ASSERT_FALSE(rec->DAO->PrepareDBConn());
  ASSERT_FALSE(rec->DAO->DBConn->BeginTrans());
  ASSERT_FALSE(rec->DAO->ExecSQL("INSERT INTO " + table + " VALUES (1)").err);
  rec->Close();
  EXPECT_FALSE(rec->DAO);
  EXPECT_FALSE(rec->Req);
  EXPECT_FALSE(rec->Resp);
  // Committed, and the handle given back: the next access object sees the row.
  EXPECT_EQ(PrjDBUtils::NewDAOHelper(ds)->GetFirstValAsInt64("SELECT COUNT(*) FROM " + table, -1).first, 1);
  rec->Close();  // nothing left to close

  PrjDBUtils::NewDAOHelper(ds)->ExecSQL("DROP TABLE " + table);
  PrjDBUtils::RemoveDatasource(ds);
}

}  // namespace
}  // namespace plgnet
