// WsClient: a WebSocket client connection that keeps itself up: Start
// connects, reads frames in a loop on the calling thread, reconnects after
// a loss or a failed dial after the pause of a redial policy
// (hnet/redial_policy.h), pings the server every PingInterval and drops a
// connection that has received nothing for longer than RecvTimeout. Sends
// are queued on the default keyed workers, one at a time in posting order.
//
// Made by NewWsHttpClt; hold it in a shared_ptr. Set the callbacks and
// intervals before Start; everything else may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpWs/monitor_pair.h"
#include "hux/MyProj/PrjHttpWs/ws_conn_ex.h"
#include "hux/goutils/hnet/redial_policy.h"

namespace PrjHttpWs {

// The Origin of a URL: "ws://h:p/x" gives "http://h:p", "wss://" gives
// "https://"; other text gives "http://" and the text up to its first "/".
std::string OriginOfURL(std::string_view url);

class WsClient : public corekit::Object, public std::enable_shared_from_this<WsClient> {
 public:
  WsClient(uint64_t objDNA, std::string url, std::string origin);

  // The read loop, until Stop; a second call while it runs only warns.
  void Start();
  // Ends the loop: the connection (if any) ends with "停止服务", as going
  // away (close code 1001).
  void Stop();
  // Polls every 100 ms until the loop has ended (true) or d has passed.
  bool WaitFor(corekit::Duration d) const;
  // Drops the current connection; the first reason per connection is
  // kept as "[time]reason".
  void RequestDisconnect(const std::string& reason);
  // Queues one frame; "尚未建立连接..." without a connection.
  corekit::Error SendMsg(int payloadType, std::string bytes);
  // A changed URL or origin (derived from the URL when empty) drops the
  // connection with "连接参数改变" so the loop reconnects; true then.
  bool ConfigWsReqUrl(const std::string& url, const std::string& origin);
  // Starts the ping and receive-timeout tasks, once.
  void CheckStartPingTask();
  void ConfigMonitor(MonitorPair::RecPtr send, MonitorPair::RecPtr recv) {
    monitors_.Config(std::move(send), std::move(recv));
  }

  bool IsConnected() const { return connected.load() == 1; }
  bool IsTerminated() const { return terminated.load() == 1; }
  std::string RemoteAddr() const;
  std::string GetWsReqUrl() const;
  std::string GetOriginUrl() const;
  std::string Dismsg() const;
  int64_t ConnNum() const { return conn_n.load(); }

  // --- before Start ---
  std::string LogType;  // log type of the client's messages; empty: the default file
  // The plugin the client dials for, named first in its failure lines;
  // empty: they name "WsClient".
  std::string Owner;
  // The first pause before dialling again; it doubles while dials fail or
  // connections end early. Also the wait while no URL is set.
  corekit::Duration RetryInterval = corekit::Second;
  corekit::Duration PingInterval = 20 * corekit::Second;
  // Also the period of the check; at least 1 s, as for PingInterval.
  corekit::Duration RecvTimeout = 30 * corekit::Second;
  std::function<void(WsClient& c, int payloadType, const std::string& bytes)> OnSent;
  std::function<void(WsClient& c, int payloadType, const std::string& bytes, const corekit::Error& err)> OnSendErr;
  std::function<void(WsClient& c, int payloadType, const std::string& bytes)> OnRecv;
  std::function<void(WsClient& c)> OnDis;
  // Runs with the connection set but IsConnected still false; SendMsg works.
  std::function<void(WsClient& c)> OnConnect;
  std::function<void(WsClient& c, const corekit::Error& err)> OnConnectErr;

  const uint64_t objDNA;

 private:
  // Ends the current connection with the reason; as going away (close
  // code 1001) when the client stops for good.
  void endConnection(const std::string& reason, bool goingAway);
  // Connects unless connected; the pause before the next attempt (0 when
  // connected).
  corekit::Duration checkConnect(hnet::RedialPolicy& redial);
  void closeHandling();
  void pause(corekit::Duration d);
  std::shared_ptr<WsConnEx> current() const;

  const std::string sendKey_;  // the worker key of this client's writes
  std::atomic<int32_t> startflag{0};
  std::atomic<int32_t> pingktaskflag{0};
  std::atomic<int32_t> closeflag{0};
  std::atomic<int32_t> connected{0};
  std::atomic<int32_t> terminated{0};
  std::atomic<int64_t> conn_n{0};
  MonitorPair monitors_;

  mutable std::mutex mu_;
  std::condition_variable wake_;  // Stop ends a pause between connects
  std::string ws_req_url;                                        // guarded by mu_
  std::string origin_url;                                        // guarded by mu_
  std::string connected_remote_addr;                             // guarded by mu_
  std::shared_ptr<WsConnEx> conn;                                // guarded by mu_
  std::string dismsg;                                            // guarded by mu_
};

}  // namespace PrjHttpWs
