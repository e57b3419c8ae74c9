// WsHttpService: a WebSocket endpoint at one path of a router. Clients
// send JSON text frames carrying their topic in "__topic"; the service
// relays each frame to the connections subscribed to that topic, answers
// the "/cmd" subscribe and unsubscribe commands and sends "__ECHO" frames
// back. The process publishes into the same topics with DispatchMessage.
//
// Hold it in the shared_ptr NewWsHttpServiceHandleEx gives; set the
// settings and hooks before mounting it with ConfigServiceUrl. Releasing
// the last holder ends the connections still open. Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "corekit/object.h"
#include "hux/MyProj/PrjHttpWs/monitor_pair.h"
#include "hux/MyProj/PrjHttpWs/ws_svr_conn.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpWs {

class WsHttpService : public corekit::Object, public std::enable_shared_from_this<WsHttpService> {
 public:
  using HandleFunc = std::function<void(const std::string& path, std::shared_ptr<httpserver::Handler> h)>;
  using UnhandleFunc = std::function<void(const std::string& path)>;

  // Use NewWsHttpServiceHandleEx.
  WsHttpService(HandleFunc handefun, UnhandleFunc unhandlefun);
  ~WsHttpService() override;
  WsHttpService(const WsHttpService&) = delete;
  WsHttpService& operator=(const WsHttpService&) = delete;

  // Moves the endpoint to path (unmounted for ""); false when it is there
  // already.
  bool ConfigServiceUrl(const std::string& path);
  // Unmounts (the path stays recorded) and closes the open connections as
  // going away, waiting about a second at most. Not from an I/O thread.
  void Close();
  int32_t Online() const { return online.load(); }
  std::string ServiceURL() const;
  // The status text of the topic centre.
  std::string ExStatus() const;
  // Either may be null.
  void ConfigMonitor(MonitorPair::RecPtr send, MonitorPair::RecPtr recv) {
    monitors_.Config(std::move(send), std::move(recv));
  }
  // Publishes to the topic's subscribers without a sender: a text as
  // {"__topic":..,"__msg":..}; a value tree with "__topic" set in it; any
  // other value as "__msg" of a new object.
  void DispatchMessage(const std::string& topic, const std::any& message);

  // --- settings and hooks: before mounting ---
  std::string LogTypeStr;  // log type of the warnings; empty: the default file
  // Each received frame gets "__clients"."from-addr" before it is relayed.
  bool TransAttachInfoFlag = false;
  // false refuses the new connection.
  std::function<bool(WsHttpService& s, const WsSvrConnPtr& c)> OnWsConnected;
  // A returned value is relayed in place of the frame.
  std::function<std::any(WsHttpService& s, const WsSvrConnPtr& c, const std::string& topic,
                         wrapper::SuperValue& v)>
      OnTransTopic;
  // Takes over the relaying of every frame.
  std::function<void(WsHttpService& s, const WsSvrConnPtr& c, const std::string& topic, wrapper::SuperValue& v)>
      OnTransTopicEx;

 private:
  friend class WsSvrConn;
  friend std::shared_ptr<WsHttpService> NewWsHttpServiceHandleEx(HandleFunc handefun, UnhandleFunc unhandlefun);

  void onHttpHandle(httpserver::ResponseWriter& w, httpserver::Request& r);
  void serveConn(std::shared_ptr<WsStream> stream, httpserver::Request req);
  // One received text frame of c, on c's receive key.
  void onRecv(const WsSvrConnPtr& c, int payloadType, const std::string& payload);
  // The "/cmd" topic's deliveries, one at a time.
  void onCmd(const std::any& sender, const std::any& data);
  void connEnded(WsSvrConn* c);

  const HandleFunc handefun;
  const UnhandleFunc unhandlefun;
  const utils::SubscribeCenterPtr sc;
  // The subscriber id of the commands: one key for the service, which
  // the centre may hold without holding the service.
  const corekit::ObjectPtr cmdKey_;
  std::shared_ptr<httpserver::Handler> handler_;  // set once by the constructor function
  std::atomic<int32_t> online{0};
  MonitorPair monitors_;

  mutable std::mutex mu_;
  std::string ws_req_url;                                           // guarded by mu_
  std::unordered_map<WsSvrConn*, std::weak_ptr<WsSvrConn>> conns_;  // guarded by mu_: the open connections
  bool closed_ = false;                                             // guarded by mu_: Close has run
};

using WsHttpServicePtr = std::shared_ptr<WsHttpService>;

// A new unmounted service; handefun and unhandlefun register and remove
// its handler at a path of the router (httpmux's HttpHandle and UnHandle).
WsHttpServicePtr NewWsHttpServiceHandleEx(WsHttpService::HandleFunc handefun, WsHttpService::UnhandleFunc unhandlefun);

}  // namespace PrjHttpWs
