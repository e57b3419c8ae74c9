// The sample plugin lists of samples/ and the plugin lists of the README,
// loaded as an operator would load them: quorin started on the list in a
// temp dir, with the test's Redis and MQTT servers and held ports in place
// of the addresses written there. Every plugin of a list must come up,
// with no definition refused and no setting left unread; the main jobs are
// then run through from outside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ntrip_peer.h"
#include "quorin_testing.h"
#include "redis_cmd.h"
#include "rtcm_frames.h"

namespace {

using namespace quorin_testing;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The indented blocks of the README that are plugin lists ("[" ... "]").
std::vector<std::string> readmeLists() {
  std::istringstream in(readFile(QUORIN_README));
  std::vector<std::string> lists;
  std::string line, block;
  bool inList = false;
  while (std::getline(in, line)) {
    if (!inList && line == "    [") {
      inList = true;
      block.clear();
    }
    if (inList) block += line.substr(std::min<size_t>(4, line.size())) + "\n";
    if (inList && line == "    ]") {
      inList = false;
      lists.push_back(block);
    }
  }
  return lists;
}

// The ids of the list's definitions.
std::vector<std::string> definitionIds(const std::string& list) {
  static const std::regex def(R"re(\{"id":\s*"([^"]+)",\s*"type")re");
  std::vector<std::string> ids;
  for (std::sregex_iterator it(list.begin(), list.end(), def), end; it != end; ++it) ids.push_back((*it)[1]);
  return ids;
}

class Samples : public RedisScenario {
 protected:
  Samples() : RedisScenario("samples") { keys = {"alice", "alice-session"}; }
  void SetUp() override {
    RedisScenario::SetUp();
    if (::testing::Test::IsSkipped()) return;
    const char* mqtt = std::getenv("QUORIN_TEST_MQTT");
    mqttAddr = mqtt ? mqtt : "";
  }

  // The list with the test's servers, its own account prefix and a held
  // port for every other port written in it (ports: written -> used):
  // the plugins of a list dial each other's ports, so these are picked
  // before any listens.
  std::string localised(const std::string& text) {
    const std::string out =
        std::regex_replace(text, std::regex(R"("samples/)"), std::string("\"") + QUORIN_SAMPLES + "/");
    static const std::regex portRe(R"(:(\d{4,5})(?!\d))");
    std::string done;
    auto begin = out.cbegin();
    for (std::sregex_iterator it(out.begin(), out.end(), portRe), end; it != end; ++it) {
      const int written = std::stoi((*it)[1]);
      if (!ports.count(written)) {
        if (written == 8081) {
          ports[written] = port;
        } else if (written == 6379) {
          ports[written] = redisPort;
        } else if (written == 1883) {
          ports[written] = mqttAddr.empty() ? 1 : std::stoi(mqttAddr.substr(mqttAddr.rfind(':') + 1));
        } else {
          ports[written] = held.emplace(written, HeldPort()).first->second.port();
        }
      }
      done.append(begin, (*it)[0].first);
      done += ":" + std::to_string(ports[written]);
      begin = (*it)[0].second;
    }
    done.append(begin, out.cend());
    // After the ports: the prefix holds ":<pid>".
    return std::regex_replace(done, std::regex(R"("redisKeyPrefix": "gw:")"), "\"redisKeyPrefix\": \"" + prefix + "\"");
  }

  // quorin on the list: each definition's plugin answers its status page,
  // and the log names no refused definition and no unread setting. The
  // list, which may name the control port, follows once that is known.
  void load(const std::string& text, const std::string& name) {
    writeList("[]");
    start();
    const std::string list = localised(text);
    writeList(list);
    for (const std::string& id : definitionIds(list)) {
      // A plugin that answers no status page says so with 503; 404: no such plugin.
      EXPECT_TRUE(eventually([&] {
        const int status = httpDo(port, "GET", "/plug/" + id + "/status?type=99").status;
        return status != 0 && status != 404;
      })) << name << ": plugin " << id << " did not come up\n"
          << output();
    }
    const std::string out = output();
    for (const char* refused : {"未知的配置项", "创建插件异常", "加载插件出现异常"}) {
      EXPECT_EQ(out.find(refused), std::string::npos) << name << ": " << refused << "\n" << out;
    }
  }
  void loadSample(const std::string& file) { load(readFile(std::string(QUORIN_SAMPLES) + "/" + file), file); }

  // A logged-in rover of the front end on gwPort that sent its GGA; the
  // account plugin may not have its Redis client at once.
  std::unique_ptr<NtripPeer> rover(int gwPort, const std::string& basic, const std::string& ggaBody) {
    std::unique_ptr<NtripPeer> r;
    const bool in = eventually([&] {
      r = std::make_unique<NtripPeer>(gwPort);
      return r->Send(roverHead("ANY", basic)) && r->Recv(14) == "ICY 200 OK\r\n\r\n";
    });
    return in && r->Send(gga(ggaBody.c_str())) ? std::move(r) : nullptr;
  }
  // Keeps feeding the sources with the station capture while it lives.
  class Feeder {
   public:
    explicit Feeder(std::vector<NtripPeer*> sources) : sources_(std::move(sources)), thread_([this] { run(); }) {}
    ~Feeder() {
      stop_.store(true);
      thread_.join();
    }

   private:
    void run() {
      const std::string capture = stationCapture();
      while (!stop_.load()) {
        for (NtripPeer* s : sources_) {
          if (!s->Send(capture)) return;
        }
        // Paces the replay like a station, not a synchronisation.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    std::vector<NtripPeer*> sources_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  // A source feeding mount point mp of the caster on port with its password.
  std::unique_ptr<NtripPeer> source(int casterPort, const std::string& mp, const std::string& pw) {
    std::unique_ptr<NtripPeer> s;
    eventually([&] {
      s = std::make_unique<NtripPeer>(casterPort);
      return s->Send("SOURCE " + pw + " /" + mp + "\r\nSource-Agent: NTRIP test\r\n\r\n") &&
             s->Recv(12) == "ICY 200 OK\r\n";
    });
    return s;
  }
  static std::string roverHead(const std::string& mp, const std::string& basic) {
    return "GET /" + mp + " HTTP/1.0\r\nUser-Agent: NTRIP test\r\n" +
           (basic.empty() ? "" : "Authorization: Basic " + basic + "\r\n") + "\r\n";
  }
  // What a rover of mp gets of the bytes the source sends, once both stand.
  std::string relayed(NtripPeer& src, int roverPort, const std::string& mp, const std::string& basic,
                      const std::string& bytes) {
    NtripPeer rover(roverPort);
    if (!rover.Send(roverHead(mp, basic)) || rover.Recv(14) != "ICY 200 OK\r\n\r\n") return "refused";
    // The rover is in the relay's fan-out once the source's bytes reach it.
    std::string got;
    eventually([&] {
      src.Send(bytes);
      timeval tv{0, 200000};
      setsockopt(rover.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      got = rover.Recv(bytes.size());
      return got == bytes;
    });
    return got;
  }

  // For the next list.
  void releasePorts() {
    ports.clear();
    held.clear();
  }

  std::string mqttAddr;
  std::map<int, int> ports;
  std::map<int, HeldPort> held;  // kept until quorin is done with the list
};

TEST_F(Samples, EveryPluginListOfTheReadmeLoads) {
  const std::vector<std::string> lists = readmeLists();
  ASSERT_GE(lists.size(), 2u) << "no plugin lists in " << QUORIN_README;
  for (size_t i = 0; i < lists.size(); i++) {
    load(lists[i], "README list " + std::to_string(i + 1));
    EXPECT_EQ(signalAndWait(SIGTERM), 0) << output();
    releasePorts();
  }
}

TEST_F(Samples, RelayCasterChecksSourceAndRoverPasswordsAndListsItsMountPoints) {
  loadSample("relay-caster.json");
  const int caster = ports.at(2101);
  ASSERT_TRUE(eventually([&] { return NtripPeer(caster).connected; })) << output();

  NtripPeer table(caster);
  ASSERT_TRUE(table.Send(roverHead("", "cm92ZXI6cm92ZXJwdw==")));  // rover:roverpw
  const std::string listing = table.Recv(4096);
  EXPECT_NE(listing.find("STR;STATION;"), std::string::npos) << listing;
  EXPECT_NE(listing.find("STR;BASE2;"), std::string::npos) << listing;

  NtripPeer wrongSource(caster);
  ASSERT_TRUE(wrongSource.Send("SOURCE nope /STATION\r\nSource-Agent: NTRIP test\r\n\r\n"));
  EXPECT_NE(wrongSource.Recv(12), "ICY 200 OK\r\n");

  auto station = source(caster, "STATION", "stationpw");
  ASSERT_TRUE(station) << output();
  const std::string frame = rtcmFrame(1005, std::string(19, '\x11'));
  EXPECT_EQ(relayed(*station, caster, "STATION", "cm92ZXI6cm92ZXJwdw==", frame), frame);
  EXPECT_EQ(relayed(*station, caster, "STATION", "cm92ZXI6bm9wZQ==", frame), "refused");  // rover:nope
}

// The station's bytes go out over the broker and come back as a mount
// point of a second caster, byte for byte.
TEST_F(Samples, StreamCopiesOverMqttAndRedisCarryAStationToAnotherCaster) {
  struct Row {
    const char* file;
    bool needsMqtt;
  };
  for (const Row& r : {Row{"copy-redis.json", false}, Row{"copy-mqtt.json", true}}) {
    if (r.needsMqtt && mqttAddr.empty()) {
      if (corekit::testing::UnderCI()) ADD_FAILURE() << "QUORIN_TEST_MQTT not set under CI";
      continue;
    }
    loadSample(r.file);
    auto station = source(ports.at(2101), "STATION", "stationpw");
    ASSERT_TRUE(station) << r.file << "\n" << output();
    const std::string frame = rtcmFrame(1074, std::string(40, '\x5A'));
    // The second caster takes rovers of the mount point once its node has
    // subscribed, which may come after its plugin answers: until then a
    // rover is refused.
    EXPECT_TRUE(eventually([&] {
      NtripPeer rover(ports.at(2102));
      return rover.Send(roverHead("STATION", "cm92ZXI6cm92ZXJwdw==")) && rover.Recv(14) == "ICY 200 OK\r\n\r\n";
    })) << r.file << "\n" << output();
    EXPECT_EQ(relayed(*station, ports.at(2102), "STATION", "cm92ZXI6cm92ZXJwdw==", frame), frame) << r.file;
    station.reset();
    EXPECT_EQ(signalAndWait(SIGTERM), 0) << output();
    releasePorts();
  }
}

constexpr const char* kEastGga = "GPGGA,020000.00,4000.0000,N,11700.0000,E,1,12,1.0,50.0,M,0.0,M,,";
constexpr const char* kWestGga = "GPGGA,020000.00,4000.0000,N,11400.0000,E,1,12,1.0,50.0,M,0.0,M,,";

// Two stations, one in each service region: the region of a rover's
// position names its upstream group, so rovers in different places are
// served by different stations.
TEST_F(Samples, RoverGatewayLogsInAtTheAccountPluginAndPicksTheUpstreamByPosition) {
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + "alice", "info", R"({"fpass":"pw","fstate":1,"fmaxonline":2})"}),
            ":1\r\n");
  loadSample("rover-gateway.json");
  const int caster = ports.at(2101), gw = ports.at(8001);
  ASSERT_TRUE(eventually([&] {
    return httpDo(port, "GET", "/plug/regions/status?type=1").body == "id:east\nid:west\n";
  })) << httpDo(port, "GET", "/plug/regions/status?type=99&json=1").body;
  auto east = source(caster, "EAST", "eastpw");
  auto west = source(caster, "WEST", "westpw");
  ASSERT_TRUE(east && west) << output();
  Feeder feed({east.get(), west.get()});

  NtripPeer wrong(gw);
  ASSERT_TRUE(wrong.Send(roverHead("ANY", "YWxpY2U6bm9wZQ==")));  // alice:nope
  EXPECT_NE(wrong.Recv(14), "ICY 200 OK\r\n\r\n");

  auto inEast = rover(gw, "YWxpY2U6cHc=", kEastGga);  // alice:pw
  auto inWest = rover(gw, "YWxpY2U6cHc=", kWestGga);
  ASSERT_TRUE(inEast && inWest) << output();
  for (NtripPeer* r : {inEast.get(), inWest.get()}) {
    std::vector<std::pair<int, int>> frames;
    EXPECT_TRUE(readToStationObservation(r->fd, frames)) << output();
  }
  // Each station's upstream serves one rover.
  const std::string groups = httpDo(port, "GET", "/plug/gateway/status?type=2").body;
  EXPECT_NE(groups.find("/EAST&blh={{blh}}\t1/"), std::string::npos) << groups;
  EXPECT_NE(groups.find("/WEST&blh={{blh}}\t1/"), std::string::npos) << groups;
}

// The CORS gateway logs the rover in and serves it from its data source;
// the VRS relay front end takes any rover and opens an upstream node at
// its first position.
TEST_F(Samples, FrontEndsServeARoverFromTheStationOfTheirUpstream) {
  ASSERT_EQ(redisCmd(redisPort, {"HSET", prefix + "alice", "info", R"({"fpass":"pw","fstate":1,"fmaxonline":1})"}),
            ":1\r\n");
  struct Row {
    const char* file;
    int frontPort;
    const char* basic;
    bool relayed;  // the station's bytes as they come, not frames made anew
  };
  for (const Row& r : {Row{"cors-gateway.json", 8002, "YWxpY2U6cHc=", false}, Row{"vrs-relay.json", 8003, "", true}}) {
    loadSample(r.file);
    auto station = source(ports.at(2101), "STATION", "stationpw");
    ASSERT_TRUE(station) << r.file << "\n" << output();
    {
      Feeder feed({station.get()});
      auto rov = rover(ports.at(r.frontPort), r.basic, kEastGga);
      ASSERT_TRUE(rov) << r.file << "\n" << output();
      std::vector<std::pair<int, int>> frames;
      EXPECT_TRUE(readToStationObservation(rov->fd, frames, r.relayed)) << r.file << "\n" << output();
    }
    station.reset();
    EXPECT_EQ(signalAndWait(SIGTERM), 0) << output();
    releasePorts();
  }
}

// "adr" for "addr": named once when its definition is loaded, not at every
// read of an unchanged list, and the plugin starts on its defaults.
TEST_F(Samples, AMisspeltSettingIsNamedOnceWhenItsDefinitionIsLoaded) {
  const std::string relay = R"({"id": "relay-in", "type": "net.tcpsvr", "conf": {"adr": "127.0.0.1:7001"}})";
  writeList("[" + relay + "]");
  start();
  const std::string warning = "[relay-in]未知的配置项:adr, net.tcpsvr类型的插件不读取它";
  ASSERT_TRUE(eventually([&] { return output().find(warning) != std::string::npos; })) << output();
  // A later read that loads another definition leaves the unchanged one be.
  writeList("[" + relay + R"(, {"id": "hello", "type": "plg.hello", "conf": {}}])");
  ASSERT_TRUE(eventually([&] { return httpDo(port, "GET", "/plug/hello/status").status == 200; })) << output();
  const std::string out = output();
  size_t n = 0;
  for (size_t p = out.find(warning); p != std::string::npos; p = out.find(warning, p + 1)) n++;
  EXPECT_EQ(n, 1u) << out;
  EXPECT_EQ(httpDo(port, "GET", "/plug/relay-in/status?type=99&json=1").status, 200);
}

// Types whose pages come from their own HTTP handlers, and one answering
// through the status interface: each shows the misspelt key on its own
// message page.
TEST_F(Samples, AMisspeltSettingIsShownOnThePluginsMessagePage) {
  const std::vector<std::string> types = {"net.tcpsvr",          "net.tcpclt.raw", "net.http.fileupload",
                                          "gis.region",          "utils.extract.list", "utils.plug.maker.mix",
                                          "utils.objstorage",    "plgs.dbs",       "db.reader",
                                          "wredis.sub",          "utils.json.pack"};
  std::string list;
  for (size_t i = 0; i < types.size(); i++) {
    list += std::string(i ? "," : "") + R"({"id": "p)" + std::to_string(i) + R"(", "type": ")" + types[i] +
            R"(", "conf": {"adr": "127.0.0.1:1"}})";
  }
  writeList("[" + list + "]");
  start();
  for (size_t i = 0; i < types.size(); i++) {
    const std::string id = "p" + std::to_string(i);
    const std::string warning = "[" + id + "]未知的配置项:adr, " + types[i] + "类型的插件不读取它";
    std::string page;
    EXPECT_TRUE(eventually([&] {
      page = httpDo(port, "GET", "/plug/" + id + "/status?type=98").body;
      return page.find(warning) != std::string::npos;
    })) << types[i] << ": " << page << "\n" << output();
  }
}

}  // namespace
