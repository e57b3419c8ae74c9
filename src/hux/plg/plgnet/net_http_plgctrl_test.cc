#include "hux/plg/plgnet/net_http_plgctrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "corekit/digest.h"
#include "corekit/held_port_testing.h"
#include "corekit/factory/factory.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/reload_notify.h"
#include "hux/plg/plgnet/plug_pages.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/serve_mux.h"

namespace plgnet {
namespace {

using utils::Eventually;

constexpr const char* kNoLimits = R"("ratelimit":"0/0","ratelimit-per":"0/0")";

std::string namedText(const std::string& name) {
  auto [found, v] = utils::InvokeFactoryVarFunc(name);
  const auto* s = found ? std::any_cast<std::string>(&v) : nullptr;
  return s ? *s : std::string();
}

class PlgCtrlTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    static const bool once = [] {
      factory::RegisterCreateFunc("net.http.plgctrl", CreateNetHttpPlgCtrlFunc);
      return true;
    }();
    (void)once;
    wait_ = std::exchange(NetHttpPlgCtrl::ReloadWait(), 0);
  }
  void TearDown() override {
    RegistryTest::TearDown();
    NetHttpPlgCtrl::ReloadWait() = wait_;
  }

  corekit::Error load(const std::string& id, const std::string& conf) {
    return plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":"net.http.plgctrl","conf":{)" + conf +
                                              "}}")
        .err;
  }
  // The address its listener took, once it listens.
  std::string listening(const std::string& id) {
    std::string port;
    EXPECT_TRUE(Eventually([&] {
      port = namedText(id + "-addr-port");
      return !port.empty() && port != "0" && Do("127.0.0.1:" + port, "GET", "/echo").status == 200;
    })) << id;
    return "127.0.0.1:" + port;
  }
  static httpserver::testing::Reply Do(const std::string& addr, const std::string& method, const std::string& target,
                                       const std::string& body = "", const std::string& headers = "") {
    return httpserver::testing::RoundTrip(addr, method + " " + target + " HTTP/1.1\r\nHost: " + addr + "\r\n" +
                                                    headers + "Content-Length: " + std::to_string(body.size()) +
                                                    "\r\nConnection: close\r\n\r\n" + body);
  }
  static bool refuses(const std::string& addr) { return !httpserver::testing::RawConn(addr).connected(); }

  corekit::Duration wait_ = 0;
};

TEST_F(PlgCtrlTest, PortZeroIsNamedByThePortTheSystemChose) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  EXPECT_EQ(namedText("localhttp"), "http://" + addr);
  EXPECT_NE(Do(addr, "GET", "/plug/ctl/status?type=99&json=1").body.find(R"("listen-err":"")"), std::string::npos);
}

TEST_F(PlgCtrlTest, AnAddressChangeMovesTheListener) {
  const corekit::testing::HeldPort firstPort, secondPort;
  const std::string first = firstPort.Addr(), second = secondPort.Addr();
  ASSERT_FALSE(load("ctl", R"("addr":")" + first + R"(",)" + kNoLimits));
  ASSERT_EQ(listening("ctl"), first);
  ASSERT_FALSE(load("ctl", R"("addr":")" + second + R"(",)" + kNoLimits));
  EXPECT_EQ(listening("ctl"), second);
  EXPECT_TRUE(Eventually([&] { return refuses(first); }));
}

TEST_F(PlgCtrlTest, CmdAddrGivesTheAddressWhenNoneIsConfigured) {
  const corekit::testing::HeldPort port;
  const std::string addr = port.Addr();
  plgbase::ScopedCommandLine args({"--cmd-addr=" + addr});
  ASSERT_FALSE(load("ctl", kNoLimits));
  EXPECT_EQ(listening("ctl"), addr);
  EXPECT_EQ(namedText("startup.cmd-addr"), addr);
}

TEST_F(PlgCtrlTest, AnAddressInUseIsShownOnItsPageAndTakenOnceFree) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string ctl = listening("ctl");
  corekit::testing::HeldPort taken;
  ASSERT_TRUE(taken.Listen());
  ASSERT_FALSE(load("busy", R"("addr":")" + taken.Addr() + R"(",)" + kNoLimits));
  // Its own page, through the routes the first one holds.
  EXPECT_TRUE(Eventually([&] {
    return Do(ctl, "GET", "/plug/busy/status?type=99&json=1").body.find("Address already in use") != std::string::npos;
  })) << Do(ctl, "GET", "/plug/busy/status?type=99&json=1").body;
  taken.Release();
  EXPECT_EQ(listening("busy"), taken.Addr());
}

