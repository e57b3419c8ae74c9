// Test helpers of the raw TCP plugins: an output plugin that keeps what it
// is handed, a plugin whose subscription centre input handles subscribe
// to, a peer TCP server on loopback, loading definitions through the
// registry, status pages and a fixture with the output plugin loaded.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/factory/factory.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/plgnet/tcp_plugs.h"
#include "platform/httpserver/request.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet::testing {

using utils::Eventually;

// Type "test.tcpsink": keeps every DispatchData call.
class SinkPlug : public corekit::Object, public plgbase::IDispatchData {
 public:
  struct Got {
    std::string topic;
    std::any sender;
    std::string bytes;  // "<not bytes>" for other data
    bool tagged = false;
  };
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override {
    if (auto gate = hold) gate->Pass();
    const auto* b = std::any_cast<corekit::Bytes>(&data);
    std::lock_guard lock(mu_);
    got_.push_back({topic, sender, b ? b->str() : std::string("<not bytes>"), tag.has_value()});
    return {};
  }
  std::vector<Got> Taken() {
    std::lock_guard lock(mu_);
    return got_;
  }
  // Every chunk's bytes, in arrival order.
  std::string All() {
    std::string out;
    for (const auto& g : Taken()) out += g.bytes;
    return out;
  }

  // Set before traffic: every call waits for the gate.
  std::shared_ptr<utils::Gate> hold;

 private:
  std::mutex mu_;
  std::vector<Got> got_;
};

// Type "test.tcpsource": others subscribe to its centre; Send hands bytes
// to the subscribers of a topic.
class SourcePlug : public corekit::Object, public plgbase::IGetSubscriber {
 public:
  std::shared_ptr<utils::SubscribeCenter> GetSubscriber() override { return centre; }
  void Send(const std::string& topic, const std::any& data) { centre->DispatchData(topic, {}, data, {}); }

  const std::shared_ptr<utils::SubscribeCenter> centre = utils::NewSubscribeCenter();
};

inline void RegisterTestTcpPlugs() {
  static const bool once = [] {
    RegisterTcpPlugs();
    factory::RegisterCreateFunc("test.tcpsink", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<SinkPlug>())), corekit::Error()};
    });
    factory::RegisterCreateFunc("test.tcpsource", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<SourcePlug>())), corekit::Error()};
    });
    return true;
  }();
  (void)once;
}

// Loads one definition through the registry; the plugin as T.
template <class T>
std::shared_ptr<T> Load(const std::string& json) {
  auto res = plgbase::PlgCheckReloadFromJSONStr(json);
  EXPECT_FALSE(res.err) << json << ": " << res.err.Error();
  return std::dynamic_pointer_cast<T>(res.obj);
}

// A status page of a plugin as (HTTP status, body).
template <class P>
std::pair<int, std::string> Page(P& plug, const std::string& query) {
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/x/status?" + query);
  PlgHttpRec rec(&w, &r);
  plug.OnHttpStatus(rec);
  return {w.Code, w.Body};
}

// The status object of a plugin (type 99 as JSON).
template <class P>
wrapper::SuperValue StatusObject(P& plug) {
  auto [v, err] = wrapper::NewSVFromBuf(Page(plug, "type=99&json=1").second);
  EXPECT_FALSE(err);
  return v;
}

// Each test with an empty registry, the test plugin types and the output
// plugin "sink1".
class TcpPlugTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    RegisterTestTcpPlugs();
    sink = Load<SinkPlug>(R"({"id":"sink1","type":"test.tcpsink"})");
  }

  std::shared_ptr<SinkPlug> sink;
};

// A loopback server standing in for the far end: keeps what its peers
// send, counts accepted connections and can write to the latest one.
class Peer {
 public:
  explicit Peer(const std::string& addr = "127.0.0.1:0") : server(hnet::NewTcpServerEx("peer")) {
    server->OnRecvBufEvent = [this](const hnet::TcpServerClientConnectionPtr&, std::string bytes) {
      std::lock_guard lock(mu_);
      received_ += bytes;
    };
    server->OnConnEvent = [this](const hnet::TcpServerClientConnectionPtr& conn) {
      std::lock_guard lock(mu_);
      accepted_++;
      last_ = conn;
    };
    server->SetAddress(addr);
    server->Start();
    EXPECT_TRUE(Eventually([&] { return !server->GetListenAddr().empty(); }));
    this->addr = server->GetListenAddr();
  }
  ~Peer() { server->Stop(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  std::string Received() {
    std::lock_guard lock(mu_);
    return received_;
  }
  int Accepted() {
    std::lock_guard lock(mu_);
    return accepted_;
  }
  int Online() const { return static_cast<int>(server->GetOnlineCnt()); }
  void SendToLast(std::string_view bytes) {
    hnet::TcpServerClientConnectionPtr conn;
    {
      std::lock_guard lock(mu_);
      conn = last_;
    }
    ASSERT_TRUE(conn);
    EXPECT_FALSE(conn->DirectlySendBuffer(bytes).second);
  }

  hnet::TcpServerPtr server;
  std::string addr;

 private:
  std::mutex mu_;
  std::string received_;  // guarded by mu_
  int accepted_ = 0;      // guarded by mu_
  hnet::TcpServerClientConnectionPtr last_;  // guarded by mu_
};

}  // namespace plgnet::testing
