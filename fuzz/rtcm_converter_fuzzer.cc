// The RTCM 3 stream converter on fuzz streams. The input's first line is
// the configuration in URL form ("msmtype=7&fixinterval=5&G=..."); the
// rest makes the stream (rtcm_stream.h), fed in two chunks cut at its
// middle. Whatever comes in, the converter puts out whole good frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/strmap.h"
#include "fuzz/check.h"
#include "fuzz/quiet_logs.h"
#include "fuzz/rtcm_stream.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "vek-plugs/converter/rtcm3x_converter.h"

namespace {

// The bytes of the good frames the decoder finds in out.
size_t FrameBytes(std::string_view out) {
  size_t n = 0;
  gnss::Rtcm3RawBufDecoder d;
  d.OnRtcmBuf = [&n](std::string_view frame) { n += frame.size(); };
  d.OnErr = [](int64_t, const corekit::Error&) { return true; };
  d.InputBuf(out);
  return n;
}

void Convert(converter::Rtcm3xConverter& c, std::string_view chunk) {
  auto [out, err] = c.InputBuf(chunk);
  fuzz::Check(!err, "the converter never fails");
  fuzz::Check(FrameBytes(out) == out.size(), "the converter puts out whole good frames");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  if (nl == std::string_view::npos) return 0;
  corekit::StrMap conf;
  conf.URLFormDecode(in.substr(0, nl));
  const fuzz::RtcmStream s = fuzz::BuildRtcmStream(in.substr(nl + 1));
  const std::string_view bytes = s.bytes;

  converter::Rtcm3xConverter c;
  c.UpdateConf(conf);
  Convert(c, bytes.substr(0, bytes.size() / 2));
  Convert(c, bytes.substr(bytes.size() / 2));
  c.GetStatus({});
  c.Close();
  return 0;
}
