#include "hux/plg/plgutils/var_texts.h"

#include "corekit/format.h"
#include "hux/goutils/utils/encoders.h"
#include "hux/goutils/utils/secret_text.h"

namespace plgutils {

namespace {

// Calls fn(line, name) for each line cut at "\n"; name is the text before
// the first ":", empty when there is none.
template <class F>
void ForEachLine(std::string_view text, F&& fn) {
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    const size_t colon = line.find(':');
    fn(line, colon == std::string_view::npos ? std::string_view() : line.substr(0, colon), end == std::string_view::npos);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

std::pair<std::string, corekit::Error> DecodeRawURLBase64(std::string_view text) {
  std::string standard(text);
  for (size_t i = 0; i < standard.size(); i++) {
    char& c = standard[i];
    if (c == '+' || c == '/' || c == '=') {
      return {"", corekit::Errorf("illegal base64 data at input byte %d", static_cast<int64_t>(i))};
    }
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  return utils::Base64Decode(standard);
}

std::vector<VarListLine> ParseVarList(std::string_view text, std::string_view prefix) {
  std::vector<VarListLine> lines;
  ForEachLine(text, [&](std::string_view line, std::string_view name, bool) {
    if (name.empty()) return;
    auto [value, err] = DecodeRawURLBase64(line.substr(name.size() + 1));
    lines.push_back({std::string(prefix) + std::string(name), std::move(value), err});
  });
  return lines;
}

std::string ShownVarValue(std::string_view name, std::string_view value) {
  return utils::IsSecretName(name) ? std::string("********") : utils::MaskSecretText(value);
}

std::string ShownVarList(std::string_view text) {
  std::string shown;
  ForEachLine(text, [&](std::string_view line, std::string_view name, bool last) {
    shown += !name.empty() && utils::IsSecretName(name) ? std::string(name) + ":********" : std::string(line);
    if (!last) shown += '\n';
  });
  return shown;
}

}  // namespace plgutils
