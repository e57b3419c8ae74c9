#include "pkg/frontbase/bypass_conf.h"

#include <set>


namespace frontbase {

std::string FillMemberConnStr(std::string_view text, const wrapper::SuperValue& member, const std::string& id) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    if (text.substr(open, 2) == "{{") {
      const size_t end = text.find("}}", open + 2);
      const size_t stop = end == std::string_view::npos ? text.size() : end + 2;
      out.append(text.substr(open, stop - open));
      i = stop;
      continue;
    }
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      return out;
    }
    const std::string name(text.substr(open + 1, close - open - 1));
    if (name == "id") {
      out.append(id);
    } else if (member.Exists(name)) {
      out.append(member.StringByName(name, ""));
    } else {
      out.append(text.substr(open, close + 1 - open));
    }
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::vector<std::string> LoadByPassGroups(
    bypass::ByPassMananger& m, const wrapper::SuperValue& groups,
    const std::function<void(const std::string& gid, const wrapper::SuperValue& g)>& loaded) {
  std::set<std::string> listed;
  groups.Range([&](std::string_view, const wrapper::SuperValue& g) {
    const std::string gid = g.StringByName("id", "");
    if (gid.empty()) return true;
    listed.insert(gid);
    auto group = m.CheckGetByPassGroup(gid, true);
    group->BeginUpdate();
    group->ConfigStrategy(static_cast<int8_t>(g.AsInt64("strategy", 1)));
    g.ValueByName("list").Range([&](std::string_view, const wrapper::SuperValue& member) {
      const std::string id = member.StringByName("id", "");
      if (id.empty()) return true;
      group->UpdateByPassNode(id, static_cast<int16_t>(member.AsInt64("sn", 0)), member.AsInt64("max", 0),
                              std::any(FillMemberConnStr(member.StringByName("connstr", ""), member, id)));
      return true;
    });
    group->EndUpdate(true);
    if (loaded) loaded(gid, g);
    return true;
  });
  return m.RetainGroups(listed);
}

std::any ByPassUpdate(bypass::ByPassMananger& m, const wrapper::SuperValue& q, const std::any& index) {
  const std::string group = q.StringByName("group", "");
  const std::string id = q.StringByName("id", "");
  const std::string connstr = q.StringByName("connstr", "");
  if (group.empty()) return std::string(R"({"code":-1,"msg":"invalid group"})");
  if (id.empty()) return std::string(R"({"code":-1,"msg":"invalid id"})");
  if (connstr.empty()) return std::string(R"({"code":-1,"msg":"invalid connstr"})");
  m.CheckGetByPassGroup(group, true)->UpdateByPassNode(id, static_cast<int16_t>(q.AsInt64("sn", 0)),
                                                       q.AsInt64("max", 0), std::any(connstr));
  return index;
}

}  // namespace frontbase
