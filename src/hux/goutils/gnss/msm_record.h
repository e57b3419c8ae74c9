// The part the MSM4, MSM5 and MSM7 records share: the header, the rough
// ranges, and frame decoding, encoding and the cell walks over a payload
// layout each record describes with VisitBody. Internal to the records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/rtcm_raw_msm.h"

namespace gnss {

class RtcmRawObsSat;

// Whether a payload field repeats per satellite or per cell.
enum class MsmPer { kSat, kCell };

// Derived provides (reachable from this base):
//   template <class V> void VisitBody(V&& v): v(array of 64, width, per)
//     for every payload field in wire order; signed element types are
//     two's-complement fields.
//   static int MsmNumber(): 4, 5 or 7 (for error texts).
//   kRates: carries the extended satellite information ExInfo, DF399
//     RoughPhRR and DF404 PhaRR; kRatesInObs: the rates go into (and come
//     from) the observation set.
//   arrays LkT and HalfAmb; psRng0(j), phRng0(j): fine metres or the
//     NoPsRng / NoPhRng markers; GetCnrV(j).
//   For filling from a set: SetPsRngV(j, m), SetPhRngV(j, m), setCnr(j, dB-Hz).
template <class Derived>
class MsmRecord : public RtcmRawMsm {
 public:
  RtcmRawMsmHeader Header;
  uint8_t RoughRng1[64] = {};   // DF397, whole ms; 255: invalid
  uint16_t RoughRng2[64] = {};  // DF398, 2^-10 ms

  corekit::Error DecodeMsm(std::string_view frame) override;
  int64_t EncodeMsm(utils::BytesBuilder& b, int64_t off) override;
  RtcmRawMsmHeader& GetHeader() override { return Header; }
  void RangeObs(const SatSigObsFunc& cb) override;
  // The same walk with cb inlined, for callers that know the record's type.
  template <class F>
  void RangeCells(F&& cb) const;
  void WriteToObs(RtcmRawMsmObs& set) override;

  // Decodes only the header of a frame.
  corekit::Error DecodeHeader(std::string_view frame);
  // Rough range of satellite position i in metres (DF397 255 counts 0).
  double GetRoughR(int i) const;
  void SetRoughR(int i, double metres);
  // The fine values of the cells as "%.4f" joined by sep.
  std::string PsRngText(std::string_view sep) const;
  std::string PhRngText(std::string_view sep) const;

 protected:
  // Calls onSat(i, prn) per satellite and onCell(i, j, prn, sig) per cell
  // present, in mask order.
  template <class OnSat, class OnCell>
  void walk(OnSat onSat, OnCell onCell) const;
  // Payload bits per satellite and per cell of the layout.
  std::pair<int64_t, int64_t> bodyBits();
  // Whether the rough range (rough rate) of satellite position i is
  // valid: without it the satellite's cells carry no pseudorange, phase
  // or rate (no rate).
  bool roughRangeValid(int i) const { return RoughRng1[i] != InvalidDF397; }
  bool roughRateValid(int i) const;
  // The GLONASS channel of satellite position i in the extended satellite
  // information (channel + 7, 0 to 13); NoGloChannel otherwise.
  int8_t gloChannel(int i) const;
  // Fills satellites and cells from a set under the masks of Header
  // (MSM4 and MSM7); true when the counts agree with Header's. A member
  // template, so records without setters (MSM5) never instantiate it.
  template <class Set>
  bool copyFromObs(const Set& set);

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace gnss
