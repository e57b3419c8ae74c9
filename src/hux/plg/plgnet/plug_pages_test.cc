// The control plugin's pages called as the router would: the reply bytes,
// statuses and content types of each rule.
#include <gtest/gtest.h>

#include <atomic>

#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgnet/plug_pages.h"
#include "platform/httpserver/response_recorder.h"
#include "platform/httpserver/serve_mux.h"

namespace plgnet {
namespace {

// Answers by "type": 99 an object, 1 an array, 98 a message list, 5 a
// number, 4 an error, anything else the query tree it was given as text.
// Type 7 starts work.
class StatusPlug : public corekit::Object, public plgbase::IStatusRequest, public plgbase::IStatusReads {
 public:
  std::any DoStatusRequestRequest(const corekit::Args& args) override {
    auto q = std::any_cast<wrapper::SuperValue>(args.at(0));
    const std::string type = q.StringByName("type", "");
    if (type == "7") started++;
    if (type == "99") return parse(R"({"a":{"b":"中"},"n":1})");
    if (type == "1") return parse(R"([{"x":1}])");
    if (type == "98") return msgs;
    if (type == "5") return std::any(int64_t{5});
    if (type == "4") return std::any(corekit::NewError("坏了"));
    return std::any(q.AsJSONBytesEx(false, false));
  }
  // Only page 99 is declared a plain read.
  bool StatusRequestReads(const wrapper::SuperValue& query) const override {
    return query.StringByName("type", "") == "99";
  }
  static std::any parse(std::string_view json) { return std::any(wrapper::NewSVFromBuf(json).first); }
  std::shared_ptr<utils::SyncCycleList> msgs = utils::NewSyncCycleList();
  std::atomic<int> started{0};
};

using Handler = void (NetHttpPlgCtrl::*)(httpserver::ResponseWriter&, httpserver::Request&);

class PlugPagesTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    static const bool once = [] {
      factory::RegisterCreateFunc("pages.status", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<StatusPlug>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"P","type":"pages.status"})").err);
    auto plug = std::dynamic_pointer_cast<StatusPlug>(plgbase::FindPlug("P"));
    for (const char* m : {"m-a1", "m-b2", "m-a3"}) plug->msgs->LogMsg("%s", std::string(m));
  }
  std::shared_ptr<NetHttpPlgCtrl> ctl = std::make_shared<NetHttpPlgCtrl>();
};

