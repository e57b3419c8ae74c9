// "converter.rtcm3x": rewrites an RTCM 3 stream. Frames that are not MSM
// observations pass unchanged and in place; the MSM4, MSM5 and MSM7 frames
// of each epoch are gathered into an observation epoch and re-encoded as
// MSM4 or MSM7 under the encode options, optionally only for epochs on a
// grid of seconds. Configuration keys: "msmtype" (7: MSM7, else MSM4),
// "fixinterval" (0: every epoch), and the encode options ("C3", "C2", "G",
// "R", "E", "J", "SYS", "BD2", "BD3").
//
// One feeding thread at a time; UpdateConf and Close between chunks (the
// converter wrapper sees to both). GetStatus may be called from any thread.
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
#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "vek-plugs/converter/data_converter.h"

namespace converter {

class Rtcm3xConverter : public corekit::Object,
                        public DataConverter,
                        public corekit::Closer,
                        public corekit::StatuGetter {
 public:
  Rtcm3xConverter();
  ~Rtcm3xConverter() override;

  // The frames completed by the chunk: non-MSM frames as they came, the
  // epochs finished meanwhile re-encoded; nothing while no frame is done.
  // Never fails.
  std::pair<std::string, corekit::Error> InputBuf(std::string_view chunk) override;
  void UpdateConf(const corekit::StrMap& conf) override;
  // Back to the state before the first chunk: the partial epoch is lost.
  corekit::Error Close() override;
  // "msmtype=..&fixinterval=..&rtcmt=..&rtcmdelay=..s&lastmsmN=..&rtcminfo=..".
  std::string GetStatus(const corekit::Args& args) override;

 private:
  void makeDecoder();
  void onEpoch(gnss::GnssSVEpoch& epoch);

  std::string cacheBuf;  // output of the chunk being fed; handed over whole
  std::unique_ptr<gnss::GnssSVEpochRtcmDecoder> svDec;
  std::unique_ptr<gnss::RtcmRawObsEpoch> rtcmEpoch;
  std::unique_ptr<gnss::EncodeVars> enVars;
  std::atomic<int64_t> lastPackMsmN{0};
  std::atomic<int8_t> dstType{4};
  std::atomic<int8_t> fixInterval{0};
  mutable std::mutex statusMu;
  std::string rtcmInfo;      // guarded by statusMu
  corekit::Time lastRtcmT;   // guarded by statusMu
};

// The creation function of "converter.rtcm3x"; its arguments are ignored.
std::pair<std::any, corekit::Error> createRtcm3xConverterFunc(const corekit::Args& args);

}  // namespace converter
