/*
 * Turns an observation epoch into frames in two stages. The sets are filtered and ordered, then
 * each is cut into message records by a loop that resumes after the last satellite packed, and the
 * records that have cells are gathered over all systems. Encoding starts only then, because the
 * end flag belongs on the last record kept. The single-system functions share the loop but apply
 * no options, order or end flag.
 */
#include "hux/goutils/gnss/epoch_packer.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {
namespace {

// Message numbers of MSM1 by system code; MSM n adds n - 1.
uint16_t MsmBaseId(uint8_t sys) {
  // System 0 has no messages, hence the leading 0. System 5 gives 1071, so its MSM4 number is 1071
  // + 4 - 1 = 1074.
  static constexpr uint16_t kBase[NaviSysSlots] = {0, 1121, 1081, 1091, 1111, 1071, 1101};
  return sys < NaviSysSlots ? kBase[sys] : 0;
}

template <class Msg>
int64_t EncodeFromObs(const RtcmRawMsmObs& set, std::span<const uint8_t> whiteList, std::span<const uint8_t> fixed,
                      const std::function<std::unique_ptr<Msg>()>& make,
                      const std::function<void(std::unique_ptr<Msg>)>& collect, bool twelveSatRule) {
  // Counts each record handed to collect, even one without cells that EncodeEpoch then drops.
  int64_t made = 0;
  for (int start = 1; start <= 64;) {
    // The record is made before the limits are worked out, because they read NaviSys and
    // EncodeType from its header, where a hook may have set them.
    std::unique_ptr<Msg> msg = make();
    if (!msg) break;
    RtcmRawMsmHeader& h = msg->Header;
    // BeiDou's first message: the older generation's PRNs only, or a
    // satellite count some receivers need.
    const bool bdsFirst = h.NaviSys == NaviSysBDS && start == 1;
    const int prnLimit = bdsFirst && h.EncodeType == 0 ? 16 : 0;
    const int satLimit = bdsFirst && twelveSatRule && h.EncodeType == 2 ? 12 : 0;
    MsmPack pack = set.ExtractMsmPack(start, prnLimit, satLimit, whiteList, fixed);
    // An empty pack ends the loop, so a set with only PRNs 19, 20 and 25 would yield no message
    // without this second try.
    if (pack.Sats.empty() && prnLimit != 0) pack = set.ExtractMsmPack(start, 0, satLimit, whiteList, fixed);
    if (pack.Sats.empty()) break;
    h.SatMask = 0;
    h.SetSats(pack.Sats);
    h.SetSigMask(pack.SigMask);
    // Worked out from the two masks just set, so it has to follow them.
    const auto [cellN, cellMask] = set.ExtractCellMask(h.SatMask, h.SignalMask);
    h.CellN = static_cast<uint8_t>(cellN);
    h.CellMask = cellMask;
    msg->CopyFromObs(set);
    // Ten satellites of eight signals: the first pack ends at PRN 8 with 64 cells, so the next
    // round starts at 9.
    start = pack.LastId + 1;
    collect(std::move(msg));
    ++made;
  }
  return made;
}

// Views into the lists of the EncodeVars, which must outlive them.
struct SysLists {
  std::span<const uint8_t> whiteList;
  std::span<const uint8_t> fixed;
};

// Applies the options to one system's set (removing BeiDou satellites)
// and returns its signal lists.
SysLists PrepareSet(RtcmRawMsmObs& set, const EncodeVars* opts, bool msm4) {
  if (opts == nullptr) return {};
  switch (set.Header.NaviSys) {
    case NaviSysBDS:
      if (!opts->BD3_enable) set.DelSats(17, 64);
      if (msm4 && !opts->BD2_enable) set.DelSats(1, 16);
      set.DelSatsEx(opts->BDS_DelPrns);
      return {opts->BDS_SigWl, opts->BDS_SigFixed};
    case NaviSysGPS:
      return {opts->GPS_SigWl, {}};
    case NaviSysGLO:
      return {opts->GLO_SigWl, opts->GLO_SigFixed};
    case NaviSysGAL:
      return {opts->GAL_SigWl, {}};
    case NaviSysQZS:
      return {opts->QZS_SigWl, {}};
    default:
      return {};
  }
}

// The sets to pack in order: SortList's (each code once) or codes 1 to 6;
// sets without a system are skipped.
std::vector<RtcmRawMsmObs*> PackOrder(const RtcmRawObsEpoch& epoch) {
  std::vector<RtcmRawMsmObs*> out;
  auto add = [&](uint8_t sys) {
    RtcmRawMsmObs* s = epoch.GetObs(sys);
    if (s != nullptr && s->IsValid() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  if (epoch.SortList.empty()) {
    for (uint8_t sys = 1; sys < NaviSysSlots; ++sys) add(sys);
  } else {
    for (uint8_t sys : epoch.SortList) add(sys);
  }
  return out;
}

template <class Msg>
void EncodeEpoch(RtcmRawObsEpoch& epoch, const EncodeVars* opts, bool markEnd, const MsmMessageHook& hook,
                 const MsmFrameFunc& onFrame) {
  constexpr bool msm4 = std::is_same_v<Msg, RtcmRawMsm4>;
  constexpr uint16_t msmN = msm4 ? 4 : 7;
  // An empty filter lets all systems pass. This has to run before PackOrder, which leaves out the
  // sets reset here.
  if (opts != nullptr && !opts->NaviSysFilter.empty()) {
    epoch.RangeObs([&](RtcmRawMsmObs& set) {
      if (opts->NaviSysFilter.find(NaviSysLetter(set.Header.NaviSys)) == std::string::npos) set.Reset();
    });
  }
  std::vector<std::unique_ptr<Msg>> msgs;
  msgs.reserve(NaviSysSlots);
  for (RtcmRawMsmObs* set : PackOrder(epoch)) {
    const SysLists lists = PrepareSet(*set, opts, msm4);
    const uint16_t base = MsmBaseId(set->Header.NaviSys);
    auto make = [&]() {
      auto m = std::make_unique<Msg>();
      // The order matters: the set's header comes first, the epoch's time then replaces the set's,
      // and the hook runs last so that its values stand.
      set->Header.WriteInfo2MsmHeader(m->Header);
      m->Header.MsgID = base == 0 ? 0 : static_cast<uint16_t>(base + msmN - 1);
      m->Header.SetTOW(epoch.TOW);
      if (hook) hook(*m);
      return m;
    };
    auto collect = [&](std::unique_ptr<Msg> m) {
      // A record without cells is dropped here, so it can never be the one that gets the end mark.
      if (m->Header.CellN != 0) msgs.push_back(std::move(m));
    };
    EncodeFromObs<Msg>(*set, lists.whiteList, lists.fixed, make, collect, msm4);
  }
  // Also guards the call of back() below, which needs at least one record.
  if (msgs.empty()) return;
  if (markEnd) msgs.back()->Header.EpochEndFlag = true;
  utils::BytesBuilder b;
  for (const auto& m : msgs) {
    // One builder serves all frames, so it is emptied before each.
    b.Cleanup();
    m->EncodeMsm(b, 0);
    if (onFrame) onFrame(m->Header.MsgID, b.String());
  }
}

}  // namespace

void RtcmRawEpochEncodRtcmMsm4_0(RtcmRawObsEpoch& epoch, const EncodeVars* opts, int64_t endMark,
                                 const MsmMessageHook& hook, const MsmFrameFunc& onFrame) {
  EncodeEpoch<RtcmRawMsm4>(epoch, opts, endMark == 1, hook, onFrame);
}

void RtcmRawEpochEncodRtcmMsm7(RtcmRawObsEpoch& epoch, const EncodeVars& opts, const MsmMessageHook& hook,
                               const MsmFrameFunc& onFrame) {
  EncodeEpoch<RtcmRawMsm7>(epoch, &opts, true, hook, onFrame);
}

int64_t EncodeMsm4FromObsV1(const RtcmRawMsmObs& set, std::span<const uint8_t> whiteList,
                            std::span<const uint8_t> fixed, const Msm4Maker& make, const Msm4Collector& collect) {
  // The last argument turns on the twelve-satellite rule, which MSM7 below leaves off.
  return EncodeFromObs<RtcmRawMsm4>(set, whiteList, fixed, make, collect, true);
}

int64_t EncodeMsm7FromObs(const RtcmRawMsmObs& set, std::span<const uint8_t> whiteList,
                          std::span<const uint8_t> fixed, const Msm7Maker& make, const Msm7Collector& collect) {
  return EncodeFromObs<RtcmRawMsm7>(set, whiteList, fixed, make, collect, false);
}

}  // namespace gnss
