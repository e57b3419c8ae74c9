/*
 * Reads a caster's first reply until its first line gives a verdict or a limit ends the wait, and
 * returns 1, 0 or -1 with the text and an error. An acceptance returns at once and leaves the data
 * after it in b; a refusal or source table is read on, so that more than its first line can be
 * reported.
 */
#include "vek-plugs/sp/ntrip/read_first.h"

#include <algorithm>
#include <cctype>

#include "corekit/clock.h"
#include "corekit/text_trim.h"
#include "vekbase/core/vnet/tcp_cli_conn.h"

namespace ntrip {
namespace {

constexpr int64_t kReadStep = 256;
// Held without any line end, a reply is taken as it is.
constexpr int64_t kMaxFirstLine = 512;

std::string upperLine(std::string_view line) {
  std::string s = corekit::Trim(line);
  // toupper is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

std::tuple<int8_t, std::string, corekit::Error> NtripCliReadFirst(const ReplyReader& read, corekit::BytesBuilder& b) {
  // One deadline for the whole reply, so bytes that trickle in cannot extend the wait.
  const corekit::SteadyTime deadline = corekit::SteadyNow() + std::chrono::nanoseconds(kReplyWait);
  int8_t result = 0;
  bool decided = false;
  char buf[kReadStep];
  for (;;) {
    // Never read without bound, whatever the caster keeps sending.
    if (b.Len() >= kMaxReplyHead) {
      return {result, b.String(), corekit::Errorf("应答超过%d字节", kMaxReplyHead)};
    }
    const int64_t within = std::chrono::nanoseconds(deadline - corekit::SteadyNow()).count();
    auto [n, err] = within > 0 ? read(std::span<char>(buf, std::min(kReadStep, kMaxReplyHead - b.Len())), within)
                               : std::pair<int64_t, corekit::Error>{0, vnet::ErrReadTimeout()};
    // Stored before the error is looked at, so that bytes delivered with it are part of the text.
    if (n > 0) b.Write(std::string_view(buf, static_cast<size_t>(n)));
    if (err) {
      std::string text = b.String();
      if (err == vnet::ErrReadTimeout()) return {result, text.empty() ? "等待认证结果响应超时" : text, {}};
      if (err == vnet::ErrEOF()) return {result, text.empty() ? "服务端直接断开了连接" : text, {}};
      // A reset before any reply says why in the error alone.
      return {result, text.empty() ? err.Error() : text, err};
    }
    if (decided) continue;
    const int64_t eol = b.Index(0, "\r\n");
    if (eol < 0) {
      if (b.Len() > kMaxFirstLine) return {0, b.String(), {}};
      continue;
    }
    // A reply that begins with a line end has an empty first line; the whole buffer is searched
    // instead.
    const std::string line = upperLine(eol == 0 ? b.Bytes() : b.Buff(0, eol));
    if (line.find("ICY 200 OK") != std::string::npos) {
      // Of "ICY 200 OK\r\n\r\nDATA1" the text keeps the first line with its end, and b is left
      // with DATA1.
      std::string text(b.Buff(0, eol + 2));
      b.Delete(0, eol + 2);
      int64_t lead = 0;
      while (lead < b.Len() && (b.Byte(lead) == '\r' || b.Byte(lead) == '\n')) lead++;
      b.Delete(0, lead);
      return {1, text, {}};
    }
    if (line.find("UNAUTHORIZED") != std::string::npos) {
      result = -1;
      decided = true;
    } else if (line.find("SOURCETABLE") != std::string::npos) {
      decided = true;
    } else if (line.starts_with("ERROR ")) {
      result = -1;
      decided = true;
    }
  }
}

}  // namespace ntrip
