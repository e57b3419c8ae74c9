// The keys of a plugin definition itself, beside the plugin's settings
// (those are inside "conf", checked by the plugin's type): a misspelt one
// ("cnof" for "conf") is named, never taken silently for a missing key.
// Thread-safe (no state of its own).
#pragma once

#include <string>
#include <vector>

#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// The members of the definition no definition carries, in its order (the
// first 16); none for a value that is no object.
std::vector<std::string> UnknownDefinitionKeys(const wrapper::SuperValue& def);

// "未知的插件定义项:<key>, 插件定义的项为…", for a key of the list.
std::string UnknownDefinitionKeyText(const std::string& key);

// A list loader's line for a definition it drops for want of missing ("id"
// or "type"): "配置[<definition, masked>]忽略,没有指定<missing>", then each
// unknown key.
std::string DroppedDefinitionText(const wrapper::SuperValue& def, const char* missing);

// Names each key once with the plugin id, in the log and on the message
// page of obj when it keeps one (obj may be null). Never while holding a
// lock the plugin may wait for.
void NameUnknownDefinitionKeys(const std::string& id, const corekit::ObjectPtr& obj,
                               const std::vector<std::string>& keys);

}  // namespace plgbase
