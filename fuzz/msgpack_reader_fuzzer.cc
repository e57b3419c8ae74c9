// The MessagePack reader on any bytes, and the writer on what it reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/codec_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckCodecRoundTrip(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [](qvsvalue::QvValue& v, std::string_view in, bool share) { return v.LoadFromMsgPack(in, share); },
      [](qvsvalue::QvValue& v, std::string& dst) { v.ToMsgPack(dst); });
  return 0;
}
