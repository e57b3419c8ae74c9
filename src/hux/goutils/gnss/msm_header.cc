/*
 * Packs and unpacks the MSM message header, edits its satellite and signal masks, and converts its
 * epoch field to and from GPS time of week. Masks count from the most significant bit: PRN 1 and
 * signal 1 are the top bits, so extracted lists ascend. Mask edits refresh SatN or SigN, from
 * which the width of the cell mask follows, but leave CellMask and CellN alone. The cell mask
 * therefore has to be set after the other two masks are final.
 */
#include "hux/goutils/gnss/msm_header.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {

const char* const MsmCellLimitText = "[%d] number of GNSS Cell Mask(DF396) greater than 64, nsat=%d, nsig=%d";

// Takes the highest set bit each round and clears it, so the PRNs ascend. The loop must stop at
// zero, because __builtin_clzll(0) is undefined.
int MaskSats(uint64_t mask, uint8_t out[64]) {
  int n = 0;
  while (mask != 0) {
    const int lead = __builtin_clzll(mask);
    out[n++] = static_cast<uint8_t>(lead + 1);
    mask &= ~(uint64_t{1} << (63 - lead));
  }
  return n;
}

// Works as MaskSats does on 32 bits: 0x40020000 has leading-zero counts 1 and then 14, giving
// signals 2 and 15.
int MaskSigs(uint32_t mask, uint8_t out[32]) {
  int n = 0;
  while (mask != 0) {
    const int lead = __builtin_clz(mask);
    out[n++] = static_cast<uint8_t>(lead + 1);
    mask &= ~(uint32_t{1} << (31 - lead));
  }
  return n;
}

namespace {

// The header fields through put(bit, width, value).
template <class Put>
int64_t WriteHeader(const RtcmRawMsmHeader& h, Put put) {
  put(0, 12, h.MsgID);
  put(12, 12, h.StaID);
  put(24, 30, h.EpochT);
  // The wire bit means that more messages follow for this epoch, the inverse of EpochEndFlag;
  // Decode inverts it back.
  put(54, 1, h.EpochEndFlag ? 0 : 1);
  put(55, 3, h.IODS);
  put(58, 7, h.Reserved);
  put(65, 2, h.ClkSteering);
  put(67, 2, h.ExternalClk);
  put(69, 1, h.SmoothingType);
  put(70, 3, h.SmoothingInterval);
  put(73, 64, h.SatMask);
  put(137, 32, h.SignalMask);
  // The only field of variable width. The count returned is also the bit position where the
  // satellite data starts.
  put(MsmHeaderBits, h.CellBits(), h.CellMask);
  return MsmHeaderBits + h.CellBits();
}

}  // namespace

int64_t RtcmRawMsmHeader::Encode(utils::BytesBuilder& b, int64_t off) const {
  // The longest header is 169 + 64 = 233 bits, which 30 bytes cover.
  b.CheckSize(off, 30);
  return WriteHeader(*this, [&](int64_t p, int64_t w, uint64_t v) { b.SetBitU64(off, p, w, v); });
}

// The span does not grow, so the caller must provide room for MsmHeaderBits + CellBits() bits.
int64_t RtcmRawMsmHeader::EncodeTo(std::span<char> out) const {
  return WriteHeader(*this, [&](int64_t p, int64_t w, uint64_t v) { SetBitU64(out, p, w, v); });
}

