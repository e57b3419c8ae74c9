// NtripSession: one rover connection of the gateway, from its request
// head to its close: the mount point check and login, the session
// attributes and their data sources, one upstream request per source fed
// with the rover's GGA, the pings, the traces and the logout. Events hold
// the write lock for their whole run; the receive handlers' posts the
// read lock, so they wait while an event runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/strmap.h"
#include "corekit/time.h"
#include "hux/goutils/gis/nmea.h"
#include "pkg/corsplusgw/requests.h"
#include "pkg/corsplusgw/templates.h"
#include "pkg/frontbase/rover_adapter.h"
#include "pkg/frontbase/rover_base.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

namespace corsplusgw {

class CasterGWPlg;

// Live session objects of the process ("nsAliveN").
std::atomic<int32_t>& AliveSessions();

class NtripSession : public frontbase::RoverBase, public std::enable_shared_from_this<NtripSession> {
 public:
  NtripSession(ntripcaster::ClientPtr c, std::weak_ptr<CasterGWPlg> owner, std::weak_ptr<frontbase::RoverAdapter> adp);
  NtripSession(const NtripSession&) = delete;
  NtripSession& operator=(const NtripSession&) = delete;

  // Closes the requests and lets go of everything.
  corekit::Error Close() override;

  // The events of the engine, on the connection's lane.
  void OnLogin(const ntripcaster::NtripRequestHead& head) override;
  void OnConnected() override;
  void OnData(const corekit::Bytes& bytes) override;
  void OnClosed(const std::string& reason) override;
  void OnPingTimer() override;

  // Queues bytes to the rover, counted in sendBytes; false without
  // connection or when the connection refused them.
  bool PostBuf(std::string_view bytes);
  // As PostBuf, the buffer shared as it is.
  bool PostBytes(const corekit::Bytes& block);
  // The connection, for posts not counted in sendBytes; none after Close.
  ntripcaster::ClientPtr Conn();
  // Records the first disconnect reason and ends the connection with it.
  void ReqDis(const std::string& reason);
  std::shared_ptr<CasterGWPlg> Owner() const { return owner.lock(); }

  // The session's named values through esc (the caller holds the lock):
  // its own values, its attributes, then its requests. "pass" is a value
  // only while withPass (the login text).
  std::optional<std::string> innerGetValue(const std::string& name, const EscapeFunc& esc,
                                           bool withPass = false) override;
  // Session-list fields and the status template, under the read lock.
  struct Row {
    std::string sid, user, debugStep;
  };
  Row RowFields();
  std::string FillRowTemplate(const std::string& templ);
  // fn under the read lock, for renders outside the session's events.
  std::string RenderLocked(const std::function<std::string(NtripSession&)>& fn);

 private:
  std::optional<std::string> ownValue(const std::string& name, bool withPass);
  void reloadAttr(const std::string& text);
  void checkInit(CasterGWPlg& plg);
  // nodes gets the source's candidate once its request is listed.
  bool checkAddRequest(CasterGWPlg& plg, const std::string& source, std::vector<bypass::ByPassItemPtr>& nodes);
  // The first usable GGA of the bytes.
  bool extractGGA(const corekit::Bytes& bytes, gis::NMEA& rec);
  void trace(CasterGWPlg& plg, const std::string& templ, const ValueLookup& own);

  std::weak_ptr<CasterGWPlg> owner;
  std::weak_ptr<frontbase::RoverAdapter> casterAdp;

  mutable std::shared_mutex lk;
  ntripcaster::ClientPtr c;  // guarded by lk; none after Close
  bool loggedIn = false;  // from the accepted login to the close
  int8_t disflag = 0;
  std::string disReason;  // the first one recorded
  std::string debugStep;
  corekit::StrMap attrMap;
  std::vector<std::string> srcLst;
  std::shared_ptr<MultiRequestHandler> requestList;
  std::string mpAttrText, authResp;
  std::string user, pass, mp, from, userAgent;
  std::shared_ptr<vekcomm::GGADecoder> ggaDecoder;
};

using NtripSessionPtr = std::shared_ptr<NtripSession>;

}  // namespace corsplusgw
