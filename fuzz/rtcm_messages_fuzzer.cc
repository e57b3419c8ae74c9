// The RTCM 3 message decoders on one message: the input is the payload,
// framed with a good CRC. Every decoder reads it, whatever its number:
// MSM4, MSM5 and MSM7 (cells walked and stored in an observation set),
// the station messages 1005/1006 and 1033, the generic frame and the
// header readers. What decodes is encoded, decoded again and must agree:
// MSM frames encode to the same bytes, station records to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "corekit/time.h"
#include "fuzz/check.h"
#include "fuzz/quiet_logs.h"
#include "fuzz/rtcm_stream.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/station_1033.h"

namespace {

// A fixed reference instead of the clock, so an input that fails once fails again on replay.
const corekit::Time kRef = corekit::Time::FromUnix(1700000000);

std::string EncodedMsm(gnss::RtcmRawMsm& m) {
  utils::BytesBuilder b;
  m.EncodeMsm(b, 0);
  return b.String();
}

// Msm is one of the raw MSM classes. A refused frame is a normal outcome and ends the check; the
// properties below bind only what DecodeMsm accepts.
template <class Msm>
void CheckMsm(std::string_view frame) {
  Msm m;
  if (corekit::Error err = m.DecodeMsm(frame)) {
    // Builds the message for its own sake, so error formatting is exercised on refused input too.
    err.Error();
    return;
  }
  const gnss::RtcmRawMsmHeader& h = m.GetHeader();
  h.Details();
  h.GetGPSTime(kRef);
  m.PsRngText(",");
  m.PhRngText(",");
  int cells = 0;
  m.RangeObs([&cells](const gnss::RtcmRawSatSigObs&) { cells++; });
  fuzz::Check(cells == h.CellN, "every MSM cell is walked once");
  gnss::RtcmRawMsmObs set;
  m.WriteToObs(set);
  set.CopyFromMsm(m);
  set.Print();

  // The first encoding, not the input frame, is the yardstick: input that decodes may still differ
  // from what the encoder writes, but from then on decoding and encoding must change nothing.
  const std::string once = EncodedMsm(m);
  Msm back;
  fuzz::Check(!back.DecodeMsm(once), "an encoded MSM frame decodes");
  fuzz::Check(EncodedMsm(back) == once, "an encoded MSM frame decodes to the same frame");
}

// A tuple of references into r, so r must outlive it. Equality goes field by field; a field
// missing from this list is not compared.
auto Fields1005(const gnss::Gnss1005Rec& r) {
  return std::tie(r.StaId, r.ItrfYear, r.SysIndicators, r.OscillatorInd, r.ReservedBit, r.QuarterCycleInd, r.EcefX,
                  r.EcefY, r.EcefZ);
}

void Check1005(std::string_view frame) {
  gnss::Gnss1005Rec r;
  // Offsets count bits: 24 skips the three header bytes of the frame (8 bits preamble, 6 reserved,
  // 10 length). Negative means refused. The encoder's output is read at the same offset, so it
  // must carry a header as well.
  if (gnss::DecodeRtcm1005V1(r, frame, 24) < 0) return;
  utils::BytesBuilder b;
  gnss::EncodeRtcm1005_ALL(r, b, 0);
  gnss::Gnss1005Rec back;
  fuzz::Check(gnss::DecodeRtcm1005V1(back, b.Bytes(), 24) > 0, "an encoded 1005 decodes");
  fuzz::Check(Fields1005(back) == Fields1005(r), "an encoded 1005 decodes to the same fields");
}

auto Fields1033(const gnss::Gnss1033Rec& r) {
  return std::tie(r.StaId, r.AntennaDescriptor, r.SetupID, r.AntennaSerialNumber, r.ReceiverTypeDescriptor,
                  r.ReceiverFirmwareVersion, r.ReceiverSerialNumber);
}

// Same scheme as Check1005, with text fields: their lengths come from the payload, and the texts
// must survive encoding unchanged.
void Check1033(std::string_view frame) {
  gnss::Gnss1033Rec r;
  if (gnss::DecodeRtcm1033(r, frame, 24) < 0) return;
  r.String();
  utils::BytesBuilder b;
  gnss::EncodeRtcm1033_ALL(r, b, 0);
  gnss::Gnss1033Rec back;
  fuzz::Check(gnss::DecodeRtcm1033(back, b.Bytes(), 24) > 0, "an encoded 1033 decodes");
  fuzz::Check(Fields1033(back) == Fields1033(r), "an encoded 1033 decodes to the same fields");
}

void CheckAny(std::string_view frame) {
  gnss::GnssRtcmAnyBuf r;
  // This decoder returns true on success, the opposite sense of the Error that DecodeMsm returns.
  if (!gnss::DecodeGnssRtcmAny(r, frame)) return;
  auto [bytes, err] = gnss::EncodeGnssRtcmAnyBuf(r);
  fuzz::Check(!err, "a generic frame read encodes");
  gnss::GnssRtcmAnyBuf back;
  fuzz::Check(gnss::DecodeGnssRtcmAny(back, bytes), "an encoded generic frame decodes");
  fuzz::Check(back.MsgID == r.MsgID && back.DataBuf == r.DataBuf, "an encoded generic frame decodes the same");
}

void CheckHeaders(std::string_view frame) {
  const std::string_view payload = gnss::RtcmFramePayload(frame);
  const gnss::RtcmBufInfo info = gnss::ExtractInfoFromRtcmBuf(payload, 0);
  // Offset 0 here, since payload already lacks the frame header. The system found by
  // ExtractInfoFromRtcmBuf is passed on unchecked, so the time reader has to cope with whatever it
  // yields for an arbitrary payload.
  gnss::DecodeRtcmBufTime(payload, 0, info.NaviSys, kRef);
  gnss::Rtcm3RawBufDecoder d;
  // Must hold for any payload, even an empty one, because RtcmFrameOf built the frame. It also
  // loads d with the frame that DecodeTime then reads.
  fuzz::Check(d.InputRtcmBuf(frame, 0, static_cast<int64_t>(frame.size())) == gnss::RtcmFrameDone,
              "a framed message checks whole");
  d.DecodeTime(kRef);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Longer input is cut, not rejected, to meet the payload limit of RtcmFrameOf. Empty input still
  // gives a frame, so the decoders also see one without a message number.
  const std::string frame = fuzz::RtcmFrameOf(in.substr(0, gnss::RtcmMaxPayload));
  CheckMsm<gnss::RtcmRawMsm4>(frame);
  CheckMsm<gnss::RtcmRawMsm5>(frame);
  CheckMsm<gnss::RtcmRawMsm7>(frame);
  Check1005(frame);
  Check1033(frame);
  CheckAny(frame);
  CheckHeaders(frame);
  return 0;
}
