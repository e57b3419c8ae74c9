// The contract between a caster engine and its front end: the front end
// makes one session per connection and receives every login, data,
// connected, source-table and close event of it (handler_hooks.h carries
// them out). Events of one connection come one at a time, in order, on
// its lane of the keyed workers; a handler may block there without
// holding other connections, and may post to the connection from any
// thread.
//
// The engine logs every login (connected, or refused with the reason) and
// every close itself; a handler that also offers TrafficSink
// (traffic_logger.h) gets those lines for its message page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corekit/args.h"
#include "vek-plugs/sp/ntripcaster/client.h"

namespace ntripcaster {

// Events and their arguments.
enum NtripEvent : int64_t {
  kEvtLogin = 1,        // the head (HeadPtr); decide the flag before returning
  kEvtData = 2,         // a block (corekit::Bytes)
  kEvtConnected = 3,    // the login was accepted and "ICY 200 OK" queued; none
  kEvtRefused = 4,      // caster node only: a taken login refused all the same
  kEvtSourceTable = 5,  // a std::string* to fill with the whole reply
  kEvtClosed = 6,       // an accepted session ended; the close reason text
};

enum AuthFlag : int8_t {
  kAuthAccepted = 1,
  kAuthBadMountPoint = 2,
  kAuthByHandler = 4,  // the handler writes any reply and ends the connection
};

inline constexpr const char* kReplyICY = "ICY 200 OK\r\n\r\n";
inline constexpr const char* kReplyInnerError = "ERROR - Inner error \r\n";
inline constexpr const char* kReplyBadMountPoint = "ERROR - Bad MountPoint\r\n";
inline constexpr const char* kReplyBadPassword = "ERROR - Bad Password\r\n";
// A source with the right password on a mount point another one feeds:
// told so, not that its password is wrong, since a station that reconnects
// before its old connection's end is seen tries again.
inline constexpr const char* kReplyMountTaken = "ERROR - Mount Point Taken\r\n";
// A status line and the blank line that ends the head, as HTTP peers read
// a reply.
inline constexpr const char* kReplyUnauthorized = "HTTP/1.0 401 Unauthorized\r\n\r\n";

// A session may also offer corekit::Closer: called once when the
// connection has ended, whatever its flag.
class NtripSession {
 public:
  virtual ~NtripSession() = default;
  // 1 accepted, 2 bad mount point, 4 left to the handler, else refused.
  virtual int8_t GetAuthFlag() = 0;
};

using NtripSessionPtr = std::shared_ptr<NtripSession>;

// A session may also offer it: why its login was refused, for the traffic
// log line of the refusal ("" leaves the reply's text there). Never a
// password.
class NtripRefusal {
 public:
  virtual ~NtripRefusal() = default;
  virtual std::string RefusalReason() = 0;
};

class NtripCasterHandler {
 public:
  virtual ~NtripCasterHandler() = default;
  // None refuses the connection with "ERROR - Inner error \r\n".
  virtual NtripSessionPtr CreateNtripSession(const ClientPtr& c) = 0;
  // GET connections.
  virtual void HandleNtripClientEvent(int64_t evt, const NtripSessionPtr& s, const corekit::Args& args) = 0;
  // SOURCE connections.
  virtual void HandleNtripServerEvent(int64_t evt, const NtripSessionPtr& s, const corekit::Args& args) = 0;
};

}  // namespace ntripcaster