TEST_F(PlugPagesTest, RepliesOfEachRule) {
  const std::string tableHead = "<!DOCTYPE html";
  struct Case {
    const char* target;
    Handler h;
    int code;
    std::string ctype;
    std::string body;  // exact, or the start of the body when prefix is set
    bool prefix = false;
  } cases[] = {
      {"/plug/", &NetHttpPlgCtrl::OnHttPlugService, 503, "text/plain; charset=utf-8", "invalid url()!\n"},
      {"/plug/nobody/status", &NetHttpPlgCtrl::OnHttPlugService, 404, "text/plain; charset=utf-8",
       "plug:nobody not found!\n"},
      {"/plug/P", &NetHttpPlgCtrl::OnHttPlugService, 503, "text/plain; charset=utf-8",
       "plug:P not support IHttpIndex\n"},
      {"/plug/P/reload", &NetHttpPlgCtrl::OnHttPlugService, 503, "text/plain; charset=utf-8",
       "plug:P not support IHttpIndex\n"},
      {"/plug/P/STATUS?x=1&x=2", &NetHttpPlgCtrl::OnHttPlugService, 200, "text/plain; charset=utf-8",
       R"({"x":"1"})"},
      {"/plug/P/status?type=99", &NetHttpPlgCtrl::OnHttPlugService, 200, "text/html; charset=utf-8", tableHead,
       true},
      {"/plug/P/status?type=1", &NetHttpPlgCtrl::OnHttPlugService, 200, "text/html; charset=utf-8", tableHead, true},
      {"/plug/P/status?type=99&json=1", &NetHttpPlgCtrl::OnHttPlugService, 200, "application/json",
       "{\r\n  \"a\":{\r\n    \"b\":\"中\"\r\n  },\r\n  \"n\":1\r\n}"},
      {"/plug/P/status?type=99&json=1&jsonkey=a.b", &NetHttpPlgCtrl::OnHttPlugService, 200,
       "text/plain; charset=utf-8", "中"},
      {"/plug/P/status?type=99&json=1&jsonkey=a.c&defval=dv", &NetHttpPlgCtrl::OnHttPlugService, 200,
       "text/plain; charset=utf-8", "dv"},
      // Markup given as the stand-in of a missing value stays text.
      {"/plug/P/status?type=99&json=1&jsonkey=a.c&defval=%3Cscript%3Ealert(1)%3C/script%3E",
       &NetHttpPlgCtrl::OnHttPlugService, 200, "text/plain; charset=utf-8", "<script>alert(1)</script>"},
      {"/plug/P/status?type=99&json=1&jsonkey=&defval=%3Cp%3E", &NetHttpPlgCtrl::OnHttPlugService, 200,
       "application/json", "{", true},
      {"/plug/P/status?type=98&searchval=a&n=1", &NetHttpPlgCtrl::OnHttPlugService, 200,
       "text/plain; charset=utf-8", "[", true},
      {"/plug/P/status?type=5", &NetHttpPlgCtrl::OnHttPlugService, 200, "text/plain; charset=utf-8",
       "request done!"},
      {"/plug/P/status?type=4", &NetHttpPlgCtrl::OnHttPlugService, 503, "text/plain; charset=utf-8", "坏了\n"},
      {"/plug/status?id=P&type=99", &NetHttpPlgCtrl::OnHttPlugStatus, 200, "application/json",
       R"({"a":{"b":"\u4E2D"},"n":1})"},
      {"/plug/status?id=nobody", &NetHttpPlgCtrl::OnHttPlugStatus, 503, "text/plain; charset=utf-8",
       "plug:nobody not found!\n"},
      {"/plug/do?id=P", &NetHttpPlgCtrl::OnHttPlugDo, 503, "text/plain; charset=utf-8",
       "plug:P not support IHttpDo\n"},
      {"/plug/changed?json=1", &NetHttpPlgCtrl::OnHttPlugChanged, 200, "application/json", "[", true},
      {"/plug/changed", &NetHttpPlgCtrl::OnHttPlugChanged, 200, "text/html; charset=utf-8", tableHead, true},
      {"/plug/statuslist?type=98", &NetHttpPlgCtrl::OnHttPlugStatusList, 200, "text/plain; charset=utf-8", ""},
      {"/plug/statuslist?type=99&json=1", &NetHttpPlgCtrl::OnHttPlugStatusList, 200, "application/json", "{\r\n  \"runsecs\":",
       true},
      {"/plug/statuslist?type=1&json=1", &NetHttpPlgCtrl::OnHttPlugStatusList, 200, "application/json", "[]"},
      {"/plug/statuslist", &NetHttpPlgCtrl::OnHttPlugStatusList, 200, "text/html; charset=utf-8",
       R"(<div><a href="statuslist?type=99">status</a></div>)"
       R"(<div><a href="statuslist?type=1&n=100&searchval=">lst</a></div>)"
       R"(<div><a href="status/workers?id=&detail=0">workers</a></div>)"
       R"(<div><a href="status/corekit/workers?id=&detail=0">corekitworkers</a></div>)"
       R"(<div><a href="status/corekit/chantask?id=&all=0">corekitchantask</a></div>)"
       R"(<div><a href="changed">changed</a></div>)"},
      // Nothing to apply is a failure, not a silent success.
      {"/sys/cmd", &NetHttpPlgCtrl::OnHttpCmd, 200, "application/json",
       R"({"code":-1,"errcode":400,"msg":"\u8BF7\u6C42\u4E2D\u6CA1\u6709\u63D2\u4EF6\u5B9A\u4E49"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", c.target);
    ((*ctl).*c.h)(w, r);
    EXPECT_EQ(w.Code, c.code);
    EXPECT_EQ(w.Sent().Get("Content-Type"), c.ctype);
    EXPECT_EQ(w.Sent().Get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(w.Sent().Get("Content-Security-Policy"), "frame-ancestors 'none'");
    if (c.prefix) {
      EXPECT_EQ(w.Body.rfind(c.body, 0), 0u) << w.Body;
    } else {
      EXPECT_EQ(w.Body, c.body);
    }
  }
}

TEST_F(PlugPagesTest, OnlyDeclaredReadsAreAnsweredToAnotherSite) {
  auto plug = std::dynamic_pointer_cast<StatusPlug>(plgbase::FindPlug("P"));
  // The two status routes as the control plugin declares them.
  httpserver::ServeMux mux;
  auto route = [this](Handler h, bool (*changes)(const httpserver::Request&)) {
    return httpserver::ChangesStateWhen(
        httpserver::HandlerOf([this, h](httpserver::ResponseWriter& w, httpserver::Request& r) { ((*ctl).*h)(w, r); }),
        changes);
  };
  ASSERT_TRUE(mux.Handle("/plug/", route(&NetHttpPlgCtrl::OnHttPlugService, PlugPageChanges)));
  ASSERT_TRUE(mux.Handle("/plug/status", route(&NetHttpPlgCtrl::OnHttPlugStatus, PlugStatusChanges)));
  struct Row {
    const char* target;
    const char* header;  // Origin or Referer, with its value
    int code;
  } rows[] = {
      {"/plug/P/status?type=7", "Origin: http://evil.example", 403},
      {"/plug/status?id=P&type=7", "Origin: http://evil.example", 403},
      {"/plug/P/status?type=7", "Referer: http://evil.example/p", 403},
      {"/plug/status?id=P&type=7", "Referer: http://evil.example/p", 403},
      {"/plug/P/STATUS?type=7", "Sec-Fetch-Site: cross-site", 403},
      // Undeclared is not a read, whatever it does.
      {"/plug/P/status?type=1", "Origin: http://evil.example", 403},
      {"/plug/P/status", "Origin: http://evil.example", 403},
      {"/plug/P/status?type=99", "Origin: http://evil.example", 200},
      {"/plug/status?id=P&type=99", "Referer: http://evil.example/p", 200},
      {"/plug/P/status?type=7", "", 200},
      {"/plug/status?id=P&type=7", "", 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.target) + " " + row.header);
    const int before = plug->started.load();
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", row.target);
    r.Host = "127.0.0.1:8081";
    if (std::string_view h = row.header; !h.empty()) {
      const size_t colon = h.find(": ");
      r.Header.Set(std::string(h.substr(0, colon)), std::string(h.substr(colon + 2)));
    }
    mux.ServeHTTP(w, r);
    EXPECT_EQ(w.Code, row.code) << w.Body;
    if (row.code == 403) {
      EXPECT_EQ(w.Body, "拒绝来自其他站点的请求\n");
    }
    const bool starts = std::string_view(row.target).find("type=7") != std::string_view::npos && row.code == 200;
    EXPECT_EQ(plug->started.load() - before, starts ? 1 : 0);
    // Other sites may read the reply of a declared read only.
    const bool read = std::string_view(row.target).find("type=99") != std::string_view::npos;
    EXPECT_EQ(w.Sent().Get("Access-Control-Allow-Origin"), read ? "*" : "");
  }
}

