// NtripSession: one rover of the relay front end, accepted whatever its
// credentials and mount point when its default group has a node for it
// (taken at the login), waiting for its first GGA with a position and
// then relaying one upstream stream to it. Events come on its
// connection's lane; the relay callback on the stream object's threads
// reads only the connection, which is read and cleared atomically.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "corekit/bypass/bypass.h"
#include "hux/goutils/gis/nmea_decoder.h"
#include "pkg/frontbase/rover_adapter.h"
#include "pkg/frontbase/rover_base.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace vrscaster {

class CasterGWPlg;

// Live session objects of the process.
std::atomic<int32_t>& AliveSessions();

class NtripSession : public frontbase::RoverBase, public std::enable_shared_from_this<NtripSession> {
 public:
  NtripSession(const ntripcaster::ClientPtr& c, std::weak_ptr<CasterGWPlg> owner,
               std::weak_ptr<frontbase::RoverAdapter> adp);

  void OnLogin(const ntripcaster::NtripRequestHead& head) override;
  void OnConnected() override;
  void OnData(const corekit::Bytes& bytes) override;
  void OnClosed(const std::string& reason) override;
  // Never listed for pings: the relay has no accounts.
  void OnPingTimer() override {}
  corekit::Error Close() override;

 private:
  void startUpstream(CasterGWPlg& plg, const std::string& sentence, const std::array<double, 3>& blh);

  const std::weak_ptr<CasterGWPlg> owner;
  const std::weak_ptr<frontbase::RoverAdapter> casterAdp;
  std::atomic<std::shared_ptr<ntripcaster::Client>> c;
  // The rest only on the connection's lane.
  std::shared_ptr<sputils::SpBaseSub> sub;
  bypass::ByPassItemPtr bynode;
  std::unique_ptr<gis::NmeaDecoder> nmeaDecoder;
};

}  // namespace vrscaster
