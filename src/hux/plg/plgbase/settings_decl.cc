/*
 * Keeps a process-wide table of settings by type and compares configurations with it.
 * DeclareSettings and DeclareNodeKeys fill the table; UndeclaredKeys copies one type's entry and
 * lets a Checker walk the configuration. The walk carries two prefixes side by side: the shape,
 * looked up among the declarations, and the place, used in the report. Connection texts are
 * checked against the entry of their own node type, so that type must be declared before the check
 * for its keys to be reported.
 */
#include "hux/plg/plgbase/settings_decl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "corekit/strmap.h"

namespace plgbase {
namespace {

struct Declarations {
  std::mutex mu;
  std::map<std::string, std::vector<Setting>> byType;  // guarded by mu
};

Declarations& All() {
  static Declarations* d = new Declarations();  // read by loads until exit
  return *d;
}

class Checker {
 public:
  explicit Checker(const std::vector<Setting>& settings) {
    // Keeps pointers into settings, so that vector must outlive the Checker. Of two settings with
    // the same key the first counts.
    for (const Setting& s : settings) byShape_.emplace(s.key, &s);
  }

  void Object(const wrapper::SuperValue& obj, const std::string& shape, const std::string& place) {
    const int64_t n = obj.Length();
    for (int64_t i = 0; i < n; i++) {
      const std::string key = obj.KeyNameByIndex(i);
      Member(obj.ValueByIndex(i), shape + key, place + key);
    }
  }

  std::vector<std::string> unknown;
  std::vector<std::string> nodeKeys;  // "sp.<type>.<key>" of the unknown keys of connection texts

 private:
  void Member(const wrapper::SuperValue& v, const std::string& shape, const std::string& place) {
    auto it = byShape_.find(shape);
    if (it == byShape_.end()) {
      // One report stands for the whole subtree: an undeclared "b" holding {"c":2} is named as "b"
      // alone.
      unknown.push_back(place);
      return;
    }
    const Setting& s = *it->second;
    if (s.form == SettingForm::kConnText) {
      ConnText(v, place);
      return;
    }
    if (s.form == SettingForm::kFree) return;
    // Elements are walked only if some member is declared below "[]."; otherwise an object is
    // taken as a plain one by the next branch.
    if ((v.IsArray() || v.IsObject()) && Under(shape + "[].")) {
      const int64_t n = v.Length();
      for (int64_t i = 0; i < n; i++) {
        const wrapper::SuperValue e = v.ValueByIndex(i);
        if (!e.IsObject()) continue;
        std::string label = v.IsArray() ? e.StringByName("id", "") : v.KeyNameByIndex(i);
        if (label.empty()) label = std::to_string(i);
        // For an element of "list" with the id "a", the key "mx" is looked up as "list[].mx" and
        // reported as "list[a].mx".
        Object(e, shape + "[].", place + "[" + label + "].");
      }
    } else if (v.IsObject()) {
      // Also where no member is declared: an object given for a text.
      Object(v, shape + ".", place + ".");
    } else if (s.form == SettingForm::kUrlForm && v.IsString()) {
      corekit::StrMap text;
      text.URLFormDecode(v.String());
      for (const auto& [key, value] : text) {
        if (!byShape_.contains(shape + "." + key)) unknown.push_back(place + "." + key);
      }
    }
  }

  void ConnText(const wrapper::SuperValue& v, const std::string& place) {
    corekit::StrMap text;
    if (v.IsObject()) {
      // Decoded first, so the object's own members, written after it, replace keys of the same
      // name from "url".
      text.URLFormDecode(v.StringByName("url", ""));
      const int64_t n = v.Length();
      for (int64_t i = 0; i < n; i++) {
        if (v.KeyNameByIndex(i) != "url") text[v.KeyNameByIndex(i)] = v.ValueByIndex(i).String();
      }
    } else if (v.IsString()) {
      text.URLFormDecode(v.String());
    }
    NodeText(text, place);
  }