// Returns the header's length in bits, or 0 with an error. When the cell mask is rejected, the
// fixed fields are already overwritten while CellMask and CellN keep their former values.
std::pair<int64_t, corekit::Error> RtcmRawMsmHeader::Decode(std::string_view bytes) {
  if (!HasBits(bytes, 0, MsmHeaderBits)) return {0, corekit::NewError("BUF小于169 bits")};
  // Fields wider than 32 bits in two halves: the fast read takes a field
  // within one 8-byte load, and the masks start one bit into a byte.
  auto u = [&](int64_t p, int64_t w) {
    // SatMask, 64 bits at 73, is read as bits 73 to 104 and then 105 to 136.
    return w <= 32 ? GetBitU64(bytes, p, w) : GetBitU64(bytes, p, w - 32) << 32 | GetBitU64(bytes, p + w - 32, 32);
  };
  MsgID = static_cast<uint16_t>(u(0, 12));
  NaviSys = MsgIdNaviSys(MsgID);
  StaID = static_cast<uint16_t>(u(12, 12));
  EpochT = static_cast<uint32_t>(u(24, 30));
  EpochEndFlag = u(54, 1) == 0;
  IODS = static_cast<uint8_t>(u(55, 3));
  Reserved = static_cast<uint8_t>(u(58, 7));
  ClkSteering = static_cast<uint8_t>(u(65, 2));
  ExternalClk = static_cast<uint8_t>(u(67, 2));
  SmoothingType = static_cast<uint8_t>(u(69, 1));
  SmoothingInterval = static_cast<uint8_t>(u(70, 3));
  SatMask = u(73, 64);
  SatN = static_cast<uint8_t>(PopCount(SatMask));
  SignalMask = static_cast<uint32_t>(u(137, 32));
  SigN = static_cast<uint8_t>(PopCount(SignalMask));
  // Needs SatN and SigN from just above: 8 satellites with 2 signals make 16 bits.
  const int x = CellBits();
  // A larger mask cannot be held and would misplace every later field.
  if (x > MsmMaxCells) return {0, corekit::Errorf(MsmCellLimitText, MsgID, SatN, SigN)};
  // The first length check covered only the fixed 169 bits.
  if (!HasBits(bytes, MsmHeaderBits, x)) return {0, corekit::Errorf("BUF小于169 + %d bits", x)};
  CellMask = u(MsmHeaderBits, x);
  CellN = static_cast<uint8_t>(PopCount(CellMask));
  return {MsmHeaderBits + x, corekit::Error()};
}

// Copies everything, then puts back this header's own system, reserved bits and encode type.
void RtcmRawMsmHeader::CloneFrom(const RtcmRawMsmHeader& o) {
  const uint8_t sys = NaviSys, reserved = Reserved, encodeType = EncodeType;
  *this = o;
  NaviSys = sys;
  Reserved = reserved;
  EncodeType = encodeType;
}

void RtcmRawMsmHeader::SetSigMask(uint32_t mask) {
  SignalMask = mask;
  SigN = static_cast<uint8_t>(PopCount(SignalMask));
}

namespace {

uint32_t SigBits(std::span<const uint8_t> sigs) {
  uint32_t m = 0;
  for (uint8_t s : sigs) {
    if (s >= 1 && s <= 32) m |= SigBit(s);
  }
  return m;
}

uint64_t SatBits(std::span<const uint8_t> prns) {
  uint64_t m = 0;
  for (uint8_t p : prns) {
    if (p >= 1 && p <= 64) m |= SatBit(p);
  }
  return m;
}

// PRNs max(first, 1) to last (0 or below first: 64) as a mask.
uint64_t SatRange(int first, int last) {
  // For 5 to 8, fromFirst clears the top four bits, toLast keeps the top eight, and their AND
  // leaves PRNs 5 to 8. The exits for first above 64 and last equal to 64 avoid shifts by 64 or
  // more, which are undefined.
  first = std::max(first, 1);
  if (last <= 0 || last < first || last > 64) last = 64;
  if (first > 64) return 0;
  const uint64_t fromFirst = ~uint64_t{0} >> (first - 1);
  const uint64_t toLast = last == 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> last);
  return fromFirst & toLast;
}

}  // namespace

void RtcmRawMsmHeader::SetSigsToMask(std::span<const uint8_t> sigs) { SetSigMask(SignalMask | SigBits(sigs)); }

void RtcmRawMsmHeader::DelSigFromMask(uint8_t sig) { DelSigsFromMask(std::span<const uint8_t>(&sig, 1)); }

void RtcmRawMsmHeader::DelSigsFromMask(std::span<const uint8_t> sigs) { SetSigMask(SignalMask & ~SigBits(sigs)); }

