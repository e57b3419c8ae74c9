// The NTRIP request head a caster reads from every new connection: the
// end detector never holds more than its bound, and a parsed head written
// back as request text parses to the same request (mount point and all).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ntripcaster::NtripHeadDecoder d;
  ntripcaster::NtripDecodeStep step = ntripcaster::kNeedMore;
  for (size_t i = 0; i < size && step == ntripcaster::kNeedMore; i++) step = d.InputByte(data[i]);
  fuzz::Check(d.Bytes().size() <= ntripcaster::NtripHeadDecoder::kMaxHeadBytes, "the head stays within its bound");
  if (step != ntripcaster::kHeadDone) return 0;

  ntripcaster::NtripRequestHead head;
  if (!head.ParseText(d.Bytes())) return 0;
  (void)head.ExtractBasicAuth();
  (void)head.GetClientIP("127.0.0.1:2101");
  ntripcaster::NtripRequestHead back;
  fuzz::Check(back.ParseText(head.Encode()), "a written head parses");
  // A rover's mount point is written behind one "/" unless it has one;
  // the reader takes one off.
  const std::string_view mp = head.Method == "GET" && head.Mp.starts_with('/') ? std::string_view(head.Mp).substr(1)
                                                                                : std::string_view(head.Mp);
  fuzz::Check(back.Method == head.Method && back.Mp == mp && back.GetRequestKind() == head.GetRequestKind(),
              "a written head keeps its request");
  return 0;
}