TEST_F(PlugPagesTest, MessageListPageFiltersAndLimits) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/P/status?type=98&searchval=m-a");
  ctl->OnHttPlugService(w, r);
  // Newest first, one line each.
  EXPECT_LT(w.Body.find("]m-a3\n"), w.Body.find("]m-a1\n")) << w.Body;
  EXPECT_EQ(w.Body.find("m-b2"), std::string::npos) << w.Body;
}

TEST_F(PlugPagesTest, CommandErrorsAnswerTheOperationReply) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("POST", "/sys/cmd", R"({"id":"Q","type":"pages.none"})");
  r.Header.Set("Content-Type", "application/json");
  ctl->OnHttpCmd(w, r);
  EXPECT_EQ(w.Sent().Get("Content-Type"), "application/json");
  auto [v, err] = wrapper::NewSVFromBuf(w.Body);
  ASSERT_FALSE(err) << w.Body;
  EXPECT_EQ(v.AsJSONBytesEx(false, false).rfind(R"({"code":-1,"errcode":)", 0), 0u) << w.Body;
  EXPECT_NE(v.StringByName("msg", "").find("pages.none"), std::string::npos) << w.Body;
  EXPECT_FALSE(plgbase::FindPlug("Q"));
}

}  // namespace
}  // namespace plgnet
