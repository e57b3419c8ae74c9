#include "platform/httpserver/cross_site.h"

#include <gtest/gtest.h>

#include "platform/httpserver/response_recorder.h"
#include "platform/httpserver/serve_mux.h"

namespace httpserver {
namespace {

Request Sent(std::string_view host, std::initializer_list<std::pair<const char*, const char*>> headers) {
  Request r = NewRequest("GET", "/x");
  r.Host = host;
  for (const auto& [k, v] : headers) r.Header.Add(k, v);
  return r;
}

// The rule's edges: what each header says alone, and which Hosts answer.
TEST(CrossSite, EachHeaderTellsAnotherSiteAndOnlyNamesOfThisMachineAnswer) {
  ListHostNames("test", {"Caster.Example"});
  struct {
    const char* what;
    const char* host;
    std::initializer_list<std::pair<const char*, const char*>> headers;
    bool fromOther, answered;
  } rows[] = {
      {"a tool: no header", "127.0.0.1:8081", {}, false, true},
      {"a tool by name", "localhost:8081", {}, false, true},
      {"a tool, name in capitals", "LocalHost:8081", {}, false, true},
      {"IPv6 loopback", "[::1]:8081", {}, false, true},
      {"loopback net", "127.0.0.2", {}, false, true},
      {"no Host at all", "", {}, false, true},
      {"a listed name", "caster.example:8081", {}, false, true},
      {"a listed name in capitals", "CASTER.example", {}, false, true},
      {"rebinding: another name", "evil.example:8081", {}, false, false},
      {"rebinding: a loopback-looking name", "127.0.0.1.evil.example:8081", {}, false, false},
      {"localhost with a dot", "localhost.:8081", {}, false, false},
      {"an address not of this machine", "192.0.2.1:8081", {}, false, false},
      {"a listed name as a suffix", "x.caster.example", {}, false, false},
      {"fetch cross-site", "127.0.0.1:8081", {{"Sec-Fetch-Site", "cross-site"}}, true, true},
      {"fetch same-site", "127.0.0.1:8081", {{"Sec-Fetch-Site", "same-site"}}, true, true},
      {"fetch in other case", "127.0.0.1:8081", {{"Sec-Fetch-Site", " Cross-Site "}}, true, true},
      {"fetch same-origin", "127.0.0.1:8081", {{"Sec-Fetch-Site", "same-origin"}}, false, true},
      {"fetch none (typed URL)", "127.0.0.1:8081", {{"Sec-Fetch-Site", "none"}}, false, true},
      {"fetch values joined", "127.0.0.1:8081", {{"Sec-Fetch-Site", "same-origin, cross-site"}}, true, true},
      {"fetch in two fields",
       "127.0.0.1:8081",
       {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "same-site"}}, true, true},
      {"fetch of an unknown kind", "127.0.0.1:8081", {{"Sec-Fetch-Site", "elsewhere"}}, true, true},
      {"foreign Origin", "127.0.0.1:8081", {{"Origin", "http://evil.example"}}, true, true},
      {"Origin null", "127.0.0.1:8081", {{"Origin", "null"}}, true, true},
      {"Origin of the host asked", "127.0.0.1:8081", {{"Origin", "http://127.0.0.1:8081"}}, false, true},
      {"Origin of another port", "127.0.0.1:8081", {{"Origin", "http://127.0.0.1:8082"}}, true, true},
      {"Origin of another loopback name", "127.0.0.1:8081", {{"Origin", "http://localhost:8081"}}, true, true},
      {"Origin without its default port", "127.0.0.1:80", {{"Origin", "http://127.0.0.1"}}, false, true},
      {"Host without its default port", "127.0.0.1", {{"Origin", "http://127.0.0.1:80"}}, false, true},
      {"Origin of https on port 80", "127.0.0.1", {{"Origin", "https://127.0.0.1"}}, true, true},
      {"Origin of https with the port asked", "127.0.0.1:8081", {{"Origin", "https://127.0.0.1:8081"}}, true, true},
      {"Origin of another scheme with the port", "127.0.0.1:8081", {{"Origin", "ftp://127.0.0.1:8081"}}, true, true},
      {"Origin with user info", "127.0.0.1:8081", {{"Origin", "http://127.0.0.1:8081@evil.example"}}, true, true},
      {"Origin of a longer name", "127.0.0.1:8081", {{"Origin", "http://127.0.0.1:8081.evil.example"}}, true, true},
      {"Origin in capitals", "localhost:8081", {{"Origin", "HTTP://LOCALHOST:8081"}}, false, true},
      {"Origin IPv6", "[::1]:8081", {{"Origin", "http://[::1]:8081"}}, false, true},
      {"foreign Referer", "127.0.0.1:8081", {{"Referer", "http://evil.example/page"}}, true, true},
      {"Referer of the host asked", "127.0.0.1:8081", {{"Referer", "http://127.0.0.1:8081/plug/"}}, false, true},
      {"Referer that is no URL", "127.0.0.1:8081", {{"Referer", "evil"}}, true, true},
      {"Origin asked, Referer foreign",
       "127.0.0.1:8081",
       {{"Origin", "http://127.0.0.1:8081"}, {"Referer", "http://evil.example/"}}, true, true},
      {"rebinding page's own Origin", "evil.example:8081", {{"Origin", "http://evil.example:8081"}}, false, false},
      {"listed name's own page", "caster.example:8081", {{"Origin", "http://caster.example:8081"}}, false, true},
  };
  for (const auto& row : rows) {
    const Request r = Sent(row.host, row.headers);
    EXPECT_EQ(FromOtherSite(r), row.fromOther) << row.what;
    EXPECT_EQ(AnswersTo(r), row.answered) << row.what;
  }
  ListHostNames("test", {});
  EXPECT_FALSE(AnswersTo(Sent("caster.example", {}))) << "an owner's names go with it";
}

// The router refuses by what a route declares, whatever the method, and
// any route to a Host of another name.
TEST(CrossSite, TheRouterRefusesChangesFromAnotherSiteUnlessTheRouteReadsOrIsOpen) {
  bool open = false;
  ServeMux mux;
  auto ok = [](ResponseWriter& w, Request&) { w.Write("done"); };
  ASSERT_TRUE(mux.Handle("/undeclared", HandlerOf(ok)));
  ASSERT_TRUE(mux.Handle("/reads", ReadsOnly(HandlerOf(ok))));
  ASSERT_TRUE(mux.Handle("/open", OpenToOtherSitesWhen(HandlerOf(ok), [&open] { return open; })));
  ASSERT_TRUE(mux.Handle("/by-query", ChangesStateWhen(HandlerOf(ok), [](const Request& r) {
                           return r.URL.RawQuery.find("do=1") != std::string::npos;
                         })));
  struct {
    const char* method;
    const char* target;
    bool opened;
    int code;
  } rows[] = {
      {"GET", "/undeclared", false, 403},    {"HEAD", "/undeclared", false, 403}, {"OPTIONS", "/undeclared", false, 403},
      {"POST", "/undeclared", false, 403},   {"GET", "/reads", false, 200},       {"POST", "/reads", false, 200},
      {"GET", "/open", false, 403},          {"GET", "/open", true, 200},         {"POST", "/open", true, 200},
      {"GET", "/by-query?do=1", false, 403}, {"GET", "/by-query?do=0", false, 200}, {"GET", "/nothing", false, 404},
  };
  for (const auto& row : rows) {
    open = row.opened;
    for (const char* from : {"Sec-Fetch-Site", "Origin", "Host"}) {
      Request r = NewRequest(row.method, row.target);
      r.Host = "127.0.0.1:8081";
      if (std::string_view(from) == "Sec-Fetch-Site") r.Header.Set(from, "cross-site");
      if (std::string_view(from) == "Origin") r.Header.Set(from, "null");
      if (std::string_view(from) == "Host") r.Host = "evil.example:8081";
      ResponseRecorder w;
      mux.ServeHTTP(w, r);
      // A Host of another name is refused whatever the route declares.
      const int code = std::string_view(from) == "Host" && row.code != 404 ? 403 : row.code;
      EXPECT_EQ(w.Code, code) << row.method << " " << row.target << " by " << from;
      if (code == 403) {
        EXPECT_EQ(w.Body, std::string(kOtherSiteText) + "\n");
      }
    }
    // Two Origin fields, even both of this site, are no request to judge.
    Request twice = NewRequest(row.method, row.target);
    twice.Host = "127.0.0.1:8081";
    twice.Header.Add("Origin", "http://127.0.0.1:8081");
    twice.Header.Add("Origin", "http://127.0.0.1:8081");
    ResponseRecorder refused;
    mux.ServeHTTP(refused, twice);
    EXPECT_EQ(refused.Code, row.code == 404 ? 404 : 400) << row.method << " " << row.target << " with two Origins";
    // The same without any of those headers, as curl sends it.
    Request r = NewRequest(row.method, row.target);
    r.Host = "127.0.0.1:8081";
    ResponseRecorder w;
    mux.ServeHTTP(w, r);
    EXPECT_EQ(w.Code, row.code == 404 ? 404 : 200) << row.method << " " << row.target << " from a tool";
  }
}

}  // namespace
}  // namespace httpserver
