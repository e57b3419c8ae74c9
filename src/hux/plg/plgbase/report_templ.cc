/*
 * Fills the placeholders of report templates and parses the text, with an empty object in place of
 * a parse error.
 */
#include "hux/plg/plgbase/report_templ.h"

#include "corekit/time_text.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/process_texts.h"

namespace plgbase {
std::string PrepareTempl(std::string_view templ, const corekit::ObjectPtr& owner) {
  std::string s = ReplacePlaceholderForFileName(templ);
  const auto* named = dynamic_cast<const IPlugin_GetPlugID*>(owner.get());
  // Runs after the file-name pass, so an id like "a$yyyy$" stays as it is, while "$now$" inside an
  // id is still replaced below.
  ReplaceEvery(s, "$plugid$", named ? named->GetPlugID() : std::string());
  ReplaceEvery(s, "$now$", corekit::NowString());
  return s;
}

wrapper::SuperValue ParseReport(const std::string& text, bool pooled) {
  if (!text.empty()) {
    auto [v, err] = wrapper::NewSVFromBufCache(text, pooled);
    if (!err && v) return v;
  }
  return wrapper::NewSVObjectCache(pooled);
}

}  // namespace plgbase
