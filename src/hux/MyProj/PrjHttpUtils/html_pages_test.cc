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
  EXPECT_NE(rows.Body.find(R"js(JSON.parse("[{\"id\":\"\u003ca href='x'\u003ex\u003c/a\u003e\"}]"))js"),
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

// Texts from outside as peers, rovers and logs send them.
constexpr const char* kOutsideTexts[] = {
    "ERROR <img src=x onerror=alert(1)>",
    "</script><script>alert(2)</script>",
    "<svg/onload=alert(3)>",
    "\" onmouseover=\"alert(4)",
    "&lt;b&gt;bold&lt;/b&gt; \xE2\x80\xA8 line",
};

// Every table page builds its cells from the data as text: the data sits in
// the script as escaped string literals, and nothing of the script hands a
// value to the browser's HTML parser or evaluates it as code.
TEST(TablePages, OutsideTextStaysTextOnEveryPage) {
  const std::string_view sinks[] = {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval("};
  for (const char* text : kOutsideTexts) {
    wrapper::SuperValue rec = wrapper::NewSVObject();
    rec.SetKeyString("lastwarning", text);
    wrapper::SuperValue rows = wrapper::NewSVArray();
    rows.AppendObject().SetKeyString(text, text);
    const std::string recJSON = rec.AsJSONBytesEx(false, true), rowsJSON = rows.AsJSONBytesEx(false, true);
    ResponseRecorder pages[3];
    JSON2Table(pages[0], R"({"lastwarning":"<i>w</i>"})", rowsJSON);
    JSON2TableEx(pages[1], "", rowsJSON, wrapper::SuperValue());
    JSON2TableRec(pages[2], "", recJSON);
    for (const ResponseRecorder& page : pages) {
      SCOPED_TRACE(text);
      for (std::string_view bad : {"<img", "<svg", "<i>", "</script><script>", "onmouseover=\""}) {
        EXPECT_EQ(page.Body.find(bad), std::string::npos) << bad;
      }
      for (std::string_view sink : sinks) EXPECT_EQ(page.Body.find(sink), std::string::npos) << sink;
      EXPECT_NE(page.Body.find("cell.textContent = "), std::string::npos);
    }
  }
}

TEST(TablePages, LinksCellsAreThePagesOwnMarkup) {
  wrapper::SuperValue row = wrapper::NewSVObject();
  SetLinksCell(row, "opera", {{"status?type=2&id=a%3Cb", "detail"}, {"status?type=3", "<b>x</b>"}}, "-");
  EXPECT_EQ(row.AsJSONBytesEx(false, false),
            R"({"opera":{"sep":"-","links":[{"href":"status?type=2&id=a%3Cb","text":"detail"},)"
            R"({"href":"status?type=3","text":"<b>x</b>"}]}})");
  ResponseRecorder w;
  JSON2TableRec(w, "", row.AsJSONBytesEx(false, true));
  // Links are built as elements, their captions as text, and only to this
  // server's own paths.
  for (std::string_view part : {"document.createElement(\"a\")", "a.textContent = ", "a.setAttribute(\"href\", href)",
                                R"(/^(?!\/\/)[\w.\/-]*(\?.*)?$/.test(href))"}) {
    EXPECT_NE(w.Body.find(part), std::string::npos) << part;
  }
}

TEST(IndexPage, CaptionsAreTextAndLinksStayInTheirAttribute) {
  struct {
    const char* link;
    const char* caption;
    const char* line;
  } rows[] = {
      {"status?type=98&n=100&searchval=", "msglist", R"h(<div><a href="status?type=98&n=100&searchval=">msglist</a></div>)h"},
      {"status?type=1", "<img src=x onerror=alert(1)>",
       R"h(<div><a href="status?type=1">&lt;img src=x onerror=alert(1)&gt;</a></div>)h"},
      {"x\" onclick=\"alert(1)", "a&b", R"h(<div><a href="x%22 onclick=%22alert(1)">a&amp;b</a></div>)h"},
      {"'><script>", "'\"", R"h(<div><a href="%27%3E%3Cscript%3E">&#39;&#34;</a></div>)h"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link);
    EXPECT_EQ(IndexLine(row.link, row.caption), row.line);
    utils::BytesBuilder b;
    AppendIndexBody(b, row.link, row.caption);
    EXPECT_EQ(b.Bytes(), row.line);
  }
}

}  // namespace
}  // namespace PrjHttpUtils
