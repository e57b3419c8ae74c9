// docs/plugins.md is the settings reference: a section "## `<type>`" per
// registered type, its settings as rows "| `key` | kind | `default` |
// meaning |". Each type is loaded with no settings of note; every key its
// plugin asks for must have a row there, with the kind and default the
// code gives, so a setting added in code without a line in the reference
// fails here, named, and so does a row for a setting the code no longer
// reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cmd/quorin/host_run.h"
#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plug_load.h"

namespace quorin {
namespace {

struct Row {
  std::string kind;
  std::string def;
};

std::string Cell(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return s;
}

// type -> key -> row, from the sections of the reference.
std::map<std::string, std::map<std::string, Row>> Reference() {
  std::ifstream in(QUORIN_PLUGINS_MD);
  std::map<std::string, std::map<std::string, Row>> out;
  std::string line, type;
  while (std::getline(in, line)) {
    if (line.rfind("## `", 0) == 0) {
      type = line.substr(4, line.find('`', 4) - 4);
      out[type];
      continue;
    }
    if (type.empty() || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    for (size_t p = 1; p < line.size();) {
      const size_t bar = line.find('|', p);
      if (bar == std::string::npos) break;
      cells.push_back(Cell(line.substr(p, bar - p)));
      p = bar + 1;
    }
    if (cells.size() >= 3) out[type][cells[0]] = {cells[1], cells[2]};
  }
  return out;
}

TEST(PluginSettings, TheReferenceListsEverySettingEachTypeReads) {
  SetupPackages();
  const auto reference = Reference();
  ASSERT_FALSE(reference.empty()) << "no \"## `type`\" sections in " << QUORIN_PLUGINS_MD;
  for (const std::string& type : factory::CreateFuncNames()) {
    auto it = reference.find(type);
    if (it == reference.end()) {
      ADD_FAILURE() << "docs/plugins.md has no section \"## `" << type << "`\"";
      continue;
    }
    // No settings but a loopback address, so that nothing listens on a
    // public default port: the keys a plugin reads, with their defaults.
    const std::string id = "settings-" + type;
    plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + type +
                                       R"(","conf":{"addr":"127.0.0.1:0"}})");
    plgbase::PlgLoadCloseConfEx(id, 0);
    const std::vector<wrapper::AskedKey> asked = plgbase::KeysReadByType(type);
    for (const auto& [key, row] : it->second) {
      const bool read =
          std::any_of(asked.begin(), asked.end(), [&](const wrapper::AskedKey& k) { return k.key == key; });
      if (!read) ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: setting \"" << key << "\" is not read";
    }
    for (const wrapper::AskedKey& k : asked) {
      auto row = it->second.find(k.key);
      if (row == it->second.end()) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: no row for setting \"" << k.key << "\" ("
                      << k.kind << (k.def.empty() ? "" : ", default `" + k.def + "`") << ")";
      } else if (k.kind != "value" && (row->second.kind != k.kind || row->second.def != k.def)) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: setting \"" << k.key << "\" is " << k.kind
                      << " with default `" << k.def << "` in the code, not " << row->second.kind << " `"
                      << row->second.def << "`";
      }
    }
  }
}

}  // namespace
}  // namespace quorin
