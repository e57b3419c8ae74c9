// PlgNetTcpClt, plugin type "net.tcpclt.raw": keeps one outgoing TCP
// connection to "remoteaddr" and relays raw bytes both ways without
// framing. Every chunk read from the peer goes to the output plugin
// (topic of the handle, no sender, the bytes, no tag); bytes handed in
// through SendKVs, DispatchData or the input handle are written to the
// peer. Reconnects by itself and can send a fixed text one second after
// every connect.
//
// The connection reads on the process I/O threads; its chunks reach the
// output plugin in read order on the default workers, where queued writes
// ("send-queue" 1) also run. Writes to the connection never wait for the
// peer and each goes out whole.
// Configuration and release come one at a time from the registry; every
// other call may come from any thread. Create with std::make_shared.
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
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/hnet/tcp_clt.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

class PlgNetTcpClt : public plgbase::PlgBase,
                     public wrapper::IReloadConf,
                     public utils::IObjectNotify,
                     public plgbase::ISendKVs,
                     public plgbase::IDispatchData,
                     public IHttpStatus {
 public:
  // Success when "remoteaddr" changed the peer address, else
  // utils::UnChangedErr(); the other keys are applied either way.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // One Bytes value: written; otherwise the values as key, value, ... make
  // an indented JSON object that is written (an odd count writes nothing).
  // Write failures are not reported. "WS连接尚未进行创建" before the first
  // configuration.
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override;
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override;
  // 2: configuration (a value tree, else "非法的JSON配置"); 1: release.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;
  // The release: output handle, monitors, connection (waiting for its loop
  // to end), then the base record's close. Once.
  corekit::Error Close() override;

  // The connection; none before the first configuration.
  hnet::TcpCltPtr Conn() const;

 private:
  std::weak_ptr<PlgNetTcpClt> weakSelf();
  // The connection with its monitors and hooks, not started.
  void createConn();
  // The hooks, on the connection's I/O thread.
  void onConnected(hnet::TcpClt& c);
  void onConnectFail(const corekit::Error& err);
  void onDisconnected(const std::string& reason);
  void onRecv(hnet::TcpClt& c, std::string bytes);
  // Through the default workers with send_queue 1, else on this thread.
  void sendBytes(std::string bytes);
  // On this thread; logs the outcome in debug mode.
  void writeNow(std::string_view bytes, bool log);
  void setLastDis(std::string text);
  void logInfo(const std::string& text) const;
  bool debugOn() const { return debugmode.load() == 1; }

  hnet::TcpCltPtr tcpclt;                // guarded by mu_; made once
  std::atomic<int64_t> send_queue{0};
  std::atomic<int64_t> debugmode{0};
  std::string last_dis;                  // guarded by mu_
  std::string dialAddr_;                 // guarded by mu_: the address of the latest attempt
  std::atomic<int64_t> conn_n{0};
  std::string afterconnected_sendstr;    // guarded by mu_
  std::shared_ptr<plgbase::InnerEx> outputEx;  // made once, before the connection
  std::shared_ptr<utils::MonitorSpeedSizeRec> recvMonitor;  // guarded by mu_; made with the connection
  std::shared_ptr<utils::MonitorSpeedSizeRec> sendMonitor;  // guarded by mu_; made with the connection
  const std::shared_ptr<utils::SyncCycleList> msglst = utils::NewSyncCycleList();  // the load's warnings only

  std::atomic<bool> released_{false};
  mutable std::mutex mu_;
};

std::pair<std::any, corekit::Error> CreatePlgNetTcpCltFunc(const corekit::Args& args);

}  // namespace plgnet
