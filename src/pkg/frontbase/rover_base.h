// RoverBase: what the rover sessions of the NTRIP front ends share: the
// session id, the login flag the engine reads, the byte counters and the
// time of the last account ping.
//
// A connected rover is listed process-wide (ListRover at its connection,
// UnlistRover at its close) for two things the account plugin needs:
// a timer of its own hands every listed rover whose ping is due to the
// keyed workers (OnPingTimer, under the session id), so that a rover that
// sends one GGA and then only reads keeps its session; and a kick-out
// naming a session cuts that rover at once (KickOutRover), whether it comes
// from the account plugin of this process directly or as a notice.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corekit/bypass/bypass.h"
#include "corekit/bytes.h"
#include "corekit/capabilities.h"
#include "corekit/clock.h"
#include "corekit/time.h"
#include "pkg/frontbase/session_values.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

namespace frontbase {

inline constexpr int8_t kAuthRefused = 3;

class RoverBase : public ntripcaster::NtripSession, public ntripcaster::NtripRefusal, public corekit::Closer {
 public:
  // The id: the local time as 12 digits, "-" and a number no other rover
  // of the process gets (see NewRoverNumber); alive counts the session
  // objects of the front end while they exist.
  explicit RoverBase(std::atomic<int32_t>& alive);
  ~RoverBase() override;
  RoverBase(const RoverBase&) = delete;
  RoverBase& operator=(const RoverBase&) = delete;

  int8_t GetAuthFlag() override { return authFlag.load(); }
  void Refuse() { authFlag.store(kAuthRefused); }
  // Why the login was refused, for the engine's refusal line: the account
  // plugin's answer; "" leaves the reply's text.
  std::string RefusalReason() override;
  const std::string& Sid() const { return sid; }
  // The session's named values through esc, for its account texts and
  // traces; "pass" is one only while withPass. The caller holds the
  // session's lock.
  virtual std::optional<std::string> innerGetValue(const std::string& name, const EscapeFunc& esc, bool withPass);

  // The traffic-split candidates the rover is served from; none before
  // and after.
  void SetUpstreamItems(std::vector<bypass::ByPassItemPtr> items);
  void SetUpstreamItem(bypass::ByPassItemPtr item) {
    SetUpstreamItems(item ? std::vector<bypass::ByPassItemPtr>{std::move(item)} : std::vector<bypass::ByPassItemPtr>{});
  }
  // One of its candidates' groups was dropped by a reload.
  bool UpstreamRemoved() const;

  // The engine's events, on the connection's lane.
  virtual void OnLogin(const ntripcaster::NtripRequestHead& head) = 0;
  virtual void OnConnected() = 0;
  virtual void OnData(const corekit::Bytes& bytes) = 0;
  virtual void OnClosed(const std::string& reason) = 0;

  // On the keyed workers once a ping is due: pings the account plugin
  // (through the same road as a GGA's ping) and cuts the rover when it
  // is refused.
  virtual void OnPingTimer() = 0;

  // True and marks the ping sent when none was sent yet or gap has
  // passed since the last one.
  bool TakePing(corekit::Duration gap);
  // Whether the timer should ping at steady time now (nanoseconds): gap
  // has passed since the last ping and since the rover was listed.
  bool PingDue(int64_t now) const;

  // 64-bit: a day of a fast stream passes 2^31 bytes.
  void CountRecv(size_t n) { recvBytes.fetch_add(static_cast<int64_t>(n)); }
  void CountSent(size_t n) { sendBytes.fetch_add(static_cast<int64_t>(n)); }
  std::atomic<int64_t> recvBytes{0}, sendBytes{0};

 protected:
  const std::string sid;
  std::atomic<int8_t> authFlag{0};
  // From the login: refused with this reason.
  void RefuseFor(const std::string& reason);

 private:
  std::mutex refusalMu;
  std::string refusal;  // guarded by refusalMu
  std::atomic<int32_t>& aliveN;
  friend void ListRover(const std::shared_ptr<RoverBase>&, const ntripcaster::ClientPtr&, const std::string&,
                        corekit::Duration);
  std::atomic<int64_t> authPingT{0};  // steady nanoseconds of the last ping; 0 none
  std::atomic<int64_t> pingGap{0};    // nanoseconds; 0 while not listed
  std::atomic<int64_t> listedT{0};    // steady nanoseconds of the listing: its login stands for a ping
  mutable std::mutex upMu;
  std::vector<bypass::ByPassItemPtr> upItems;  // guarded by upMu
};

// The number of a rover's id: counted process-wide, so rovers of several
// front ends logging in in one second never share an id, from a random
// start, so that two instances sharing the account store practically
// never do.
uint64_t NewRoverNumber();

// From the rover's connection: pinged every gap (0: never by the timer)
// and cut by a kick-out notice naming its id and user.
void ListRover(const std::shared_ptr<RoverBase>& r, const ntripcaster::ClientPtr& c, const std::string& user,
               corekit::Duration gap);
void UnlistRover(const RoverBase& r);

// The account plugin pushed session sid of user out: its connection, when
// this process serves it, is ended with "AuthError". True when one was.
bool KickOutRover(const std::string& sid, const std::string& user);

// An account notice delivered to a front end's "authNotify" subscription:
// a kick-out ({"action":"kickout","sessionid","clientid"}) is carried out,
// everything else is dropped.
bool OnAccountNotice(const corekit::Args& args);

}  // namespace frontbase
