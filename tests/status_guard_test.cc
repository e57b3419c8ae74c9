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
      auto it = settings.find(type);
      for (const Setting& s : it == settings.end() ? std::vector<Setting>{} : it->second) {
        if (s.name == "addr") continue;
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

// Origin of another site, then only its Referer: every status request of
// a plugin that declares no reads is refused, and a plugin that declares
// reads is refused its requests that change state.
TEST_F(StatusGuard, StatusRequestsFromAnotherSiteAreRefusedUnlessDeclaredReads) {
  loadEveryType();
  start();
  openControl();
  ASSERT_TRUE(eventually([&] { return loaded(); })) << output();
  const std::string changing = "&lvl=3&flag=1&all=1&connstr=tcp://" + std::string(kNowhere) + "&user=x";
  for (const std::string& from : {std::string("Origin: http://evil.example\r\n"),
                                  std::string("Referer: http://evil.example/page\r\n")}) {
    eachPluginAtOnce([&](size_t i) {
      const std::string& id = ids[i];
      const bool declaresReads = get("/plug/" + id + "/status?type=99", from).status == 200;
      for (int type = 0; type <= 99; type++) {
        // Of a plugin that declares reads: the level (97&lvl=) and a
        // runtime update (3&connstr=) every front end answers.
        const bool changes = type == 3 || type == 97;
        if (declaresReads && !changes) continue;
        for (const std::string& target : {"/plug/" + id + "/status?type=" + std::to_string(type) + changing,
                                          "/plug/status?id=" + id + "&type=" + std::to_string(type) + changing}) {
          const Reply r = get(target, from);
          // A type that cannot stand alone has no plugin to answer for.
          if (r.status == 403 || r.body.ends_with(" not found!\n")) continue;
          ADD_FAILURE() << from.substr(0, from.find(':')) << " of another site: " << target << " answered "
                        << r.status << ": " << r.body.substr(0, 80);
        }
      }
    });
  }
}

}  // namespace
