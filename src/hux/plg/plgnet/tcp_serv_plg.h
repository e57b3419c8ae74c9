// PlgNetTCPSvr, plugin type "net.tcpsvr": listens on "addr" and relays
// raw bytes both ways without framing. Every chunk read from a peer goes
// to the output plugin with the peer's connection
// (hnet::TcpServerClientConnectionPtr) as sender; bytes handed in through
// DispatchData or the input handle go to every connected peer through its
// send queue. Bounds the peers at once, drops idle ones, keeps a message
// history and offers status pages with the list of connections.
//
// Connections run on the process I/O threads; the chunks of one
// connection reach the output plugin in read order on the default
// workers. Configuration and release come one at a time from the
// registry; every other call may come from any thread. Create with
// std::make_shared (CreatePlgNetTCPSvrFunc).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/hnet/tcp_server.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/listen_state.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

class PlgNetTCPSvr : public plgbase::PlgBase,
                     public wrapper::IReloadConf,
                     public utils::IObjectNotify,
                     public plgbase::IDispatchData,
                     public IHttpStatus {
 public:
  PlgNetTCPSvr();

  // Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Bytes go to every peer; other data is ignored. Always succeeds.
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: release.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  // Peers disconnected, server stopped (waiting for its accept loop and
  // connections) and dropped, handles released, input monitor removed.
  // Once; also the release.
  corekit::Error Close() override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

  // Recorded and logged when level is at least the message show level.
  template <class... T>
  void LogInfoMessage(int8_t level, std::string_view format, T&&... args) {
    if (level >= msgShowLvl.load()) logMessage(false, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(int8_t level, std::string_view format, T&&... args) {
    if (level >= msgShowLvl.load()) logMessage(true, corekit::Sprintf(format, std::forward<T>(args)...));
  }

  // The server; none before the first configuration and after the close.
  hnet::TcpServerPtr Server() const;
  const std::shared_ptr<utils::SyncCycleList>& MsgList() const { return msglst; }

 private:
  std::weak_ptr<PlgNetTCPSvr> weakSelf();
  // The server with its hooks and queued sending, not started.
  void createServer();
  // On the connection's I/O thread.
  void onRecv(const hnet::TcpServerClientConnectionPtr& conn, std::string bytes);
  void sendToAll(const std::any& data);
  // The status-output tick.
  void sendStatus();
  void logMessage(bool warn, const std::string& text);
  wrapper::SuperValue statusRecord();
  void replyConnections(PlgHttpRec& rec);
  // The shared end of Close and release: true for Close, which runs the
  // base record's close callbacks.
  void shutdown(bool close);

  std::atomic<int8_t> monitor_recv_flag{0};
  std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_input;  // guarded by mu_; made once
  const std::shared_ptr<utils::SyncCycleList> msglst;
  ListenState listen_;
  hnet::TcpServerPtr tcpsvr;                   // guarded by mu_
  std::shared_ptr<plgbase::InnerEx> outputEx;  // made once, before the server
  std::atomic<int8_t> msgShowLvl{2};

  // The base record's handles as other threads read them (the record
  // itself has no lock).
  std::shared_ptr<plgbase::InnerEx> inputShown;      // guarded by mu_
  std::shared_ptr<plgbase::InnerOutput> statusOut;   // guarded by mu_
  std::atomic<bool> closed_{false};
  mutable std::mutex mu_;
};

std::pair<std::any, corekit::Error> CreatePlgNetTCPSvrFunc(const corekit::Args& args);

}  // namespace plgnet
