/*
 * Replaces credentials in a copy of a value tree, leaving the caller's tree as it was. MaskSecrets
 * clones the tree and MaskNode then rewrites the clone in place. A bare text has no parent node to
 * write into, so it is masked on a path of its own.
 */
#include "hux/plg/plgbase/secret_mask.h"

#include <string>
#include <vector>

#include "hux/goutils/utils/pass_show.h"
#include "hux/goutils/utils/secret_text.h"

namespace plgbase {
namespace {

void MaskNode(wrapper::SuperValue node) {
  if (!node.IsObject() && !node.IsArray()) return;
  const bool object = node.IsObject();
  std::vector<std::string> secret;
  std::vector<wrapper::SuperValue> children;
  std::vector<std::pair<std::string, int64_t>> texts;  // object member, or array index
  int64_t index = 0;
  // Range only sorts the members into lists; the writes come afterwards, so the node does not
  // change while it is walked. A secret name wins over the kind of value: an object under such a
  // name is replaced whole, not descended into.
  node.Range([&](std::string_view key, const wrapper::SuperValue& child) {
    if (object && utils::IsSecretName(key)) {
      secret.emplace_back(key);
    } else if (child.IsString()) {
      texts.emplace_back(key, index);
    } else {
      children.push_back(child);
    }
    // Counts every element, not just the texts: in [1,"a"] the text is written back at index 1.
    index++;
    return true;
  });
  for (const auto& child : children) MaskNode(child);
  for (const auto& key : secret) {
    wrapper::SuperValue v = node.ValueByName(key);
    // A number or object stands as "*" here, so it is masked and not taken for an empty text.
    const std::string text = v.IsString() ? v.String() : std::string("*");
    node.SetKeyString(key, utils::PassForShow(text, 1));
  }
  for (const auto& [key, i] : texts) {
    wrapper::SuperValue v = object ? node.ValueByName(key) : node.ValueByIndex(i);
    std::string text = v.String();
    std::string masked = utils::MaskSecretText(text);
    if (masked == text) continue;
    if (object) {
      node.SetKeyString(key, masked);
    } else {
      node.SetIndexValue(i, masked);
    }
  }
}

}  // namespace

wrapper::SuperValue MaskSecrets(const wrapper::SuperValue& v) {
  if (!v) return v;
  if (v.IsString()) {
    // Settings given as URL-form text.
    auto box = wrapper::NewSVArray();
    box.ArrayAppendValue(utils::MaskSecretText(v.String()));
    return box.ValueByIndex(0);
  }
  wrapper::SuperValue copy = v.CloneCache(false);
  MaskNode(copy);
  return copy;
}

}  // namespace plgbase
