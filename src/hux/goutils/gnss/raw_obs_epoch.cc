/*
 * Keeps one observation set per system code and feeds it from decoded MSM messages (AddObs) or
 * from a YObs epoch (CopyFromYObsEpoch). A set counts as present while its header has a nonzero
 * system; Reset and Clean zero that, so the walks skip the set while its object stays for reuse.
 * Both feeding paths look for an existing set first and create one only for an empty slot.
 */
#include "hux/goutils/gnss/raw_obs_epoch.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/gnss/codec_log.h"
#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/rtcm_raw_msm.h"
#include "hux/goutils/gnss/yobs_epoch.h"

namespace gnss {

RtcmRawMsmObs* RtcmRawObsEpoch::GetObs(uint8_t sys) const { return sys < NaviSysSlots ? obsMap[sys].get() : nullptr; }

RtcmRawMsmObs* RtcmRawObsEpoch::CheckGetObs(uint8_t sys) {
  if (sys >= NaviSysSlots) return nullptr;
  // Destroys a set already in the slot, so pointers to it from GetObs or the walks become invalid.
  obsMap[sys] = std::make_unique<RtcmRawMsmObs>();
  return obsMap[sys].get();
}

void RtcmRawObsEpoch::DelNaviSys(uint8_t sys) {
  if (RtcmRawMsmObs* s = GetObs(sys)) s->Reset();
}

void RtcmRawObsEpoch::RangeObs(const std::function<void(RtcmRawMsmObs&)>& cb) {
  for (auto& s : obsMap) {
    if (s && s->IsValid()) cb(*s);
  }
}

RtcmRawMsmObs* RtcmRawObsEpoch::NextObs(uint8_t prev) const {
  // The int counter cannot wrap, so a prev of 255 simply ends the walk.
  for (int sys = prev + 1; sys < NaviSysSlots; ++sys) {
    if (obsMap[sys] && obsMap[sys]->IsValid()) return obsMap[sys].get();
  }
  return nullptr;
}

RtcmRawMsmObs* RtcmRawObsEpoch::NextObsBySortList(uint8_t prev) const {
  auto it = SortList.begin();
  if (prev != 0) {
    // The search finds the first match, so codes in SortList must be distinct: with {5, 1, 5} a
    // walk would go 5, 1, 5, 1 without end.
    it = std::find(SortList.begin(), SortList.end(), prev);
    if (it == SortList.end()) return nullptr;
    ++it;
  }
  for (; it != SortList.end(); ++it) {
    RtcmRawMsmObs* s = GetObs(*it);
    if (s != nullptr && s->IsValid()) return s;
  }
  return nullptr;
}

void RtcmRawObsEpoch::Reset() {
  for (auto& s : obsMap) {
    if (s) s->Reset();
  }
}

void RtcmRawObsEpoch::Clean() {
  for (auto& s : obsMap) {
    if (s) s->Clean();
  }
}

std::string RtcmRawObsEpoch::String() const {
  utils::BytesBuilder b;
  for (const auto& s : obsMap) {
    if (s) s->WriteString(b);
  }
  return b.String();
}

std::string RtcmRawObsEpoch::StringWithRaw() const {
  utils::BytesBuilder b;
  for (int sys = 1; sys < NaviSysSlots; ++sys) {
    if (obsMap[sys]) obsMap[sys]->WriteDetailWithRaw(b);
  }
  return b.String();
}

std::string RtcmRawObsEpoch::SatNumString() const {
  std::string out;
  for (int sys = 1; sys < NaviSysSlots; ++sys) {
    const RtcmRawMsmObs* s = obsMap[sys].get();
    if (s != nullptr) out += corekit::Sprintf("%s:%d; ", NaviSysLetter(s->Header.NaviSys), s->GetSatsN());
  }
  return out;
}

void RtcmRawObsEpoch::AddObs(RtcmRawMsm& msg) {
  const RtcmRawMsmHeader& h = msg.GetHeader();
  // Taken before the system check, so a message of an unsupported system still sets the time.
  TOW = h.GetTOW();
  if (h.NaviSys >= NaviSysSlots) return;
  RtcmRawMsmObs* set = GetObs(h.NaviSys);
  // An emptied set counts as missing, so a cleaned epoch takes new
  // messages up again.
  if (set == nullptr || !set->IsValid()) {
    if (set == nullptr) set = CheckGetObs(h.NaviSys);
    set->Header.CopyInfoFrom(h);
    set->Header.NaviSys = h.NaviSys;
    // Also counts an emptied set that is taken up again; Reset and Clean do not lower it.
    ++n;
  }
  msg.WriteToObs(*set);
}

corekit::Error RtcmRawObsEpoch::CopyFromYObsEpoch(GnssYObsEpoch& epoch, RtcmObsVars* vars) {
  TOW = epoch.TOW;
  corekit::Error first;
  epoch.Range([&](uint8_t, GnssYObs& obs) {
    if (!obs.IsValid()) return true;
    RtcmRawMsmObs* set = GetObs(obs.NaviSys);
    if (set == nullptr) set = CheckGetObs(obs.NaviSys);
    if (set == nullptr) return true;
    // The header is filled before the satellite is converted, so a set can be valid yet hold no
    // satellite when the conversion fails.
    set->Header.NaviSys = obs.NaviSys;
    set->Header.TOW = epoch.TOW;
    set->Header.StaID = epoch.StaID;
    if (corekit::Error err = set->CopyFromYObs(obs, vars, MsmType)) {
      CodecLog().LogPrintf(LogLevelWarn, "[%s][tow:%d]数据异常:%s", obs.GetPrnCode(), epoch.TOW, err.Error());
      if (!first) first = err;
    }
    return true;
  });
  return first;
}

}  // namespace gnss
