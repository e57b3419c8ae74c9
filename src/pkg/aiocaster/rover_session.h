// NtripSession: one rover connection of the front end, from its request
// head to its close: the login, the attributes, the position from its GGA,
// the upstream it was given and the post-processing of that upstream's
// RTCM (session_rtcm.cc). Events hold the write lock for their whole run;
// upstream deliveries the read lock plus the output state's own lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/strmap.h"
#include "corekit/time.h"
#include "corekit/bypass/bypass.h"
#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/goutils/gnss/station_1033.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "hux/goutils/gis/nmea.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "pkg/frontbase/rover_adapter.h"
#include "pkg/frontbase/rover_base.h"
#include "pkg/frontbase/session_values.h"
#include "pkg/vekcomm/contracts.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace aiocaster {

class CasterGWPlg;

// Live session objects of the process ("nsAliveN").
std::atomic<int32_t>& AliveSessions();

class NtripSession : public frontbase::RoverBase, public std::enable_shared_from_this<NtripSession> {
 public:
  NtripSession(ntripcaster::ClientPtr c, std::weak_ptr<CasterGWPlg> owner, std::weak_ptr<frontbase::RoverAdapter> adp);
  NtripSession(const NtripSession&) = delete;
  NtripSession& operator=(const NtripSession&) = delete;

  // Drops the session from its adapter's list and lets go of everything.
  corekit::Error Close() override;

  // The events of the engine, on the connection's lane.
  void OnLogin(const ntripcaster::NtripRequestHead& head) override;
  void OnConnected() override;
  void OnData(const corekit::Bytes& bytes) override;
  void OnClosed(const std::string& reason) override;
  void OnPingTimer() override;

  // The session value of a placeholder name (the session's own values,
  // then its attributes), through esc whatever its source, so that no
  // rover text can add keys to a URL-form text or break a JSON one.
  // "pass" is a value only while withPass.
  std::optional<std::string> innerGetValue(const std::string& name, const frontbase::EscapeFunc& esc,
                                           bool withPass = false) override;

  // Read under the read lock: the session list's fields.
  struct Row {
    std::string sid, user, userAgent, debugMsg;
    corekit::Time loginT, rtcmT;
  };
  Row RowFields();
  // A session-list row template filled with the session's values
  // (JSON-escaped); names it does not know stay as written.
  std::string FillRowTemplate(const std::string& templ);

 private:
  friend class CasterGWPlg;  // the account texts read the login and ping state
  std::optional<std::string> ownValue(const std::string& name, bool withPass);
  void step(const char* label);
  // Step label without time stamp (upstream deliveries).
  void stepBare(const char* label);
  bool checkSwitchRequestPosition(const gis::NMEA& gga);
  // Whether the upstream may change now: once per the front end's
  // interval; a rover held back is shown and logged (once a minute).
  bool switchDue(CasterGWPlg& plg);
  // Releases the item and lets go of the subscription, which the caller
  // closes once it has let go of the lock (see ClosingSub).
  std::shared_ptr<sputils::SpBaseSub> checkResetSession();
  void checkStartSession(const gis::NMEA& gga);
  // The connection text's placeholders filled for the request point.
  std::string fillConnStr(const std::string& connstr, const gis::NMEA& gga);
  void applyAttrs(const std::string& urlForm);
  // The RTCM road (session_rtcm.cc). checkInit at connection picks the
  // level and its output function; onRecvSub hands every data message of
  // the upstream to it. The others run under outMu with outClient set.
  void checkInit(CasterGWPlg& plg);
  // gen: the subscription's generation; deliveries of one let go of are
  // dropped.
  bool onRecvSub(uint64_t gen, const corekit::Args& args);
  void post(std::string_view bytes);
  // The upstream's block as it is: one buffer for every rover it reaches.
  void postShared(const corekit::Bytes& block);
  void onRecvDecodeLvl1(std::string_view bytes);
  void onRecvDecodeLvl2(std::string_view bytes);
  void onLvl1Frame(std::string_view frame);
  bool onLvl2Frame(uint16_t msgId, std::string_view frame);
  void onMessage1005(std::string_view frame, bool lvl2);
  void onMessage1033(std::string_view frame, bool lvl2);
  void onMessageExtend10(std::string_view frame);
  void onGnssAnyMsg();
  void onEpochInput(gnss::GnssSVEpoch& epoch);
  void encodeRtcmVek(gnss::GnssSVEpoch& epoch);

  std::weak_ptr<CasterGWPlg> owner;
  std::weak_ptr<frontbase::RoverAdapter> casterAdp;

  mutable std::shared_mutex lk;
  ntripcaster::ClientPtr c;  // guarded by lk; none after Close
  std::string user, pass, mp, from, userAgent, authResp;
  corekit::Time loginT;
  corekit::StrMap attrMap;
  std::array<double, 3> blh0{}, belongBlh{}, backendReqBlh{};
  uint8_t srcItrf = 0, pubItrf = 0;
  int8_t extmsg = 1;
  std::string encodeTypeId;
  std::shared_ptr<const gnss::EncodeVars> encodeVar;
  std::shared_ptr<sputils::SpBaseSub> sub;
  std::atomic<uint64_t> subGen{0};  // raised whenever sub is let go of
  bypass::ByPassItemPtr bynode;
  int64_t upstreamOpenedAt = 0;  // steady ns
  std::string bynodeId;
  std::shared_ptr<vekcomm::GGADecoder> ggaDecoder;
  std::string ggaText;
  std::string debugMsg;
  bool loggedIn = false;  // from the accepted login to the close

  // The output state: the upstream's deliveries change it under outMu
  // (and the read lock); events read it under the write lock.
  mutable std::mutex outMu;
  std::function<void(const corekit::Bytes&)> pubBufFunc;
  ntripcaster::Client* outClient = nullptr;  // the connection of the delivery being handled
  int8_t decodeLevel = 0;
  int8_t pubFlag = 0;
  int8_t msg1033Flag = 0;
  uint16_t stationID = 0;
  std::array<double, 3> xyz1005{}, xyz1005Pub{};
  bool havePub = false;
  utils::BytesBuilder epochBuf;
  gnss::Gnss1033Rec msg1033;
  gnss::GnssRtcmAnyBuf rtcmAny;
  corekit::Time rtcmT, algNrtkT;
  std::string rtcmInfo, algNrtkInfo, algRecvChannel;
  std::unique_ptr<gnss::Rtcm3RawBufDecoder> rtcmDec;
  std::unique_ptr<gnss::GnssSVEpochRtcmDecoder> svDec;
  std::unique_ptr<gnss::RtcmRawObsEpoch> rtcmEpoch;
};

using NtripSessionPtr = std::shared_ptr<NtripSession>;

}  // namespace aiocaster
