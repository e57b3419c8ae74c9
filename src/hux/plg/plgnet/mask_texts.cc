#include "hux/plg/plgnet/mask_texts.h"

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgnet/trace_mask.h"

namespace plgnet {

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
