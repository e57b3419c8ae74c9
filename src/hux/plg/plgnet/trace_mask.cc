#include "hux/plg/plgnet/trace_mask.h"

#include <strings.h>

#include "corekit/format.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/secret_mask.h"

namespace plgnet {
namespace {

constexpr std::string_view kMask = "********";

bool IsCredentialHeader(const std::string& name) {
  for (const char* h : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"}) {
    if (strcasecmp(name.c_str(), h) == 0) return true;
  }
  return utils::IsSecretName(name);
}

}  // namespace

std::string HeaderLines(const httpserver::HeaderMap& h) {
  std::string out;
  for (const auto& [name, values] : h) {
    bool hide = IsCredentialHeader(name);
    out += name;
    out += ":[";
    for (size_t i = 0; i < values.size(); i++) {
      if (i) out += ' ';
      out += hide ? kMask : std::string_view(values[i]);
    }
    out += "]\n";
  }
  return out;
}

std::string MaskedBody(std::string_view body) {
  if (body.empty()) return {};
  auto [v, err] = wrapper::NewSVFromBuf(body);
  if (!err && v && (v.IsObject() || v.IsArray())) return plgbase::MaskSecrets(v).AsJSONBytesEx(false, false);
  return corekit::Sprintf("(%d bytes)", body.size());
}

}  // namespace plgnet
