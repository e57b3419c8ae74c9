// NtripClient: one outbound NTRIP 1.0 client connection. Its own thread
// dials the caster (directly or through a SOCKS5 proxy without
// authentication), sends the GET request of one mount point, classifies
// the first reply and hands every later block to the hooks; after any
// loss it dials again, never sooner than the reconnect interval after the
// previous attempt. The owner writes GGA sentences and other data from any
// thread; the writes of different threads never interleave.
//
// Set the hooks and the configuration before CheckStart (Reset and
// CleanEvent only once the thread has ended); every hook but the two write
// hooks runs on the client's thread. The other operations are
// thread-safe. Stop it (StopAndWait) before dropping it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "corekit/byte_builder.h"
#include "corekit/clock.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/redial_policy.h"
#include "vekbase/core/vnet/tcp_cli_conn.h"

namespace ntrip {

class NtripClient {
 public:
  NtripClient();
  ~NtripClient();
  NtripClient(const NtripClient&) = delete;
  NtripClient& operator=(const NtripClient&) = delete;

  // The configuration operations report whether the stored value changed
  // and leave a live connection as it is.
  // "[scheme://][user[:pass]@]host:port/mountpoint[/...]".
  bool ConfigConnectString(std::string_view text);
  bool ConfigRemoteAddr(std::string_view addr);
  // SOCKS5 proxy host:port; empty dials directly.
  bool ConfigDialAddr(std::string_view proxy);
  bool ConfigUserPass(std::string_view user, std::string_view pass);
  bool ConfigUserAgent(std::string_view agent);
  bool ConfigRequestService(std::string_view mountpoint);
  // Below 100 ms the interval becomes 1 s.
  void ConfigReconnectMinInterval(corekit::Duration d);
  // Pause after each received block when positive.
  void ConfigSleepRecvDuration(corekit::Duration d);
  // No dial before t.
  void ConfigBlockTime(corekit::SteadyTime t);

  // 1 when this call started the thread, 0 when it was started before.
  int CheckStart();
  // Drops the current connection (the reason kept unless one is pending);
  // the thread dials again later.
  void RequestDis(const std::string& reason);
  // Drops it and ends the thread.
  void RequestStop(const std::string& reason);
  // RequestStop("Stop"), then waits until the thread has ended.
  void StopAndWait();
  void WaitShutdown();
  // Back to the unconfigured state, hooks cleared. REQUIRES: stopped.
  void Reset();
  // REQUIRES: stopped.
  void CleanEvent();

  // Writes bytes whole; fails without a connection. A failed write drops
  // the connection with "write err:<error>".
  corekit::Error WriteBuf(std::string_view bytes);
  // Sends the template's GGA with the current UTC time and a fresh
  // checksum; returns the sentence sent ("" when the template is no GGA).
  std::string PostNmeaTempl(std::string_view templ);
  std::pair<corekit::Error, std::string> WriteNmeaTempl(std::string_view templ);

  bool Connected() const { return hasConn.load() && disflag.load() == 0; }
  bool Started() const { return execflag.load() == 1; }
  bool StartedFlag() const { return startedflag.load() == 1; }
  // 1 accepted, 0 none yet or neither, -1 refused.
  int8_t AuthState() const { return authstate.load(); }
  std::string GetUser() const;
  std::string GetUserAgent() const;
  std::string GetRequestService() const;
  std::string GetRemoteAddr() const;
  std::string GetLatestRequestRawHead() const;
  std::string GetDisReason() const;
  corekit::Duration ReconnectMinInterval() const { return reconnectMinInterval.load(); }
  // "user:***@dialaddr/mountpoint" when masked, else with the password.
  std::string ConnString(bool masked) const;

  std::function<std::string(NtripClient& c, std::string bytes)> OnBeforeWriteBuf;
  std::function<void(NtripClient& c, int64_t n)> OnWriteBuf;
  std::function<bool(NtripClient& c, corekit::SteadyTime lastDial)> OnBeforeConnect;
  std::function<void(NtripClient& c, const corekit::Error& err)> OnConnectFail;
  std::function<void(NtripClient& c)> OnConnected;
  std::function<void(NtripClient& c, corekit::BytesBuilder& head)> OnBuildRequestHead;
  std::function<void(NtripClient& c, const std::string& reply, const corekit::Error& err)> OnResponseAuth;
  std::function<void(NtripClient& c, std::string bytes)> OnRecvBuf;
  std::function<void(NtripClient& c, const std::string& reason)> OnDisconnected;
  // The block of the next read (its size the most read at once); none: a
  // new 1024-byte block each time.
  std::function<std::string()> OnMakeRecvBlock;

 private:
  void loop();
  bool dialDue();
  void dialOnce();
  void readOnce();
  // Marks the connection dropped; the first reason since the dial wins.
  void markDropped(const std::string& reason);
  // Closes the socket and tells OnDisconnected.
  void dropped();
  void pause(corekit::Duration d);
  std::string requestHead();
  bool storeLocked(std::string& field, std::string_view v);
  std::string loaded(const std::string& field) const;

  std::atomic<int32_t> disflag{0};
  std::atomic<int32_t> stopflag{0};
  std::atomic<int8_t> authstate{0};
  std::atomic<int32_t> execflag{0};
  std::atomic<int32_t> startedflag{0};
  std::atomic<bool> hasConn{false};
  std::atomic<corekit::Duration> reconnectMinInterval{corekit::Second};
  std::atomic<corekit::Duration> sleepRecvDuration{0};
  const vnet::TcpCliConnPtr conn;

  mutable std::mutex mu;  // guards the texts and times below
  std::string disreason;
  std::string responseAuth;
  std::string lastDialAddr;
  std::string dialProxyAddr;
  std::string addr;
  std::string user, pass;
  std::string userAgent;
  std::string requestService;
  std::string requestRawHead;
  corekit::SteadyTime lastConnectTime{};  // zero before the first dial
  corekit::SteadyTime blockTime{};        // zero: no block
  corekit::SteadyTime redialAt{};         // the redial policy's next dial; zero: at once
  hnet::RedialPolicy redial{"", "NtripClient"};  // paces dials; the node reports failures

  std::mutex writeMu;  // one write reaches the socket at a time

  std::mutex lk;  // serialises CheckStart and the joins
  std::thread thread;  // guarded by lk

  std::mutex waitMu;  // with wake: the thread's pauses end at a stop
  std::condition_variable wake;
};

using NtripClientPtr = std::shared_ptr<NtripClient>;

NtripClientPtr NewNtripClient();

// "alive:%d, work:%d": clients in existence, connection threads running.
std::string NtripClientCounters();

}  // namespace ntrip
