#include "hux/MyProj/PrjHttpUtils/html_pages.h"

#include <gtest/gtest.h>

#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "platform/httpserver/response_recorder.h"

namespace PrjHttpUtils {
namespace {

using httpserver::ResponseRecorder;

class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.ConfigMaxSize(0);
    for (int i = 0; i < 150; i++) list_.Push(corekit::MakeArgs(corekit::Sprintf("m%d", i)));
  }

  ResponseRecorder page(std::string_view query) {
    ResponseRecorder w;
    httpserver::Request r = httpserver::NewRequest("GET", "/log?" + std::string(query));
    HttpRec rec(&w, &r);
    rec.ResponseSyncListNEx(list_);
    return w;
  }

  static std::string Lines(int from, int to) {  // m<from> down to m<to>
    std::string out;
    for (int i = from; i >= to; i--) out += corekit::Sprintf("m%d\n", i);
    return out;
  }

  utils::SyncCycleList list_;
};

TEST_F(MessageListTest, NewestFirstLimitedAndFiltered) {
  struct {
    const char* query;
    std::string body;
  } rows[] = {
      {"", Lines(149, 50)},
      {"n=0", Lines(149, 0)},
      {"n=-5", Lines(149, 149)},
      {"n=3&searchval=m14", "m149\nm148\nm147\n"},
      {"searchval=nothing", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.query);
    ResponseRecorder w = page(row.query);
    EXPECT_EQ(w.Code, 200);
    EXPECT_EQ(w.Body, row.body);
    EXPECT_EQ(w.Sent().Get("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST_F(MessageListTest, CleanEmptiesFirstAndConfigmaxTrimsLater) {
  int removed = 0;
  list_.OnRemoveEvent = [&](const corekit::Args&) { removed++; };
  EXPECT_EQ(page("configmax=10").Body.size(), Lines(149, 50).size());
  list_.Push(corekit::MakeArgs(std::string("m150")));
  EXPECT_EQ(list_.Count(), 10);
  EXPECT_EQ(page("clean=1&n=5").Body, "");
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(removed, 151);
}

TEST(MessageList, EmptyTextsAreNeverShownAndMarkupStaysText) {
  utils::SyncCycleList list;
  list.Push(corekit::MakeArgs(std::string("<div>tag</div>")));
  list.Push(corekit::MakeArgs(std::string("")));
  list.Push(corekit::MakeArgs(int64_t{42}, std::string("second value")));
  ResponseRecorder w;
  ResponseWarningList(w, list, "");
  EXPECT_EQ(w.Body, "42\n<div>tag</div>\n");
  EXPECT_EQ(w.Sent().Get("Content-Type"), "text/plain; charset=utf-8");
}

TEST(IndexPage, LinesAndType) {
  utils::BytesBuilder b;
  AppendIndexBody(b, "status?type=99", "status");
  AppendIndexBody(b, "status?type=98", "log");
  ResponseRecorder w;
  auto [n, err] = ResponseBodyHtml(w, b.Bytes());
  EXPECT_FALSE(err);
  EXPECT_EQ(n, b.Len());
  EXPECT_EQ(w.Body, "<div><a href=\"status?type=99\">status</a></div><div><a href=\"status?type=98\">log</a></div>");
  EXPECT_EQ(w.Sent().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(w.Sent().Has("Context-Type"));
}

TEST(TablePages, DataGoesInAsEscapedStringLiterals) {
  EXPECT_EQ(JSStringLiteral("a\"b\\</script>&\n\xE2\x80\xA8"), "\"a\\\"b\\\\\\u003c/script\\u003e\\u0026\\n\\u2028\"");

  ResponseRecorder rows;
  JSON2Table(rows, R"({"id":"编号"})", R"([{"id":"<a href='x'>x</a>"}])");
  EXPECT_EQ(rows.Sent().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(rows.Body.rfind("<!DOCTYPE html PUBLIC", 0), 0u);
  EXPECT_NE(rows.Body.find(R"js(eval("(" + "[{\"id\":\"\u003ca href='x'\u003ex\u003c/a\u003e\"}]" + ")"))js"),
            std::string::npos);
  EXPECT_NE(rows.Body.find("var confTitleText = \"{\\\"id\\\":\\\"编号\\\"}\";"), std::string::npos);
  EXPECT_EQ(rows.Body.find("$css$"), std::string::npos);
  EXPECT_EQ(rows.Body.find("{{"), std::string::npos);

  wrapper::SuperValue cols = wrapper::NewSVArray();
  cols.AppendObject().SetKeyValues("id", "name", "width", "150px");
  cols.AppendObject().SetKeyValues("id", "t");
  ResponseRecorder ex;
  JSON2TableEx(ex, R"({"a":"b"})", "[]", cols);  // 9 bytes: no title map
  EXPECT_NE(ex.Body.find("td.title-name{max-width:150px;min-width:150px;}\ntd.title-t{}\n</style>"),
            std::string::npos);
  EXPECT_NE(ex.Body.find("var confTitleText = \"\";"), std::string::npos);

  ResponseRecorder rec;
  JSON2TableRec(rec, "{}", R"({"k":1})");
  EXPECT_NE(rec.Body.find(R"js(JSON.parse("{\"k\":1}"))js"), std::string::npos);
  EXPECT_NE(rec.Body.find("<div id=\"data\"></div>"), std::string::npos);
}

}  // namespace
}  // namespace PrjHttpUtils
