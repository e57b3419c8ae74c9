// NtripServerNode: the stream object of "sp.ntripserver" / "sp.ntripsvr" /
// "sp.ntripserv": an NTRIP 1.0 source connection feeding a mount point of
// another caster. Its reader thread dials (directly or through the SOCKS5
// proxy "proxydial"), sends the SOURCE request, waits up to 1 s for the
// acceptance and then publishes what the caster sends back; after any loss
// it dials again 1 s later. Every Pub writes its bytes to the caster. With
// "recvtimeout" seconds, an accepted connection on which nothing arrived
// that long is dropped.
//
// On its hub: "evt/notify" (5, "checkStart"), (4, error) a dial, the
// request, the reply or the caster's acceptance failed, (2, caster
// address, reply) accepted, (3, "", reason) the connection ended, (8,
// "innerHandleRecv") the thread ended; "DATA" (0, bytes, "") every block
// from the caster; "evt/notifyext" (9, count, bytes, topic) after every
// Pub written.
//
// Thread-safe; the hub's callbacks run on the reader thread, on the
// publisher's thread (Pub) and on a keyed worker (the time-out check).
// Made by the node store (register.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vekbase/core/vnet/tcp_cli_conn.h"

namespace ntrip {

class NtripServerNode : public corekit::Object,
                        public subpub::ISubPub,
                        public corekit::CheckEngineStarter,
                        public corekit::StatuGetter,
                        public corekit::Closer,
                        public sputils::ConnStringGetter,
                        public std::enable_shared_from_this<NtripServerNode> {
 public:
  // The settings of its canonical key.
  explicit NtripServerNode(const corekit::StrMap& settings);
  ~NtripServerNode() override;
  NtripServerNode(const NtripServerNode&) = delete;
  NtripServerNode& operator=(const NtripServerNode&) = delete;

  corekit::Error CheckStart() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Writes the first argument (bytes, or text as its bytes): 1; -1
  // without such an argument, before an acceptance or when the write
  // failed (the connection is then dropped).
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::pair<int64_t, corekit::Error> Write(std::string_view bytes);
  // Closes the accepted connection once with the reason.
  void RequestDis(const std::string& reason);
  // "<last dial>,<status line>,ex:<hub>"; "服务已经关闭" when not started.
  std::string GetStatus(const corekit::Args& args) override;
  std::string GetConnString() override;
  // The request from the current password and mount point.
  void Reload();
  // Ends the reader thread ("请求关闭") and waits for it.
  corekit::Error Close() override;

  subpub::Subchannel& Hub() { return ex; }

  // The request text sent after each dial.
  std::string RequestText();

 private:
  void readerLoop();
  // Dials, requests and waits for the acceptance; false without one.
  bool getConn();
  // A failed step: reason, event (4, err) and the status line.
  void failed(const corekit::Error& err, const std::string& status);
  void checkRecvTimeout();
  std::string maskedRequest() const;

  std::string proxyDialAddr, MountPoint, authstr, network, addr;
  corekit::Duration recvtimeout = 0;
  const std::string patrolID;
  const vnet::TcpCliConnPtr conn;
  subpub::Subchannel ex;
  std::atomic<int32_t> startedflag{0};

  mutable std::mutex mu;  // guards the fields below
  bool hasConn = false;   // an accepted connection is in use
  bool disflag = false;
  bool activeFlag = false;
  int64_t lastActivityT = 0;  // steady ns of the acceptance or the last block
  std::string sendStrConnected;
  std::string ackstr;
  std::string lastconnstring;
  std::string statusText;
  std::string reason;
  std::thread thread;
  std::condition_variable wake;  // ends the pause between dials at Close

  std::mutex writeMu;  // one Pub reaches the socket at a time
};

}  // namespace ntrip