TEST_F(PlgCtrlTest, WebRootServesItsDirectoryAndAnEmptyPathRemovesIt) {
  const auto dir = std::filesystem::temp_directory_path() / ("plgctrl-web-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "hello.txt") << "hi";
  const std::string web = R"("webrootpath":")" + dir.string() + R"(/",)";
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + web + kNoLimits));
  const std::string addr = listening("ctl");
  EXPECT_EQ(Do(addr, "GET", "/hello.txt").body, "hi");
  EXPECT_EQ(Do(addr, "GET", "/").status, 404) << "no listing";
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0","webrootpath":"",)") + kNoLimits));
  EXPECT_EQ(Do(addr, "GET", "/hello.txt").status, 404);
  std::filesystem::remove_all(dir);
}

TEST_F(PlgCtrlTest, DiagnosticPagesAndReload) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  for (const char* page :
       {"/plug/warning", "/plug/status/workers", "/plug/status/corekit/workers", "/plug/status/corekit/chantask",
        "/plug/status/cron", "/plug/statuslist", "/plug/statuslist?type=1&json=1"}) {
    EXPECT_EQ(Do(addr, "GET", page).status, 200) << page;
  }
  const std::string st = Do(addr, "GET", "/plug/statuslist?type=99&json=1").body;
  for (const char* key : {R"("runsecs")", R"("meminfo":"内存占用:)", R"("listen-addr":"127.0.0.1:0")"}) {
    EXPECT_NE(st.find(key), std::string::npos) << key << "\n" << st;
  }
  EXPECT_EQ(st.find("存活对象"), std::string::npos) << "glibc counts no live objects";

  auto reloads = std::make_shared<std::atomic<int>>(0);
  const int owner = 0;
  plgbase::AddSysReloadNotify(&owner, [reloads] { reloads->fetch_add(1); });
  EXPECT_EQ(Do(addr, "POST", "/sys/reload").body, R"({"code":0})");
  EXPECT_TRUE(Eventually([&] { return reloads->load() == 1; }));
  plgbase::DelSysReloadNotify(&owner);
}

// The process's own status page is answered on the I/O thread; a page
// that calls a plugin's status code, named by the query or the body, waits
// for the handler pool.
TEST_F(PlgCtrlTest, OnlyTheProcessStatusPageIsServedOnTheIoThread) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  struct {
    const char* method;
    const char* target;
    const char* body;
    bool never;
  } const rows[] = {
      {"GET", "/plug/status", "", true},
      {"GET", "/plug/status?id=", "", true},
      {"GET", "/plug/status?id=ctl", "", false},
      {"POST", "/plug/status", R"({"id":"ctl"})", false},
      {"GET", "/plug/statuslist", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(httpserver::DefaultServeMux().NeverBlocks(httpserver::NewRequest(row.method, row.target, row.body)),
              row.never);
  }
  const std::string st = Do(addr, "GET", "/plug/status").body;
  EXPECT_NE(st.find(R"("machine-uuid":")" + corekit::MD5Buf(MachineMac()) + R"(")"), std::string::npos) << st;
}

TEST_F(PlgCtrlTest, SysCmdReportsWhatItCannotApply) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  struct Row {
    const char* name;
    std::string method, body, headers;
    std::string begins;    // the reply's start
    std::string contains;  // and a part of its message
  };
  const Row rows[] = {
      {"a definition", "POST", R"({"id":"a","type":"test.a"})", "", R"({"code":0})", ""},
      {"sent as a form", "POST", R"({"id":"b","type":"test.a"})", "Content-Type: application/x-www-form-urlencoded\r\n",
       R"({"code":0})", ""},
      {"from the page it was sent to", "POST", R"({"id":"c","type":"test.a"})", "Origin: http://" + addr + "\r\n",
       R"({"code":0})", ""},
      {"truncated", "POST", R"({"id":"x","type":)", "", R"({"code":-1,"errcode":400,"msg":")",
       R"(\u7F3A\u5C11\u5BF9\u8C61\u7684\u7ED3\u675F)"},  // the parser's text: an object not ended
      {"without id", "POST", R"({"type":"test.a"})", "", R"({"code":-1,"errcode":400,"msg":")",
       R"(\u914D\u7F6E[{\r\n  \"type\":\"test.a\"\r\n}]\u5FFD\u7565)"},
      {"without body", "GET", "", "", R"({"code":-1,"errcode":400,"msg":")", ""},
      {"unknown type", "POST", R"({"id":"d","type":"test.nope"})", "", R"({"code":-1,"errcode":0,"msg":"[test.nope])",
       ""},
      // Removing takes "NONE": a missing type does not remove "a", and the
      // list's other definitions ("e", "f") are loaded all the same.
      {"without type", "POST", R"([{"id":"e","type":"test.a"},{"id":"a"},{"id":"f","type":"test.a"}])", "",
       R"({"code":-1,"errcode":400,"msg":")",
       R"(\u914D\u7F6E[{\r\n  \"id\":\"a\"\r\n}]\u5FFD\u7565,\u6CA1\u6709\u6307\u5B9Atype)"},
      {"an id past the bound", "POST", R"({"id":")" + std::string(300, 'i') + R"(","type":"test.a"})", "",
       R"({"code":-1,"errcode":400,"msg":"\u63D2\u4EF6id\u8FC7\u957F:iii)", R"x(...(\u5171300\u5B57\u8282))x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto reply = Do(addr, row.method, "/sys/cmd", row.body, row.headers);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.rfind(row.begins, 0), 0u) << reply.body;
    EXPECT_NE(reply.body.find(row.contains), std::string::npos) << reply.body;
  }
  EXPECT_TRUE(plgbase::FindPlug("a") && plgbase::FindPlug("b") && plgbase::FindPlug("c"));
  EXPECT_TRUE(plgbase::FindPlug("e") && plgbase::FindPlug("f"));
}

