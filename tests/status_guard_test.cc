// Every registered plugin type at once, as an operator's browser and a
// reader of the pages meet them: no planted credential shows on any page,
// in the change history or in the log, and no status request sent from
// another site's page is answered unless the plugin declared it a read.
#include <map>
#include <thread>

#include "cmd/quorin/readme_types_testing.h"
#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;
using quorin_testing::Reply;

struct Setting {
  std::string name, kind;
};

// The settings of each type from the reference: "| `name` | kind | ...".
std::map<std::string, std::vector<Setting>> referenceSettings() {
  std::ifstream in(QUORIN_PLUGINS_MD);
  std::map<std::string, std::vector<Setting>> out;
  std::string line, type;
  while (std::getline(in, line)) {
    if (line.rfind("## `", 0) == 0) {
      type = line.substr(4, line.find('`', 4) - 4);
    } else if (!type.empty() && line.rfind("| `", 0) == 0) {
      const size_t end = line.find('`', 3);
      const size_t bar = line.find('|', end);
      const size_t next = line.find('|', bar + 1);
      std::string kind = line.substr(bar + 1, next - bar - 1);
      kind.erase(0, kind.find_first_not_of(' '));
      kind.erase(kind.find_last_not_of(' ') + 1);
      out[type].push_back({line.substr(3, end - 3), kind});
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether the last part of a setting's name, the one that names its value
// ("connstr" of "bypass[].list[].connstr"), contains one of the words.
bool holds(const std::string& name, std::initializer_list<const char*> words) {
  const std::string l = lower(name.substr(name.rfind('.') + 1));
  for (const char* w : words) {
    if (l.find(w) != std::string::npos) return true;
  }
  return false;
}

// Addresses that lead nowhere: port 9 on the loopback refuses at once.
constexpr const char* kNowhere = "127.0.0.1:9";

// The paths a plugin's own routes get, by setting.
std::map<std::string, std::string> routePaths(const std::string& id) {
  return {{"api-prefix", "/api/" + id + "/"}, {"pattern", "/up/" + id}, {"wsurl", "/ws/" + id},
          {"serviceurl", "/ws/" + id}};
}

// The ways a page of another site makes a browser send a request: headers
// and body type, and the Host it gives (empty: the address dialed).
struct Way {
  std::string name, headers, ctype, host;
};
std::vector<Way> otherSiteWays(int port) {
  return {
      {"foreign Origin", "Origin: http://evil.example\r\n", "application/json", ""},
      {"Origin null", "Origin: null\r\n", "application/json", ""},
      {"Referer only", "Referer: http://evil.example/page\r\n", "application/json", ""},
      {"no-referrer image", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n",
       "application/json", ""},
      {"form", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n", "application/x-www-form-urlencoded", ""},
      {"text/plain", "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n", "text/plain", ""},
      {"DNS rebinding", "", "application/json", "evil.example:" + std::to_string(port)},
  };
}

class StatusGuard : public quorin_testing::QuorinHost {
 protected:
  struct Planted {
    std::string secret, id, setting;
  };

  // One plugin of every type; every text setting that can hold a
  // credential holds a distinct one, in the form the setting takes.
  void loadEveryType() {
    const auto settings = referenceSettings();
    std::string list = "[";
    int n = 0;
    for (const std::string& type : quorin::testing::ReadmeTypes(QUORIN_README)) {
      const std::string id = "p" + std::to_string(ids.size());
      ids.push_back(id);
      std::string conf = R"("addr":"127.0.0.1:0")";
      const auto paths = routePaths(id);
      auto it = settings.find(type);
      for (const Setting& s : it == settings.end() ? std::vector<Setting>{} : it->second) {
        if (s.name == "addr") continue;
        // Its own routes, under paths of its id.
        if (const auto path = paths.find(s.name); path != paths.end()) {
          conf += ",\"" + s.name + "\":\"" + path->second + "\"";
          continue;
        }
        const std::string secret = "Sx" + std::to_string(++n) + "q";
        const std::string url = "http://u:" + secret + "@" + kNowhere + "/x?token=" + secret + "t";
        std::string value;
        if (s.kind == "value" && holds(s.name, {"conf", "pub", "redis", "mqtt", "node", "db"})) {
          // Connection settings given as an object.
          value = R"({"url":")" + url + R"(","addr":")" + kNowhere + R"(","pass":")" + secret + R"(p"})";
          planted.push_back({secret, id, s.name});
          conf += ",\"" + s.name + "\":" + value;
          continue;
        }
        if (s.kind != "text") continue;
        if (holds(s.name, {"pass", "pw", "secret", "token", "credential", "auth"})) {
          value = "u:" + secret;
        } else if (holds(s.name, {"url"})) {
          value = url;
        } else if (holds(s.name, {"conf", "connstr", "dsn"})) {
          value = std::string("addr=") + kNowhere + "&pass=" + secret;
        } else {
          continue;
        }
        planted.push_back({secret, id, s.name});
        conf += ",\"" + s.name + "\":\"" + value + "\"";
      }
      list += std::string(list.size() > 1 ? "," : "") + R"({"id":")" + id + R"(","type":")" + type + R"(","conf":{)" +
              conf + "}}";
    }
    writeList(list + "]");
  }

  void openControl() {
    ASSERT_EQ(httpDo(port, "POST", "/sys/cmd",
                     R"({"id":"webctrl","type":"net.http.plgctrl","conf":{"ratelimit":"0/0","ratelimit-per":"0/0"}})")
                  .body,
              R"({"code":0})");
  }

  // A GET with the extra header lines.
  Reply get(const std::string& target, const std::string& headers) {
    return httpDo(port, "GET", target, "", "text/plain", headers);
  }
  // The status of the reply to a WebSocket handshake sent the way's way.
  int upgradeStatus(const Way& way, const std::string& path) {
    const int fd = quorin_testing::dialLoopback(port);
    if (fd < 0) return 0;
    // An upgraded connection stays open: the head is read by its end, and
    // a server that never answers ends the wait.
    const timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: " +
                            (way.host.empty() ? "127.0.0.1:" + std::to_string(port) : way.host) +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                            way.headers + "\r\n";
    (void)!write(fd, req.data(), req.size());
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) head += c;
    close(fd);
    return head.size() > 12 ? std::stoi(head.substr(9, 3)) : 0;
  }
  // The request as the way sends it.
  Reply send(const Way& way, const std::string& method, const std::string& target, const std::string& body = "") {
    return httpDo(port, method, target, body, way.ctype, way.headers, way.host);
  }
  // Without any of the headers that tell, as curl sends it.
  const Way tool{"no such header", "", "application/json", ""};

  bool loaded() { return httpDo(port, "GET", "/plug/" + ids.back() + "/status?type=99").status != 404; }

  // each(i) for every plugin i, from several clients at once: a sweep of
  // every status type of every plugin is tens of thousands of requests,
  // which one client after another cannot send within the suite's time
  // limit on a loaded machine.
  template <class F>
  void eachPluginAtOnce(F each) {
    constexpr size_t kClients = 16;
    std::vector<std::thread> clients;
    for (size_t c = 0; c < kClients; c++) {
      clients.emplace_back([&, c] {
        for (size_t i = c; i < ids.size(); i += kClients) each(i);
      });
    }
    for (std::thread& t : clients) t.join();
  }

  std::vector<std::string> ids;
  std::vector<Planted> planted;
};

TEST_F(StatusGuard, NoPlantedSecretShowsOnAnyPageTheHistoryOrTheLog) {
  loadEveryType();
  start();
  openControl();
  ASSERT_TRUE(eventually([&] { return loaded(); })) << output();
  ASSERT_GT(planted.size(), 20u);
  using Pages = std::vector<std::pair<std::string, std::string>>;  // target, body
  // The history as the loads left it: plugins that fail to load are tried
  // again at every reload, so by the end of the sweep the first records
  // may have left the bounded history.
  Pages pages;
  for (const char* target : {"/plug/changed?json=1", "/plug/warning"}) pages.emplace_back(target, get(target, "").body);
  std::vector<Pages> ofPlugin(ids.size());
  eachPluginAtOnce([&](size_t i) {
    const std::string& id = ids[i];
    for (int type = 0; type <= 99; type++) {
      for (const std::string& target : {"/plug/" + id + "/status?type=" + std::to_string(type),
                                        "/plug/status?id=" + id + "&type=" + std::to_string(type)}) {
        ofPlugin[i].emplace_back(target, get(target, "").body);
      }
    }
    const std::string json = "/plug/" + id + "/status?type=99&json=1";
    ofPlugin[i].emplace_back(json, get(json, "").body);
  });
  for (Pages& p : ofPlugin) pages.insert(pages.end(), p.begin(), p.end());
  for (const char* target : {"/plug/changed", "/plug/changed?json=1", "/plug/warning", "/plug/status"}) {
    pages.emplace_back(target, get(target, "").body);
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "log", ec)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    pages.emplace_back("log " + e.path().filename().string(), s.str());
  }
  pages.emplace_back("standard output", output());
  for (const Planted& p : planted) {
    for (const auto& [target, body] : pages) {
      // The closing "q" keeps "Sx1q" from matching inside "Sx12q".
      const size_t at = body.find(p.secret);
      if (at == std::string::npos) continue;
      ADD_FAILURE() << target << " shows setting \"" << p.setting << "\" of " << p.id << ": "
                    << body.substr(at < 60 ? 0 : at - 60, 140);
      break;
    }
  }
}

// Each way another site's page has: every status request of a plugin that
// declares no reads is refused, and a plugin that declares reads is
// refused its requests that change state; curl gets them all.
TEST_F(StatusGuard, StatusRequestsFromAnotherSiteAreRefusedUnlessDeclaredReads) {
  loadEveryType();
  start();
  openControl();
  ASSERT_TRUE(eventually([&] { return loaded(); })) << output();
  const std::string changing = "&lvl=3&flag=1&all=1&connstr=tcp://" + std::string(kNowhere) + "&user=x";
  for (const Way& way : otherSiteWays(port)) {
    eachPluginAtOnce([&](size_t i) {
      const std::string& id = ids[i];
      const bool declaresReads = send(way, "GET", "/plug/" + id + "/status?type=99").status == 200;
      for (int type = 0; type <= 99; type++) {
        // Of a plugin that declares reads: the level (97&lvl=) and a
        // runtime update (3&connstr=) every front end answers.
        const bool changes = type == 3 || type == 97;
        if (declaresReads && !changes) continue;
        for (const std::string& target : {"/plug/" + id + "/status?type=" + std::to_string(type) + changing,
                                          "/plug/status?id=" + id + "&type=" + std::to_string(type) + changing}) {
          const Reply r = send(way, "GET", target);
          // A type that cannot stand alone has no plugin to answer for.
          if (r.status == 403 || r.body.ends_with(" not found!\n")) continue;
          ADD_FAILURE() << way.name << " of another site: " << target << " answered " << r.status << ": "
                        << r.body.substr(0, 80);
        }
      }
    });
  }
  eachPluginAtOnce([&](size_t i) {
    for (int type : {3, 97}) {
      const std::string target = "/plug/" + ids[i] + "/status?type=" + std::to_string(type) + changing;
      EXPECT_NE(send(tool, "GET", target).status, 403) << target;
    }
  });
}

// The routes that change state beside the status requests, by plugin type:
// the control routes, the plugins' own API routes (every method) and
// WebSocket upgrades. Every way of another site is refused; curl passes;
// the reads among them stay open to other sites' pages, not to a renamed
// site.
TEST_F(StatusGuard, EveryRouteThatChangesStateIsRefusedToAnotherSiteByEveryWay) {
  loadEveryType();
  start();
  openControl();
  ASSERT_TRUE(eventually([&] { return loaded(); })) << output();
  std::map<std::string, std::string> typeOf;
  {
    const auto types = quorin::testing::ReadmeTypes(QUORIN_README);
    for (size_t i = 0; i < ids.size() && i < types.size(); i++) typeOf[types[i]] = ids[i];
  }
  // Paths below a plugin's own prefix ("api-prefix", "pattern").
  const std::map<std::string, std::vector<std::string>> changes = {
      {"corsauth.redis",
       {"login?sessionid=S1&clientid=u&pass=p", "ping?sessionid=S1&clientid=u", "logout?sessionid=S1&clientid=u",
        "sdkauth?clientid=c1&deviceid=d1"}},
      {"db.base", {"r/add?data.id=950&data.name=x", "r/del?data.id=700", "r/update?data.id=1", "r/batchupdate",
                   "r/exupdate", "r/exec", "sys/res/reload"}},
      {"net.http.fileupload", {""}},
      {"http.cmd.upload", {""}},
  };
  const std::map<std::string, std::vector<std::string>> reads = {
      {"corsauth.redis", {"query?clientid=u"}},
      {"db.base", {"r/list", "r/get?data.id=1"}},
      {"db.reader", {"get?id=1&type=1"}},
  };
  std::vector<std::pair<std::string, std::string>> routes;  // method, target
  const std::string some = ids.front();
  for (const char* method : {"GET", "POST"}) {
    for (const std::string& target :
         {std::string("/sys/cmd"), std::string("/sys/reload"), "/plug/do?id=" + some, "/plug/" + some + "/do", "/plug/" + some + "/reload"}) {
      routes.emplace_back(method, target);
    }
  }
  for (const auto& [type, paths] : changes) {
    ASSERT_TRUE(typeOf.count(type)) << type;
    const std::string& id = typeOf[type];
    const std::string base = type.find("upload") != std::string::npos ? routePaths(id)["pattern"]
                                                                      : routePaths(id)["api-prefix"];
    for (const std::string& p : paths) {
      for (const char* method : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS"}) routes.emplace_back(method, base + p);
    }
  }
  std::vector<std::string> upgrades;
  for (const char* type : {"net.ws.serv", "net.ws.service", "net.ws.serv.v2023"}) {
    ASSERT_TRUE(typeOf.count(type)) << type;
    upgrades.push_back(routePaths(typeOf[type])["wsurl"]);
  }
  // A page of the control port's own site.
  const Way own{"own page", "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n", "", ""};
  for (const std::string& path : upgrades) {
    ASSERT_TRUE(eventually([&] { return upgradeStatus(own, path) == 101; })) << "from its own page: " << path;
  }
  const std::string body = R"({"id":"x1","type":"plg.hello","data":{"id":950,"name":"x"}})";
  for (const Way& way : otherSiteWays(port)) {
    for (const auto& [method, target] : routes) {
      const Reply r = send(way, method, target, body);
      EXPECT_EQ(r.status, 403) << way.name << ": " << method << " " << target << ": " << r.body.substr(0, 80);
    }
    for (const std::string& path : upgrades) EXPECT_EQ(upgradeStatus(way, path), 403) << way.name << ": " << path;
    for (const auto& [type, paths] : reads) {
      for (const std::string& p : paths) {
        const std::string target = routePaths(typeOf[type])["api-prefix"] + p;
        // Pages of other sites may send reads; a name pointed at this
        // machine reads nothing.
        EXPECT_EQ(send(way, "GET", target).status == 403, !way.host.empty()) << way.name << ": a read " << target;
      }
    }
  }
  EXPECT_EQ(httpDo(port, "GET", "/plug/x1/status?type=99").status, 404) << "a definition from another site loaded";
  for (const auto& [method, target] : routes) {
    if (target == "/sys/reload") continue;  // reloads the list the test wrote
    EXPECT_NE(send(tool, method, target, body).status, 403) << "from a tool: " << method << " " << target;
  }
}

}  // namespace
