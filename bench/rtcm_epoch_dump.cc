// Every epoch the epoch decoder makes of RTCM 3 files, in full: header,
// each satellite's rough values and every slot that holds any value, the
// numbers in hexadecimal floating point, under several decoder settings.
// Two builds give the same text exactly when they decode alike: run it
// before and after a change to the decoding and compare the outputs.
//   rtcm_epoch_dump file.rtcm3...
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace {

// Some signals on slots past 32 (rough values only), the others by the
// BeiDou mapping.
uint8_t PastSlots(uint8_t sys, uint8_t id) {
  return sys == gnss::NaviSysGPS && id == 2 ? 40 : gnss::OnSingalConvertFromRtcm(sys, id);
}

struct Setting {
  const char* name;
  uint8_t (*signConvert)(uint8_t sys, uint8_t id);  // none: the table
  bool roughR;
  bool newEpochs;
  bool freqHook;  // a frequency of its own for some GLONASS slots
  size_t chunk;   // bytes per InputBuf
};

constexpr Setting kSettings[] = {
    {"front-end", gnss::OnSingalConvertFromRtcm, false, false, false, 65536},
    {"rough-values", gnss::OnSingalConvertFromRtcm, true, false, false, 4096},
    {"table-only", nullptr, false, true, false, 1},
    {"new-epochs-rough-frequency", gnss::OnSingalConvertFromRtcm, true, true, true, 997},
    {"past-slots", PastSlots, true, false, false, 300},
};

void DumpObs(const gnss::GnssSVObs& o) {
  std::printf(" sat %d %d rough %a %d glo %d\n", o.NaviSys, o.Satid, o.RoughR, o.RoughPRR, o.GloChannel);
  for (int i = 0; i < gnss::SvSlots; ++i) {
    const gnss::GnssSVObsSlot& v = o.SlotAt(i);
    if (v.PsV == 0 && v.PhV == 0 && v.Doppler == 0 && v.LkT == 0 && v.HalfAmb == 0 && v.Cnr == 0 && v.LLI == 0) {
      continue;
    }
    std::printf("  %2d %a %a %a %lld %a %d %d\n", i + 1, v.PsV, v.PhV, v.Doppler,
                static_cast<long long>(v.LkT), static_cast<double>(v.Cnr), v.HalfAmb, v.LLI);
  }
}

void Dump(const std::string& input, const Setting& s) {
  std::printf("setting %s\n", s.name);
  auto dec = gnss::NewGnssSVEpochRtcmDecoder();
  if (s.signConvert) dec->OnSignConvert = s.signConvert;
  dec->CopyRoughR = s.roughR;
  dec->EpochNewFlag = s.newEpochs ? 1 : 0;
  if (s.freqHook) {
    dec->OnSignFreqGetFunc = [](uint8_t sys, uint16_t sat, uint8_t slot) {
      return sys == gnss::NaviSysGLO && slot == 1 && sat % 2 == 0 ? 1602e6 + sat * 562500.0 : 0;
    };
  }
  dec->OutputMessageFunc = [](std::string_view format, const corekit::Args&) {
    std::printf("message %.*s\n", static_cast<int>(format.size()), format.data());
  };
  int frames = 0;
  dec->OnRtcmBuf = [&](uint16_t, std::string_view) {
    ++frames;
    return true;
  };
  std::shared_ptr<gnss::GnssSVEpoch> kept;  // a kept epoch must stay as it was handed over
  dec->OnEpochFunc = [&](const std::shared_ptr<gnss::GnssSVEpoch>& e, int reason) {
    std::printf("epoch %d tow %u week %u iods %d clk %d ext %d smooth %d/%d sta %d sats", reason, e->TOW, e->Week,
                e->IODS, e->ClkSteering, e->ExternalClk, e->SmoothingType, e->SmoothingInterval, e->StaID);
    for (uint8_t sys = 1; sys <= gnss::SvSystems; ++sys) std::printf(" %lld", (long long)e->StatNaviSatNum(sys));
    std::printf(" valid %d\n", e->Valid());
    e->Range([](uint8_t, gnss::GnssSVObs& o) {
      DumpObs(o);
      return true;
    });
    std::printf("%s", e->String().c_str());
    if (s.newEpochs) {
      if (kept) std::printf("kept %s", kept->String().c_str());
      kept = e;
    }
  };
  for (size_t at = 0; at < input.size(); at += s.chunk) dec->InputBuf(std::string_view(input).substr(at, s.chunk));
  dec->InputDone();
  std::printf("frames %d\n", frames);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rtcm_epoch_dump file.rtcm3...\n");
    return 2;
  }
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    std::printf("file %s (%zu bytes)\n", argv[a], input.size());
    // Twice in a row, so the second pass meets records and epochs the
    // first returned; and once cut at a frame.
    for (const Setting& s : kSettings) Dump(input + input + input.substr(0, input.size() / 3), s);
  }
  return 0;
}