// The parser's own text quotes the input where it stopped: a definition
// broken inside or after a password would have it sent back.
TEST_F(PlgCtrlTest, AParseErrorOfADefinitionQuotesNoneOfIt) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  for (const std::string& body : {
           std::string(R"({"id":"x","type":"test.a","conf":{"pass":"Sx9q)"),
           std::string(R"({"id":"x","conf":{"pass":"Sx9q\q"}})"),
           std::string("{\"id\":\"x\",\"conf\":{\"pass\":\"Sx9q\x01\"}}"),
           std::string(R"({"id":"x","conf":{"pass" "Sx9q"}})"),
           std::string(R"({"id":"x","conf":{"pass":Sx9q}})"),
           std::string(R"({"id":"x"} Sx9q)"),
       }) {
    SCOPED_TRACE(body);
    auto reply = Do(addr, "POST", "/sys/cmd", body, "");
    EXPECT_EQ(reply.body.rfind(R"({"code":-1,"errcode":400,"msg":")", 0), 0u) << reply.body;
    EXPECT_EQ(reply.body.find("Sx9q"), std::string::npos) << reply.body;
  }
}

TEST_F(PlgCtrlTest, ChangesSentFromAnotherSitesPageAreRefused) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"a","type":"test.a"})").err);
  for (const std::string& header :
       {std::string("Origin: http://evil.example\r\n"), std::string("Referer: http://evil.example/page\r\n"),
        std::string("Origin: null\r\n"), "Origin: http://" + addr + ".evil.example\r\n",
        std::string("Sec-Fetch-Site: cross-site\r\n")}) {
    for (const char* target : {"/sys/cmd", "/sys/reload", "/plug/do?id=a", "/plug/a/do", "/plug/a/reload"}) {
      for (const char* method : {"POST", "GET"}) {
        SCOPED_TRACE(header + method + " " + target);
        auto reply = Do(addr, method, target, R"({"id":"x","type":"test.a"})", header);
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body, "拒绝来自其他站点的请求\n");
      }
    }
  }
  EXPECT_FALSE(plgbase::FindPlug("x"));
  // Reading stays open to every page.
  EXPECT_EQ(Do(addr, "GET", "/plug/status", "", "Origin: http://evil.example\r\n").status, 200);
}

// A change asked by a name of the listener needs that name in
// "host-names" (any case, a port ignored); its names go with the plugin.
TEST_F(PlgCtrlTest, AChangeByNameNeedsTheNameListed) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0","host-names":"Caster.Example:8081; b.example",)") +
                              kNoLimits));
  const std::string addr = listening("ctl");
  const std::string port = addr.substr(addr.rfind(':'));
  auto byName = [&](const std::string& host) {
    const std::string def = R"({"id":"n1","type":"test.a"})";
    return httpserver::testing::RoundTrip(addr, "POST /sys/cmd HTTP/1.1\r\nHost: " + host +
                                                    "\r\nContent-Length: " + std::to_string(def.size()) +
                                                    "\r\nConnection: close\r\n\r\n" + def)
        .status;
  };
  struct {
    std::string host;
    int status;
  } rows[] = {
      {"caster.example" + port, 200}, {"CASTER.EXAMPLE", 200},         {"b.example" + port, 200},
      {"localhost" + port, 200},      {"evil.example" + port, 403},    {"example" + port, 403},
      {"x.b.example" + port, 403},    {"caster.example.evil" + port, 403},
  };
  for (const auto& row : rows) EXPECT_EQ(byName(row.host), row.status) << row.host;
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  EXPECT_EQ(byName("caster.example" + port), 403) << "a reload without the setting keeps no name";
}

