// Definitions of MsmRecord; included by the record .cc files, each of which
// instantiates the template for its record, and by decoders that walk
// cells through RangeCells.
#pragma once

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/gnss/codec_log.h"
#include "hux/goutils/gnss/msm_record.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/rtcm_frame.h"

namespace gnss {

// The body is not examined, so a frame cut off after its header still succeeds here.
template <class D>
corekit::Error MsmRecord<D>::DecodeHeader(std::string_view frame) {
  return Header.Decode(RtcmFramePayload(frame)).second;
}

// Runs VisitBody with a visitor that adds up widths and ignores the arrays, so sizes come from the
// same layout that decoding and encoding use. The two rough range fields alone, 8 and 10 bits, add
// 18 per satellite.
template <class D>
std::pair<int64_t, int64_t> MsmRecord<D>::bodyBits() {
  int64_t sat = 0, cell = 0;
  self().VisitBody([&](auto&, int w, MsmPer per) { (per == MsmPer::kSat ? sat : cell) += w; });
  return {sat, cell};
}

// Writes the first SatN or CellN entries of each array; later entries keep what an earlier decode
// left, so readers must stay within the counts. On an error Header may already hold new values
// while the arrays still hold old ones.
template <class D>
corekit::Error MsmRecord<D>::DecodeMsm(std::string_view frame) {
  const std::string_view payload = RtcmFramePayload(frame);
  auto [h, err] = Header.Decode(payload);
  if (err) return err;
  // A time outside the week would start epochs at a false time.
  if (corekit::Error e = Header.EpochTimeError()) return e;
  const auto [satBits, cellBits] = bodyBits();
  const int64_t body = satBits * Header.SatN + cellBits * Header.CellN;
  // Must come before the first field read, because the loop below does no length checks of its
  // own.
  if (!HasBits(payload, h, body)) {
    return corekit::Errorf("解码MSM%d数据出现异常:bit field %d+%d past %d bytes", self().MsmNumber(), h, body,
                           payload.size());
  }
  // The whole body is inside the payload: the fields go without a check
  // each, read from the payload and the CRC after it, so that only the
  // frame's last bytes take the reader's slow path.
  BitReader in(frame.substr(3), h);
  // The reader position is carried from field to field, so the order of the VisitBody calls is the
  // wire order; swapping two of them shifts all that follows.
  self().VisitBody([&](auto& field, int w, MsmPer per) {
    using T = std::remove_reference_t<decltype(field[0])>;
    const int count = per == MsmPer::kSat ? Header.SatN : Header.CellN;
    BitReader r = in;  // a local the field stores cannot alias
    for (int n = 0; n < count; ++n) {
      // The element type picks the reading: a 15-bit field with just its top bit set is -16384 in
      // a signed array and 16384 in an unsigned one.
      if constexpr (std::is_signed_v<T>) {
        field[n] = static_cast<T>(r.GetSigned(w));
      } else {
        field[n] = static_cast<T>(r.Get(w));
      }
    }
    in = r;
  });
  return corekit::Error();
}

template <class D>
int64_t MsmRecord<D>::EncodeMsm(utils::BytesBuilder& b, int64_t off) {
  // Checked before anything is written, so b is untouched when this throws. Header's encoder
  // requires at most 64 cell bits.
  if (Header.CellBits() > MsmMaxCells) {
    throw std::length_error(corekit::Sprintf(MsmCellLimitText, Header.MsgID, Header.SatN, Header.SigN));
  }
  const auto [satBits, cellBits] = bodyBits();
  // Sizes come from the counts in Header, not from its masks, so the two have to agree before
  // encoding.
  const int64_t bits = MsmHeaderBits + Header.CellBits() + satBits * Header.SatN + cellBits * Header.CellN;
  // Assembled in a frame buffer, fields one after the other, and copied
  // into the builder once.
  RtcmFrameBuf frame((bits + 7) / 8);
  const std::span<char> payload = frame.Payload();
  // The header is written first, and its bit count is where the body starts, usually in the middle
  // of a byte: 173 bits end 5 bits into byte 21.
  BitAppender w(payload, Header.EncodeTo(payload));
  self().VisitBody([&](auto& field, int width, MsmPer per) {
    using T = std::remove_reference_t<decltype(field[0])>;
    const int count = per == MsmPer::kSat ? Header.SatN : Header.CellN;
    for (int k = 0; k < count; ++k) {
      if constexpr (std::is_signed_v<T>) {
        w.PutSigned(field[k], width);
      } else {
        w.Put(field[k], width);
      }
    }
  });
  // Has to precede Put, which copies the frame into the builder.
  w.Flush();
  frame.Put(b, off);
  // Counts payload bits, without the padding to a whole byte or the framing around the payload.
  return bits;
}

// Here i is a satellite's position in the mask, not its PRN, and j numbers the cells present. They
// are the indexes of the per-satellite and per-cell arrays.
template <class D>
template <class OnSat, class OnCell>
void MsmRecord<D>::walk(OnSat onSat, OnCell onCell) const {
  uint8_t prns[64], sigs[32];
  const int satN = MaskSats(Header.SatMask, prns), sigN = MaskSigs(Header.SignalMask, sigs);
  // With no signals onSat is not called either, so satellites without cells leave no trace in a
  // set.
  if (sigN == 0) return;
  const int total = satN * sigN;
  int j = 0;
  for (int i = 0; i < satN; ++i) {
    onSat(i, prns[i]);
    for (int m = 0; m < sigN; ++m) {
      // The first cell is the top bit. For 2 x 2 and mask 1011 the bits tested are 3, 2, 1, 0; bit
      // 2 is clear, so the others get j = 0, 1 and 2.
      const int bit = total - 1 - (i * sigN + m);
      // Past 64 cells there is no mask bit (a refused header).
      if (bit >= MsmMaxCells || !((Header.CellMask >> bit) & 1) || j >= MsmMaxCells) continue;
      onCell(i, j++, prns[i], sigs[m]);
    }
  }
}

template <class D>
bool MsmRecord<D>::roughRateValid(int i) const {
  // The constexpr test keeps RoughPhRR out of records that lack it; for those the rate counts as
  // valid.
  if constexpr (D::kRates) return self().RoughPhRR[i] != InvalidDF399;
  return true;
}

template <class D>
int8_t MsmRecord<D>::gloChannel(int i) const {
  if constexpr (D::kRates) {
    // A stored 9 means channel 2; 14 and above give no channel.
    const uint8_t v = self().ExInfo[i];
    if (Header.NaviSys == NaviSysGLO && v <= 13) return static_cast<int8_t>(v - 7);
  }
  return NoGloChannel;
}

template <class D>
void MsmRecord<D>::RangeObs(const SatSigObsFunc& cb) {
  RangeCells(cb);
}

template <class D>
template <class F>
void MsmRecord<D>::RangeCells(F&& cb) const {
  // One record serves the whole walk: onSat fills the satellite part, which stays for that
  // satellite's cells. The callback gets a reference to it and must copy what it wants to keep.
  RtcmRawSatSigObs r;
  r.MsmType = static_cast<uint8_t>(D::MsmNumber());
  r.NaviSys = Header.NaviSys;
  bool range = true, rate = true;
  walk(
      [&](int i, uint8_t prn) {
        r.SatId = prn;
        r.RoughRR = GetRoughR(i);
        r.GloChannel = gloChannel(i);
        range = roughRangeValid(i);
        // An invalid rough range also rules out the rate, even when the rough rate itself is
        // valid.
        rate = range && roughRateValid(i);
        if constexpr (D::kRates) r.RoughPRR = self().RoughPhRR[i];
      },
      [&](int, int j, uint8_t, uint8_t sig) {
        const D& d = self();
        r.SigId = sig;
        r.PsRng0 = range ? d.psRng0(j) : NoPsRng;
        r.PhRng0 = range ? d.phRng0(j) : NoPhRng;
        r.LktV = d.LkT[j];
        r.HalfAmb = d.HalfAmb[j];
        r.Cnr = d.GetCnrV(j);
        if constexpr (D::kRates) r.PhaRR = rate ? d.PhaRR[j] : InvalidDF404;
        cb(r);
      });
}

// Touches just the slots of cells present; other slots and satellites already in the set keep
// their values.
template <class D>
void MsmRecord<D>::WriteToObs(RtcmRawMsmObs& set) {
  RtcmRawObsSat* rec = nullptr;
  bool range = true, rate = true;
  walk(
      [&](int i, uint8_t prn) {
        rec = set.CheckGetSatObs(prn);
        rec->Satid = prn;
        rec->MsmType = static_cast<uint8_t>(D::MsmNumber());
        rec->RoughRR = GetRoughR(i);
        // A message without channel information must not erase a channel already known.
        if (const int8_t k = gloChannel(i); k != NoGloChannel) rec->GloChannel = k;
        range = roughRangeValid(i);
        rate = range && roughRateValid(i);
        if constexpr (D::kRatesInObs) rec->RoughPRR = self().RoughPhRR[i];
      },
      [&](int, int j, uint8_t, uint8_t sig) {
        const D& d = self();
        const int slot = sig - 1;
        rec->PsRngV[slot] = range ? d.psRng0(j) : NoPsRng;
        rec->PhRngV[slot] = range ? d.phRng0(j) : NoPhRng;
        rec->LkTV[slot] = d.LkT[j];
        rec->HalfAmb[slot] = d.HalfAmb[j];
        rec->Cnr[slot] = d.GetCnrV(j);
        if constexpr (D::kRatesInObs) rec->PhaRR[slot] = rate ? d.PhaRR[j] : static_cast<int16_t>(InvalidDF404);
      });
}

template <class D>
double MsmRecord<D>::GetRoughR(int i) const {
  // The fraction still counts when the whole milliseconds are invalid.
  const double ms = RoughRng1[i] == InvalidDF397 ? 0 : RoughRng1[i];
  return ms * LightMs + RoughRng2[i] * RoughRangeUnit;
}

template <class D>
void MsmRecord<D>::SetRoughR(int i, double metres) {
  // Rounds to the nearest 1/1024 ms. 74 ms and 500 units make 76276, which splits below into 76276
  // >> 10 = 74 and a low part of 500. A NaN fails the comparison and stores 0.
  const double units = std::floor(metres / LightMs * 1024 + 0.5);
  // Negative or absurd ranges (no satellite is that far) store 0.
  const uint64_t v = units > 0 && units < 1e12 ? static_cast<uint64_t>(units) : 0;
  RoughRng1[i] = static_cast<uint8_t>(v >> 10);
  RoughRng2[i] = static_cast<uint16_t>(v & 0x3FF);
}

namespace msm_detail {
// The separator goes between values, so n = 0 gives an empty string.
template <class Get>
std::string JoinCells(int n, std::string_view sep, Get get) {
  std::string out;
  for (int j = 0; j < n; ++j) {
    if (j > 0) out += sep;
    out += corekit::Sprintf("%.4f", get(j));
  }
  return out;
}
}  // namespace msm_detail

template <class D>
std::string MsmRecord<D>::PsRngText(std::string_view sep) const {
  return msm_detail::JoinCells(Header.CellN, sep, [&](int j) { return self().GetPsRngV(j); });
}

template <class D>
std::string MsmRecord<D>::PhRngText(std::string_view sep) const {
  return msm_detail::JoinCells(Header.CellN, sep, [&](int j) { return self().GetPhRngV(j); });
}

// Needs the masks and counts of Header in place. Cells are taken by what is valid in the set, in
// mask order; the cell mask serves as a check.
template <class D>
template <class Set>
bool MsmRecord<D>::copyFromObs(const Set& set) {
  // Stands in for a satellite that is in the mask but not in the set, so the loop needs no null
  // case.
  static const RtcmRawObsSat& kNone = corekit::Immortal<RtcmRawObsSat>();
  uint8_t prns[64], sigs[32];
  const int satN = MaskSats(Header.SatMask, prns), sigN = MaskSigs(Header.SignalMask, sigs);
  // c is the mask bit of the current cell. It steps in the loop header, so a skipped cell still
  // moves it on.
  int c = satN * sigN - 1, i = 0, j = 0;
  for (; i < satN; ++i) {
    const RtcmRawObsSat* got = set.GetSatObs(prns[i]);
    const RtcmRawObsSat& rec = got != nullptr ? *got : kNone;
    SetRoughR(i, rec.RoughRR);
    if constexpr (D::kRatesInObs) {
      self().RoughPhRR[i] = rec.RoughPRR;
      self().ExInfo[i] = Header.NaviSys == NaviSysGLO ? Df419(prns[i], rec.GloChannel) : 0;
    }
    for (int m = 0; m < sigN; ++m, --c) {
      const int slot = sigs[m] - 1;
      if (!rec.IsValid(slot)) continue;
      // The range test comes first because shifting a 64-bit mask by 64 or more is undefined.
      if (c >= MsmMaxCells || c < 0 || !((Header.CellMask >> c) & 1)) {
        CodecLog().LogPrintf(LogLevelDebug, "[%d]-[%d]cellmask err", rec.Satid, sigs[m]);
      }
      if (j >= MsmMaxCells) continue;
      D& d = self();
      d.SetPsRngV(j, rec.PsRngV[slot]);
      d.SetPhRngV(j, rec.PhRngV[slot]);
      d.HalfAmb[j] = rec.HalfAmb[slot];
      // Narrows to the record's own type: 700 stays 700 in MSM7 but becomes 188 in the 8 bits of
      // MSM4.
      d.LkT[j] = static_cast<std::remove_reference_t<decltype(d.LkT[0])>>(rec.LkTV[slot]);
      d.setCnr(j, rec.Cnr[slot]);
      if constexpr (D::kRatesInObs) d.PhaRR[j] = rec.PhaRR[slot];
      ++j;
    }
  }
  // i equals the number of satellites in the mask, so this also compares the mask with SatN.
  return j == Header.CellN && i == Header.SatN;
}

}  // namespace gnss
