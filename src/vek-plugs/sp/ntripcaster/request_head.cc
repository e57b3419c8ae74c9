#include "vek-plugs/sp/ntripcaster/request_head.h"

#include <vector>

#include "corekit/byte_builder.h"
#include "corekit/text_filter.h"
#include "corekit/text_trim.h"
#include "hux/goutils/utils/encoders.h"

namespace ntripcaster {
namespace {

// Splits at single blanks into at most three tokens, the third keeping
// the rest of the line.
std::vector<std::string_view> requestTokens(std::string_view line) {
  std::vector<std::string_view> out;
  while (out.size() < 2) {
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) break;
    out.push_back(line.substr(0, sp));
    line.remove_prefix(sp + 1);
  }
  out.push_back(line);
  return out;
}

// Every line end as CR LF: heads written with bare LF read as their CR LF
// form.
std::string crlfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

NtripDecodeStep NtripHeadDecoder::InputByte(uint8_t b) {
  if (buf.size() >= kMaxHeadBytes) return kHeadTooLong;
  buf.push_back(static_cast<char>(b));
  if (buf[0] == 'P') {
    constexpr std::string_view kPost = "POST ";
    if (std::string_view(buf) != kPost.substr(0, buf.size())) return kNotNtrip;
    return buf.size() == kPost.size() ? kPostRequest : kNeedMore;
  }
  if (buf.size() == 1 && b != 'G' && b != 'S') return kNotNtrip;
  // The empty line ends the head, whether lines end in CR LF or LF alone.
  const size_t n = buf.size();
  if (b != '\n' || n < 3) return kNeedMore;
  if (buf[n - 2] == '\n' || (buf[n - 2] == '\r' && buf[n - 3] == '\n')) return kHeadDone;
  return kNeedMore;
}

bool NtripRequestHead::ParseText(std::string_view text) {
  const std::string clean = corekit::DelNonChineseCharEx(crlfLines(text), ' ');
  Head.clear();
  std::string_view rest = clean;
  bool first = true;
  for (;;) {
    size_t end = rest.find("\r\n");
    std::string_view piece = rest.substr(0, end);
    if (first) {
      first = false;
      const std::string line = corekit::Trim(piece);
      const std::vector<std::string_view> tok = requestTokens(line);
      Method = std::string(tok[0]);
      std::string_view mp;
      if (Method == "GET") {
        if (tok.size() < 2) return false;
        mp = tok[1];
      } else if (Method == "SOURCE") {
        if (tok.size() == 2) {
          SourceAuthStr.clear();
          mp = tok[1];
        } else if (tok.size() == 3) {
          SourceAuthStr = std::string(tok[1]);
          mp = tok[2];
        } else {
          return false;
        }
      } else {
        return false;
      }
      if (mp.starts_with('/')) mp.remove_prefix(1);
      Mp = std::string(mp);
      RawText = clean;
    } else if (!piece.empty()) {
      size_t colon = piece.find(':');
      std::string name(piece.substr(0, colon));
      Head[name] = colon == std::string_view::npos ? std::string() : corekit::Trim(piece.substr(colon + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return true;
}

ClientKind NtripRequestHead::GetRequestKind() const {
  if (Method == "GET") return kKindClient;
  if (Method == "SOURCE") return kKindSource;
  return kKindNone;
}

std::string NtripRequestHead::ExtractHead(const std::string& name) const {
  auto it = Head.find(name);
  return it == Head.end() ? std::string() : it->second;
}

std::string NtripRequestHead::ExtractBasicAuthRawStr() const {
  if (Head.empty()) return "";
  std::string_view v;
  auto it = Head.find("Authorization");
  if (it != Head.end()) v = it->second;
  if (v.size() >= 6 && v.starts_with("Basic ")) v.remove_prefix(6);
  return corekit::Trim(v);
}

std::tuple<std::string, std::string, corekit::Error> NtripRequestHead::ExtractBasicAuth() const {
  auto [plain, err] = utils::Base64Decode(ExtractBasicAuthRawStr());
  if (plain.empty()) return {"", "", err};
  size_t colon = plain.find(':');
  if (colon == std::string::npos) return {plain, "", {}};
  return {plain.substr(0, colon), plain.substr(colon + 1), {}};
}

std::string NtripRequestHead::ExtractUserAgent() const {
  std::string v = ExtractHead("user-agent");
  if (v.empty()) v = ExtractHead("User-Agent");
  std::string_view s = v;
  if (s.size() >= 5 && s.starts_with("NTRIP")) s.remove_prefix(5);
  return corekit::Trim(s);
}

std::string NtripRequestHead::GetXForwaredFor() const {
  std::string v = ExtractHead("X-Forwarded-For");
  return v.empty() ? ExtractHead("x-forwarded-for") : v;
}

std::string NtripRequestHead::GetClientIP(std::string_view remoteAddr) const {
  const std::string v = GetXForwaredFor();
  if (v.empty()) return std::string(remoteAddr);
  return v.substr(0, v.find(','));
}

std::string NtripRequestHead::ExtractXForwaredForEx(std::string_view remoteAddr) const {
  const std::string v = GetXForwaredFor();
  if (v.empty()) return std::string(remoteAddr);
  return v + "," + std::string(remoteAddr);
}

void NtripRequestHead::Reset() {
  Method.clear();
  Mp.clear();
  SourceAuthStr.clear();
  RawText.clear();
  Head.clear();
}

void NtripRequestHead::CopyFrom(const NtripRequestHead& other) {
  Method = other.Method;
  Mp = other.Mp;
  SourceAuthStr = other.SourceAuthStr;
  RawText = other.RawText;
  for (const auto& [k, v] : other.Head) Head[k] = v;
}

void NtripRequestHead::SetUserPass(std::string_view user, std::string_view pass) {
  corekit::BytesBuilder b;
  b.AppendStr(std::string(user) + ":" + std::string(pass));
  Head["Authorization"] = "Basic " + b.Base64String();
}

void NtripRequestHead::SetXForwaredFor(std::string_view text) { Head["X-Forwarded-For"] = std::string(text); }

std::string NtripRequestHead::Encode() const {
  std::string out;
  if (Method == "GET") {
    out = (!Mp.empty() && Mp[0] != '/' ? "GET /" : "GET ") + Mp + " HTTP/1.0\r\n";
  } else {
    out = "SOURCE " + SourceAuthStr + " /" + Mp + "\r\n";
  }
  bool first = true;
  for (const auto& [k, v] : Head) {
    if (!first) out += "\r\n";
    first = false;
    out += k + ": " + v;
  }
  return out + "\r\n\r\n";
}

}  // namespace ntripcaster