// Uploads and plugin APIs on the control port: anything but a read from
// another site's page needs the route's owner to have opened it.
TEST_F(PlgCtrlTest, PostsFromAnotherSiteReachOnlyRoutesOpenedToOtherSites) {
  ASSERT_FALSE(load("ctl", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl");
  auto served = std::make_shared<std::atomic<int>>(0);
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto count = [served](httpserver::ResponseWriter& w, httpserver::Request&) {
    served->fetch_add(1);
    w.Write("ok");
  };
  ASSERT_TRUE(httpmux::Handle("/t/closed", httpserver::HandlerOf(count)));
  ASSERT_TRUE(httpmux::Handle("/t/read", httpserver::ReadsOnly(httpserver::HandlerOf(count))));
  ASSERT_TRUE(httpmux::Handle("/t/open", httpserver::OpenToOtherSitesWhen(httpserver::HandlerOf(count),
                                                                          [open] { return open->load(); })));
  struct Row {
    const char *method, *target, *header;
    bool opened;
    int status;
  } const rows[] = {
      {"POST", "/t/closed", "Origin: http://evil.example\r\n", true, 403},
      {"PUT", "/t/closed", "Referer: http://evil.example/p\r\n", true, 403},
      {"POST", "/t/open", "Origin: http://evil.example\r\n", false, 403},
      {"POST", "/t/open", "Referer: http://evil.example/p\r\n", false, 403},
      {"POST", "/t/open", "Origin: http://evil.example\r\n", true, 200},
      // A route that does not say it only reads changes state, whatever the
      // method.
      {"GET", "/t/closed", "Origin: http://evil.example\r\n", false, 403},
      {"OPTIONS", "/t/closed", "Origin: http://evil.example\r\n", false, 403},
      {"GET", "/t/read", "Origin: http://evil.example\r\n", false, 200},
      {"POST", "/t/read", "Sec-Fetch-Site: cross-site\r\n", false, 200},
      {"POST", "/t/closed", "", false, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.target + " " + row.header);
    open->store(row.opened);
    const int before = served->load();
    auto reply = Do(addr, row.method, row.target, "x=1", row.header);
    EXPECT_EQ(reply.status, row.status) << reply.body;
    EXPECT_EQ(served->load() - before, row.status == 200 ? 1 : 0);
  }
  httpmux::UnHandle("/t/closed");
  httpmux::UnHandle("/t/read");
  httpmux::UnHandle("/t/open");
}

// A second control plugin without rate settings, here one that cannot
// listen, does not bring its default limits to the main port.
TEST_F(PlgCtrlTest, LimitsBelongToTheListenerThatHasThem) {
  ASSERT_FALSE(load("ctl1", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string addr = listening("ctl1");
  ASSERT_FALSE(load("ctl2", R"("addr":")" + addr + R"(")"));  // the port is taken
  for (int i = 0; i < 20; i++) ASSERT_EQ(Do(addr, "GET", "/plug/status").status, 200) << i;
}

// Closing a second control plugin leaves the first one's routes; each
// one's limits rule its own port; closing the first hands its routes to
// the second.
TEST_F(PlgCtrlTest, APluginRemovesOnlyTheRoutesAndHookItRegistered) {
  ASSERT_FALSE(load("ctl1", R"("addr":"127.0.0.1:0","ratelimit":"0/0","ratelimit-per":"1/1")"));
  const std::string addr = listening("ctl1");
  auto refusedOnce = [&] {
    for (int i = 0; i < 100; i++) {
      if (Do(addr, "GET", "/plug/status").status == 503) return true;
    }
    return false;
  };
  ASSERT_FALSE(load("ctl2", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string second = listening("ctl2");
  for (int i = 0; i < 20; i++) ASSERT_EQ(Do(second, "GET", "/plug/status").status, 200) << "its own limits rule";
  EXPECT_TRUE(refusedOnce()) << "the first plugin's port keeps its limits";
  plgbase::PlgLoadCloseConfEx("ctl2", 0);
  for (const char* route : {"/plug/changed", "/plug/statuslist", "/plug/ctl1/status"}) {
    EXPECT_EQ(Do(addr, "GET", route).status, 200) << route;
  }
  EXPECT_EQ(Do(addr, "POST", "/sys/cmd", R"({"id":"a","type":"test.a"})").body, R"({"code":0})");
  EXPECT_TRUE(refusedOnce()) << "the first plugin's limits still rule";

  ASSERT_FALSE(load("ctl3", std::string(R"("addr":"127.0.0.1:0",)") + kNoLimits));
  const std::string third = listening("ctl3");
  plgbase::PlgLoadCloseConfEx("ctl1", 0);
  EXPECT_TRUE(Eventually([&] { return refuses(addr); }));
  EXPECT_EQ(Do(third, "POST", "/sys/cmd", R"({"id":"b","type":"test.a"})").body, R"({"code":0})");
  EXPECT_EQ(Do(third, "GET", "/plug/b/status").status, 503) << "served: test.a has no status page";
  plgbase::PlgLoadCloseConfEx("ctl3", 0);
  EXPECT_TRUE(Eventually([&] { return refuses(third); }));
}

}  // namespace
}  // namespace plgnet