  void NodeText(const corekit::StrMap& text, const std::string& place) {
    const std::string type = "sp." + text.StringByName("conntype", "");
    std::set<std::string> declared;
    for (const Setting& s : DeclaredSettings(type)) declared.insert(s.key);
    // An unknown node type fails its bind, which says so.
    if (declared.empty()) return;
    std::vector<std::string> keys;
    for (const auto& [k, value] : text) keys.push_back(k);
    // Sorted so that the reports come out by name, whatever order the map yields.
    std::sort(keys.begin(), keys.end());
    std::map<std::string, corekit::StrMap> inner;  // part -> its text
    for (const std::string& k : keys) {
      // Splits at the first dot, and only when that part has a declared conntype: with
      // "req.conntype" declared, "req.addr" becomes the key "addr" of inner["req"]. Any other
      // dotted key is checked as one whole name.
      const size_t dot = k.find('.');
      if (dot != std::string::npos && declared.contains(k.substr(0, dot) + ".conntype")) {
        inner[k.substr(0, dot)][k.substr(dot + 1)] = text.at(k);
      } else if (!declared.contains(k) && !ConnTextKey(k)) {
        unknown.push_back(place + "." + k);
        nodeKeys.push_back(type + "." + k);
      }
    }
    // Each level strips a part from its keys, so the recursion ends. Reports for the parts follow
    // those for the keys of this level.
    for (const auto& [part, t] : inner) NodeText(t, place + "." + part);
  }

  bool Under(const std::string& prefix) const {
    // In the ordered map, the first key not below prefix starts with it if any key does, so one
    // lookup is enough.
    auto it = byShape_.lower_bound(prefix);
    return it != byShape_.end() && it->first.starts_with(prefix);
  }

  std::map<std::string, const Setting*> byShape_;
};

}  // namespace

std::vector<Setting> PlugRefSettings(const std::string& key) {
  // The form stays kPlain, so a text given for key passes and an object is checked against the
  // members added below.
  std::vector<Setting> out{{key, "value", "", ""}};
  for (const char* member : {"id", "topic", "topic-prefix", "templ", "jsonfields", "pubque"}) {
    out.push_back({key + "." + member, "text", "", ""});
  }
  return out;
}

bool ConnTextKey(const std::string& key) {
  static const std::set<std::string> keys{"conntype", "topic", "topicprefix", "topicsuffix", "templ", "evt"};
  return keys.contains(key);
}

void DeclareNodeKeys(const std::string& type, const std::vector<std::string>& keys) {
  std::vector<Setting> settings;
  for (const std::string& k : keys) settings.push_back({k, "text", "", ""});
  DeclareSettings(type, std::move(settings));
}

std::vector<Setting> Joined(std::initializer_list<std::vector<Setting>> parts) {
  std::vector<Setting> out;
  for (const std::vector<Setting>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void DeclareSettings(const std::string& type, std::vector<Setting> settings) {
  Declarations& d = All();
  std::lock_guard<std::mutex> l(d.mu);
  d.byType[type] = std::move(settings);
}

std::vector<Setting> DeclaredSettings(const std::string& type) {
  Declarations& d = All();
  std::lock_guard<std::mutex> l(d.mu);
  auto it = d.byType.find(type);
  // Copied under the lock, so a caller can go on reading its settings while another thread
  // replaces the entry.
  return it == d.byType.end() ? std::vector<Setting>() : it->second;
}

std::vector<std::string> DeclaredTypes() {
  Declarations& d = All();
  std::lock_guard<std::mutex> l(d.mu);
  std::vector<std::string> out;
  for (const auto& [type, settings] : d.byType) out.push_back(type);
  return out;
}

std::vector<std::string> UndeclaredKeys(const std::string& type, const wrapper::SuperValue& conf,
                                        std::vector<std::string>* nodeKeys) {
  // A configuration that is a text or none has no members to check; nodeKeys is left as it was
  // then.
  if (!conf.IsObject()) return {};
  const std::vector<Setting> settings = DeclaredSettings(type);
  Checker c(settings);
  c.Object(conf, "", "");
  if (nodeKeys) *nodeKeys = std::move(c.nodeKeys);
  return std::move(c.unknown);
}

}  // namespace plgbase