// The opposite of DelSigsFromMask: the listed signals stay and the others go, so an empty list
// clears the mask.
void RtcmRawMsmHeader::DelSigsFromMaskEx(std::span<const uint8_t> sigs) { SetSigMask(SignalMask & SigBits(sigs)); }

void RtcmRawMsmHeader::SetSats(std::span<const uint8_t> prns) {
  SatMask |= SatBits(prns);
  SatN = static_cast<uint8_t>(PopCount(SatMask));
}

void RtcmRawMsmHeader::DelSatsFromMask(std::span<const uint8_t> prns) {
  SatMask &= ~SatBits(prns);
  SatN = static_cast<uint8_t>(PopCount(SatMask));
}

// Arguments 0, 0 mean the whole range and clear every satellite.
void RtcmRawMsmHeader::DelSatsFromMaskEx(int first, int last) {
  SatMask &= ~SatRange(first, last);
  SatN = static_cast<uint8_t>(PopCount(SatMask));
}

// n counts from 1 and is clamped: with PRNs 3, 7 and 12 on in the range, n = 2 gives 7, n = 5
// gives 12 and n = 0 gives 3. The result 0 means none is on.
uint8_t RtcmRawMsmHeader::StatSatOn(int first, int last, int n) const {
  uint8_t prns[64];
  const int k = MaskSats(SatMask & SatRange(first, last), prns);
  if (k == 0) return 0;
  return prns[std::min(std::max(n, 1), k) - 1];
}

// Looks at the two masks only; true does not mean that the cell itself is present in CellMask.
bool RtcmRawMsmHeader::HasValue(uint8_t prn, uint8_t sig) const {
  return prn >= 1 && prn <= 64 && sig >= 1 && sig <= 32 && (SatMask & SatBit(prn)) && (SignalMask & SigBit(sig));
}

std::vector<uint8_t> RtcmRawMsmHeader::ExtractSats() const {
  uint8_t prns[64];
  return std::vector<uint8_t>(prns, prns + MaskSats(SatMask, prns));
}

std::vector<uint8_t> RtcmRawMsmHeader::ExtractSigs() const {
  uint8_t sigs[32];
  return std::vector<uint8_t>(sigs, sigs + MaskSigs(SignalMask, sigs));
}

std::pair<uint32_t, uint32_t> RtcmRawMsmHeader::ExtractGloTime() const {
  return {EpochT >> 27, EpochT & ((uint32_t{1} << 27) - 1)};
}

// ms must stay below 2^27, or it carries into the day; a day's 86400000 fits.
void RtcmRawMsmHeader::EncodeGloTime(uint32_t day, uint32_t ms) { EpochT = ms + (day << 27); }

namespace {

// Corrects by one week at most, enough for a time of week shifted by a system offset.
int64_t IntoWeek(int64_t v) {
  if (v < 0) return v + WeekMs;
  if (v >= WeekMs) return v - WeekMs;
  return v;
}

}  // namespace

// Chooses the system by NaviSys, whereas GetTOW goes by MsgID, so both must name the same system
// for a round trip. BeiDou time runs 14 s behind GPS: tow 5000 becomes -9000, wrapped to
// 604791000.
void RtcmRawMsmHeader::SetTOW(uint32_t tow) {
  switch (NaviSys) {
    case NaviSysBDS:
      EpochT = static_cast<uint32_t>(IntoWeek(int64_t{tow} - BdsGpsOffsetMs));
      break;
    case NaviSysGLO: {
      const int64_t v = IntoWeek(int64_t{tow} + GloGpsOffsetMs);
      EncodeGloTime(static_cast<uint32_t>(v / DayMs), static_cast<uint32_t>(v % DayMs));
      break;
    }
    default:
      EpochT = tow;
  }
}

