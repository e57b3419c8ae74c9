// NtripClientNode: the stream object of "sp.ntripclient" / "sp.ntripcli" /
// "sp.ntripclt": a correction stream fetched from another caster as a
// rover would, over one NtripClient, shared by every user of its
// canonical key. After every acceptance, and every "interval" seconds, it
// sends the GGA of "blh", "nmea" or "connstr" (else the fixed "data");
// it drops a connection silent for "checkrecvtimeout" seconds and, with
// "disconnectinterval", reconnects that often, dialling again no sooner
// than "blockinterval" later. "proxydial" dials through a SOCKS5 proxy.
//
// On its hub: "DATA" (0, bytes, "") every block after acceptance;
// "evt/notify" (5, "checkstart"), (2, caster host:port,
// "msg=<reply line>&addr=<host:port>") accepted, (4, error) a dial failed
// or the reply was no acceptance, (3, "", reason) a connection ended, (7,
// length, bytes, "nmea") a send failed; "evt/notifyext" (9, length,
// bytes, "nmea") a send worked; "evt/exchange" (10, "nmea",
// corekit::BytesBuilder*) before every automatic send: what a subscriber
// writes into the builder is sent instead.
//
// The client's thread runs the hooks and the hub's callbacks of "DATA"
// and the connection events; the sends and checks run on the default
// keyed task groups under the node's task id. Thread-safe; made by the
// node store (register.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/sp/ntrip/ntrip_client.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace ntrip {

class NtripClientNode : public corekit::Object,
                        public subpub::ISubA,
                        public corekit::CheckEngineStarter,
                        public corekit::StatuGetter,
                        public corekit::ActionExecutor,
                        public corekit::Closer,
                        public sputils::ConnStringGetter,
                        public std::enable_shared_from_this<NtripClientNode> {
 public:
  // The settings of its canonical key.
  explicit NtripClientNode(corekit::StrMap settings);
  ~NtripClientNode() override;
  NtripClientNode(const NtripClientNode&) = delete;
  NtripClientNode& operator=(const NtripClientNode&) = delete;

  // Starts the client and the periodic jobs once.
  corekit::Error CheckStart() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Sends the first argument (text; with action 1 URL-form whose "nmea",
  // else "data", is sent) with a line end; before an acceptance or after
  // a failed send it is kept and sent after the next acceptance. Errors:
  // "非法的数据", "无效数据, nmea/data".
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t action, const corekit::Args& args) override;
  // "<settings>&ex=<hub>&status=<last status line>", the passwords shown
  // as "***"; "服务已经关闭" when not started.
  std::string GetStatus(const corekit::Args& args) override;
  std::string GetConnString() override { return ""; }
  // Stops the client and waits for its thread; removes the periodic jobs.
  corekit::Error Close() override;

  subpub::Subchannel& Hub() { return ex; }

  // The client while started (for its queries), else none.
  NtripClientPtr Client();

 private:
  void positionSend();
  void checkRecvTimeout();
  void forcedReconnect();
  // REQUIRES: lk held (shared). Sends text with a line end; false when it
  // was not written.
  bool sendLocked(const std::string& text);
  void setStatus(const std::string& line);
  void installHooks(NtripClient& c);

  const corekit::StrMap confMap;
  subpub::Subchannel ex;
  std::atomic<int32_t> startedflag{0};
  std::atomic<int64_t> lastrecvT{0};  // steady ns of the last block or acceptance

  // Written by CheckStart and Close, read by the sends and checks.
  std::shared_mutex lk;
  std::string taskId;           // guarded by lk
  NtripClientPtr conn;          // guarded by lk
  std::string postNmea;         // guarded by lk
  std::string fixedData;        // guarded by lk
  corekit::Duration recvtimout = 0;     // guarded by lk
  corekit::Duration blockinterval = 0;  // guarded by lk

  std::mutex textMu;
  std::string afterAuth;   // guarded by textMu
  std::string statusText;  // guarded by textMu
};

// Client nodes in existence.
int32_t NtripClientNodeCount();

// The connection text with its password (between "user:" and "@") as
// "***".
std::string MaskConnPassword(const std::string& connstr);

}  // namespace ntrip
