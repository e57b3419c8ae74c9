#include "hux/plg/plgbase/definition_keys.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "corekit/clip_text.h"
#include "corekit/format.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/secret_mask.h"

namespace plgbase {
namespace {

// What the registry reads, and the disabled mark of the list loaders.
constexpr std::array<std::string_view, 5> kDefinitionKeys{"id", "type", "changedlst", "conf", "__plug_disable"};
// A definition sent with thousands of stray members is told in a few lines.
constexpr size_t kNamedMax = 16;

}  // namespace

std::vector<std::string> UnknownDefinitionKeys(const wrapper::SuperValue& def) {
  std::vector<std::string> unknown;
  if (!def.IsObject()) return unknown;
  def.Range([&](std::string_view key, const wrapper::SuperValue&) {
    if (std::find(kDefinitionKeys.begin(), kDefinitionKeys.end(), key) == kDefinitionKeys.end()) {
      unknown.push_back(corekit::ClipText(key, 64));
    }
    return unknown.size() < kNamedMax;
  });
  return unknown;
}

std::string UnknownDefinitionKeyText(const std::string& key) {
  return corekit::Sprintf("未知的插件定义项:%s, 插件定义的项为id、type、changedlst、conf、__plug_disable", key);
}

std::string DroppedDefinitionText(const wrapper::SuperValue& def, const char* missing) {
  std::string text = corekit::Sprintf("配置[%s]忽略,没有指定%s", corekit::ClipText(MaskSecrets(def).AsJSONBytesEx(false, false)),
                                      std::string(missing));
  for (const std::string& key : UnknownDefinitionKeys(def)) text += ", " + UnknownDefinitionKeyText(key);
  return text;
}

void NameUnknownDefinitionKeys(const std::string& id, const corekit::ObjectPtr& obj,
                               const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  const std::shared_ptr<utils::SyncCycleList> messages = PlugMessagePage(obj);
  for (const std::string& key : keys) {
    const std::string text = corekit::Sprintf("[%s]%s", id, UnknownDefinitionKeyText(key));
    if (messages) messages->LogMsg("%s", text);
    LogTypeText(kLogWarn, "STATE", text);
  }
}

}  // namespace plgbase