uint32_t RtcmRawMsmHeader::GetTOW() const {
  int64_t v = EpochT;
  switch (MsgIdNaviSys(MsgID)) {
    case NaviSysGLO: {
      const auto [day, ms] = ExtractGloTime();
      // Day 7 lies one week past day 0 and so wraps to the same result.
      v = int64_t{day} * DayMs + ms - GloGpsOffsetMs;
      break;
    }
    case NaviSysBDS:
      v += BdsGpsOffsetMs;
      break;
    default:
      break;
  }
  return static_cast<uint32_t>(IntoWeek(v));
}

// For GLONASS the day of week in the field is ignored and ref chooses the day, so ref must be
// within half a day of the true time.
uint32_t RtcmRawMsmHeader::GetTOWNear(uint32_t ref) const {
  if (MsgIdNaviSys(MsgID) != NaviSysGLO) return GetTOW();
  // The GPS times of the seven days of week are base + k days, around the
  // week: the one within half a day of ref.
  const int64_t base = ((int64_t{ExtractGloTime().second} - GloGpsOffsetMs) % DayMs + DayMs) % DayMs;
  // Adding DayMs and taking 1 off again keeps the dividend positive, since division truncates
  // towards zero. With base 75618000 and ref 1000, k is -1, and the result wraps to 594018000,
  // late in the week before.
  const int64_t k = (int64_t{ref} - base + DayMs / 2 + DayMs) / DayMs - 1;
  return static_cast<uint32_t>(((base + k * DayMs) % WeekMs + WeekMs) % WeekMs);
}

corekit::Error RtcmRawMsmHeader::EpochTimeError() const {
  const bool glo = MsgIdNaviSys(MsgID) == NaviSysGLO;
  // For GLONASS only the milliseconds of day are checked, not the day of week.
  if (glo ? ExtractGloTime().second < DayMs : EpochT < WeekMs) return {};
  return corekit::Errorf("epoch time %d out of range", EpochT);
}

// The field carries no week number; ref supplies it, and must lie within half a week of the epoch.
corekit::Time RtcmRawMsmHeader::GetGPSTime(const corekit::Time& ref) const { return TOW2Time(ref, GetTOW()); }

namespace {

void AppendSatSigLines(std::string& out, const RtcmRawMsmHeader& h) {
  out += "sat:";
  for (uint8_t p : h.ExtractSats()) out += corekit::Sprintf("%.2d ", p);
  out += "\r\n";
  out += "sig:";
  const uint8_t sys = MsgIdNaviSys(h.MsgID);
  for (uint8_t s : h.ExtractSigs()) out += corekit::Sprintf("%s ", SigiRinexCode(sys, s));
  out += "\r\n";
}

}  // namespace

std::string RtcmRawMsmHeader::Details() const {
  std::string out = corekit::Sprintf("msgid:%d, t:%d, Clock Steering/External Clock:%d/%d\r\n", MsgID, EpochT,
                                     ClkSteering, ExternalClk);
  out += corekit::Sprintf("\tSmoothing Type(Interval):%d/%d\r\n", SmoothingType, SmoothingInterval);
  AppendSatSigLines(out, *this);
  return out;
}

std::string RtcmRawMsmHeader::PrintMask() const {
  std::string out;
  AppendSatSigLines(out, *this);
  const uint8_t sys = MsgIdNaviSys(MsgID);
  const std::vector<uint8_t> sats = ExtractSats(), sigs = ExtractSigs();
  out += "cell:\n   ";
  for (uint8_t s : sigs) out += corekit::Sprintf("%s\t", SigiRinexCode(sys, s));
  out += "\r\n";
  // Cells run satellite by satellite from the mask's highest used bit: two satellites with two
  // signals use bits 3 and 2, then 1 and 0.
  int k = CellBits() - 1;
  for (uint8_t p : sats) {
    out += corekit::Sprintf("%.2d ", p);
    for (size_t m = 0; m < sigs.size(); ++m, --k) {
      // Mask edits can leave more than 64 cells; positions CellMask cannot hold print as 0 instead
      // of shifting out of range.
      const int bit = (k >= 0 && k < 64) ? static_cast<int>((CellMask >> k) & 1) : 0;
      out += corekit::Sprintf("%d\t", bit);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace gnss
