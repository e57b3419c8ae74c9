#include "vek-plugs/sp/redis/client_settings.h"

#include <algorithm>

namespace redis {
namespace {

constexpr int64_t kMinReplyBytes = 64 << 10;
constexpr int64_t kParserDepth = 7;

}  // namespace

const corekit::StrMap::KeyList& TuningKeys() {
  static const corekit::StrMap::KeyList& keys = *new corekit::StrMap::KeyList{
      "reply-max-bytes", "reply-max-elements", "reply-max-depth", "command-timeout-ms"};
  return keys;
}

corekit::StrMap::KeyList WithTuningKeys(corekit::StrMap::KeyList keys) {
  keys.insert(keys.end(), TuningKeys().begin(), TuningKeys().end());
  return keys;
}

ClientOptions OptionsOf(const corekit::StrMap& m, const std::string& addrKey) {
  ClientOptions o(m.StringByName(addrKey, ""), m.StringByName("user", ""), m.StringByName("pass", ""));
  ReplyBounds& b = o.bounds;
  b.maxBytes = std::max(kMinReplyBytes, m.IntByName("reply-max-bytes", b.maxBytes));
  b.maxElements = std::max<int64_t>(1, m.IntByName("reply-max-elements", b.maxElements));
  b.maxDepth = std::clamp<int64_t>(m.IntByName("reply-max-depth", b.maxDepth), 1, kParserDepth);
  o.commandTimeout =
      std::chrono::milliseconds(std::max<int64_t>(1, m.IntByName("command-timeout-ms", o.commandTimeout.count())));
  return o;
}

}  // namespace redis
