// NtripCasterAdapter: the caster engine of the relay front end and the
// handler of its events; NtripSession: one rover, waiting for its first
// GGA with a position and then relaying one upstream stream to it.
// Events of one rover come on its connection's lane; the relay callback
// on the stream object's threads reads only the connection, which is
// read and cleared atomically.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "corekit/bypass/bypass.h"
#include "corekit/capabilities.h"
#include "hux/goutils/gis/nmea_decoder.h"
#include "pkg/frontbase/caster_engine.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace vrscaster {

class CasterGWPlg;

class NtripSession : public ntripcaster::NtripSession,
                     public corekit::Closer,
                     public std::enable_shared_from_this<NtripSession> {
 public:
  explicit NtripSession(ntripcaster::ClientPtr c) : c(std::move(c)) {}
  int8_t GetAuthFlag() override { return authFlag.load(); }
  corekit::Error Close() override;

  std::atomic<int8_t> authFlag{0};
  std::atomic<std::shared_ptr<ntripcaster::Client>> c;
  std::shared_ptr<sputils::SpBaseSub> sub;
  bypass::ByPassItemPtr bynode;
  std::unique_ptr<gis::NmeaDecoder> nmeaDecoder;
};

class NtripCasterAdapter : public ntripcaster::NtripCasterHandler,
                           public std::enable_shared_from_this<NtripCasterAdapter> {
 public:
  NtripCasterAdapter(std::weak_ptr<CasterGWPlg> owner, std::string addr);

  void Start();
  // Stops listening; connected rovers stay until they close.
  void Close() { engine.Close(); }
  std::string ListenAddr() { return engine.ListenAddr(); }

  ntripcaster::NtripSessionPtr CreateNtripSession(const ntripcaster::ClientPtr& c) override;
  void HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;
  void HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;

  std::atomic<int32_t> ntripClientN{0};

 private:
  void onData(NtripSession& s, std::string_view bytes);
  void startUpstream(NtripSession& s, const std::string& sentence, const std::array<double, 3>& blh);

  const std::weak_ptr<CasterGWPlg> owner;
  frontbase::CasterEngine engine;
};

}  // namespace vrscaster
