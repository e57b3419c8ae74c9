#include "hux/plg/plgnet/mask_texts.h"

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/trace_mask.h"

namespace plgnet {
namespace {

constexpr std::string_view kMask = "********";

std::string maskedQuery(std::string_view query) {
  std::string out;
  while (true) {
    size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos && eq + 1 < item.size() && plgbase::IsSecretKey(item.substr(0, eq))) {
      out.append(item.substr(0, eq + 1));
      out.append(kMask);
    } else {
      out.append(item);
    }
    if (amp == std::string_view::npos) return out;
    out += '&';
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string MaskedURL(std::string_view url) {
  std::string out;
  size_t scheme = url.find("://");
  size_t authStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string_view::npos) authEnd = url.size();
  std::string_view auth = url.substr(authStart, authEnd - authStart);
  size_t at = auth.rfind('@');
  size_t colon = at == std::string_view::npos ? std::string_view::npos : auth.substr(0, at).find(':');
  if (scheme != std::string_view::npos && colon != std::string_view::npos) {
    out.append(url.substr(0, authStart + colon + 1));
    out.append(kMask);
    out.append(auth.substr(at));
  } else {
    out.append(url.substr(0, authEnd));
  }
  std::string_view rest = url.substr(authEnd);
  size_t q = rest.find('?');
  if (q == std::string_view::npos) return out.append(rest);
  out.append(rest.substr(0, q + 1));
  rest.remove_prefix(q + 1);
  size_t hash = rest.find('#');
  out += maskedQuery(rest.substr(0, hash));
  if (hash != std::string_view::npos) out.append(rest.substr(hash));
  return out;
}

std::string MaskedURLIn(std::string text, std::string_view url) {
  if (!url.empty()) plgbase::ReplaceEvery(text, url, MaskedURL(url));
  return text;
}

std::string MaskedJSONText(std::string_view text) {
  auto [v, err] = wrapper::NewSVFromBuf(text);
  if (err || !v || !(v.IsObject() || v.IsArray())) return std::string(text);
  return plgbase::MaskSecrets(v).AsJSONBytesEx(false, true);
}

std::string MaskedHeaderText(const httpserver::HeaderMap& h) {
  // HeaderLines masks the credentials; header values hold no line feed.
  std::string lines = HeaderLines(h);
  plgbase::ReplaceEvery(lines, "\n", "\r\n");
  return lines;
}

}  // namespace plgnet
