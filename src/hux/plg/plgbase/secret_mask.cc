#include "hux/plg/plgbase/secret_mask.h"

#include <string>
#include <vector>

#include "hux/goutils/utils/pass_show.h"

namespace plgbase {
namespace {

void MaskNode(wrapper::SuperValue node) {
  if (!node.IsObject() && !node.IsArray()) return;
  const bool object = node.IsObject();
  std::vector<std::string> secret;
  std::vector<wrapper::SuperValue> children;
  node.Range([&](std::string_view key, const wrapper::SuperValue& child) {
    if (object && IsSecretKey(key)) {
      secret.emplace_back(key);
    } else {
      children.push_back(child);
    }
    return true;
  });
  for (const auto& child : children) MaskNode(child);
  for (const auto& key : secret) {
    wrapper::SuperValue v = node.ValueByName(key);
    const std::string text = v.IsString() ? v.String() : std::string("*");
    node.SetKeyString(key, utils::PassForShow(text, 1));
  }
}

}  // namespace

bool IsSecretKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : {"pass", "secret", "token", "key"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

wrapper::SuperValue MaskSecrets(const wrapper::SuperValue& v) {
  if (!v) return v;
  wrapper::SuperValue copy = v.CloneCache(false);
  MaskNode(copy);
  return copy;
}

}  // namespace plgbase
