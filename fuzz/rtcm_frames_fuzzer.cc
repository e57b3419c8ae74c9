// The RTCM 3 frame decoder on streams of good frames and garbage. The
// first two input bytes choose where the stream is cut in two feeds; the
// rest makes the stream (rtcm_stream.h). Fed whole, in two parts or byte
// by byte, the decoder gives the same frames; when no garbage byte is a
// preamble, exactly the good frames. Every frame it gives checks whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/time.h"
#include "fuzz/check.h"
#include "fuzz/rtcm_stream.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"

namespace {

using Frames = std::vector<std::string>;

// A decoder that collects its frames into out and ignores its errors.
void Collect(gnss::Rtcm3RawBufDecoder& d, Frames& out) {
  d.OnRtcmBuf = [&out](std::string_view frame) { out.emplace_back(frame); };
  d.OnErr = [](int64_t, const corekit::Error& err) {
    err.Error();
    return true;
  };
}

Frames FedInTwo(std::string_view bytes, size_t cut) {
  Frames out;
  gnss::Rtcm3RawBufDecoder d;
  Collect(d, out);
  d.InputBuf(bytes.substr(0, cut));
  d.InputBuf(bytes.substr(cut));
  return out;
}

Frames FedByteByByte(std::string_view bytes) {
  Frames out;
  gnss::Rtcm3RawBufDecoder d;
  Collect(d, out);
  for (char c : bytes) d.InputByte(static_cast<uint8_t>(c));
  return out;
}

void CheckFrame(std::string_view frame) {
  gnss::Rtcm3RawBufDecoder d;
  d.OutputWarning = false;
  fuzz::Check(d.InputRtcmBuf(frame, 0, static_cast<int64_t>(frame.size())) == gnss::RtcmFrameDone,
              "a frame given checks whole");
  fuzz::Check(d.GetRawBuf() == frame, "a frame checked whole is held");
  d.GetMsgID();
  d.GetMsmSyncFlag();
  d.DecodeTime(corekit::Time::FromUnix(1700000000));
  d.BufAsHexStr(" ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t cutAt = data[0] | size_t{data[1]} << 8;
  const fuzz::RtcmStream s = fuzz::BuildRtcmStream(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  const Frames whole = FedInTwo(s.bytes, s.bytes.size());
  fuzz::Check(FedInTwo(s.bytes, cutAt % (s.bytes.size() + 1)) == whole, "a cut stream gives the same frames");
  fuzz::Check(FedByteByByte(s.bytes) == whole, "a stream fed byte by byte gives the same frames");
  if (!s.preambleInGarbage) fuzz::Check(whole == s.frames, "garbage without a preamble hides no frame");
  for (const std::string& f : whole) CheckFrame(f);
  return 0;
}
