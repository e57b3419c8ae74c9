#include "pkg/mqmsg/frame.h"

#include "corekit/format.h"

namespace mqmsg {

const corekit::Error& ErrEOF = corekit::NewProcessError("EOF");
const corekit::Error& ErrNeedMore = corekit::NewProcessError("need more data");
const corekit::Error& ErrBadPrefix = corekit::NewProcessError("invalid length prefix");

std::pair<int64_t, corekit::Error> WriteLen(corekit::BytesBuilder& w, int64_t length) {
  if (length < 0 || length > kMaxHeadLen) return {0, corekit::Errorf("overrange %d", kMaxHeadLen)};
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(length & 0x7F);
    length >>= 7;
  } while (length > 0);
  groups[0] |= 0x80;  // written last
  for (int i = n - 1; i >= 0; i--) w.WriteByte(groups[i]);
  return {n, {}};
}

std::pair<int64_t, corekit::Error> ReadLen(std::string_view in, int64_t& value) {
  value = 0;
  for (int64_t i = 0; i < kMaxPrefixBytes; i++) {
    if (i >= static_cast<int64_t>(in.size())) return {i, ErrEOF};
    const auto b = static_cast<uint8_t>(in[i]);
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) != 0) return {i + 1, {}};
  }
  return {kMaxPrefixBytes, ErrBadPrefix};
}

std::pair<int64_t, corekit::Error> PackMsg(corekit::BytesBuilder& w, std::string_view head, std::string_view body) {
  auto [n, err] = WriteLen(w, static_cast<int64_t>(head.size()));
  if (err) return {0, err};
  w.Write(head);
  if (!body.empty()) w.Write(body);
  return {n + static_cast<int64_t>(head.size() + body.size()), {}};
}

std::tuple<std::string, std::string_view, corekit::Error> ExtractMsg(std::string_view in) {
  int64_t len = 0;
  auto [n, err] = ReadLen(in, len);
  if (err) return {"", {}, err};
  // Both sides stay below 2^36: no overflow whatever the prefix says.
  if (n + len > static_cast<int64_t>(in.size())) return {"", {}, ErrNeedMore};
  return {std::string(in.substr(n, len)), in.substr(n + len), {}};
}

}  // namespace mqmsg
