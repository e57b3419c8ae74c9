// docs/plugins.md is the settings reference: a section "## `<type>`" per
// registered type, its settings as rows "| `key` | kind | `default` |
// meaning |", members of nested objects by their shape
// ("`bypass[].list[].connstr`": a member of each element of the list
// "list" of each element of the list "bypass"). Each type is loaded with
// no settings of note, then with every row at its default and the nested
// objects built from their rows, then off the defaults (flags the other
// way, integers one more, texts of no default a sample, values a number),
// so that keys read only when another is set are seen, and the kinds of
// those read only when given, and reloaded at its defaults, for keys read
// only by a reload. Every key its plugin asks for must have a
// row there, with the kind the code gives and the default where one is in
// effect, so a setting added in code without a line in the reference
// fails here, named, and so does a row for a setting the code no longer
// reads. A stream node's section lists the keys of its connection text
// as rows "| `key` | meaning |": each node type is built from a text of
// all its rows, as a subscriber and as a publisher, and every row must be
// a key the node or its handle reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/quorin/host_run.h"
#include "corekit/factory/factory.h"
#include "corekit/strmap.h"
#include "corekit/strmap_reads.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/format.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/settings_decl.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vekbase/plugins/tcpsubpub/tcp_session.h"

namespace quorin {
namespace {

struct Row {
  std::string kind;
  std::string def;
  plgbase::SettingForm form = plgbase::SettingForm::kPlain;
};

std::string Cell(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
  return s;
}

struct Sections {
  std::map<std::string, std::map<std::string, Row>> settings;  // type -> key -> row
  std::map<std::string, std::vector<std::string>> nodeKeys;    // node type -> keys of its text
  std::vector<std::string> handleKeys;                         // keys of every connection text
};

constexpr const char* kConnTexts = "## Connection texts";

// Stream nodes and the sessions other plugins make list the keys of their
// texts, not settings objects.
bool IsSessionType(const std::string& type) { return type.rfind("pub.", 0) == 0 || type.rfind("sub.", 0) == 0; }
bool IsKeyTableType(const std::string& type) { return type.rfind("sp.", 0) == 0 || IsSessionType(type); }

// The sections of the reference.
Sections ReadReference() {
  std::ifstream in(QUORIN_PLUGINS_MD);
  Sections all;
  auto& out = all.settings;
  std::string line, type;
  while (std::getline(in, line)) {
    if (line.rfind("## `", 0) == 0) {
      type = line.substr(4, line.find('`', 4) - 4);
      out[type];
      continue;
    }
    if (line.rfind("## ", 0) == 0) {
      type = line == kConnTexts ? kConnTexts : "";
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
    if (type == kConnTexts) {
      all.handleKeys.push_back(cells.at(0));
      continue;
    }
    if (cells.size() >= 3) out[type][cells[0]] = {cells[1], cells[2]};
    if (cells.size() == 2 && IsKeyTableType(type)) all.nodeKeys[type].push_back(cells[0]);
  }
  return all;
}

// A value each key of a node's text can take without reaching out of the
// machine: addresses are loopback port 0 (a listener gets a free port, a
// dial fails at once), everything else "1".
std::string SampleValue(const std::string& key) {
  if (key == "conntype") return "";
  for (const char* addr : {"connstr", "addr", "dial", "broker", "server", "host"}) {
    if (key.find(addr) != std::string::npos) return "127.0.0.1:0";
  }
  if (key.find("url") != std::string::npos) return "http://127.0.0.1:0/";
  return "1";
}

// A settings object in the making: a member is a JSON value, an object of
// members, or a list of one such object.
struct Tree {
  std::string json;
  bool list = false;
  std::map<std::string, Tree> members;

  // The member at the path of a row ("bypass[].list[].connstr").
  Tree& At(const std::string& path) {
    Tree* t = this;
    for (size_t b = 0; b <= path.size();) {
      size_t e = path.find('.', b);
      if (e == std::string::npos) e = path.size();
      std::string name = path.substr(b, e - b);
      const bool isList = name.ends_with("[]");
      if (isList) name.resize(name.size() - 2);
      t = &t->members[name];
      t->list = t->list || isList;
      b = e + 1;
    }
    return *t;
  }
  std::string JSON() const {
    if (members.empty()) return json;
    std::string out = "{";
    for (const auto& [name, m] : members) out += (out.size() > 1 ? ",\"" : "\"") + name + "\":" + m.JSON();
    out += "}";
    return list ? "[" + out + "]" : out;
  }
};

// A text a setting can take in a load off its defaults: no file, which
// a plugin might write, and no address off the machine.
std::string TextSample(const std::string& key) {
  for (const char* file : {"file", "File", "home", "path", "dir"}) {
    if (key.find(file) != std::string::npos) return "";
  }
  return SampleValue(key);
}

// The JSON of a row's value: its default, or with offDefault a flag the
// other way, an integer one more, a text of no default a sample and a
// value the number 1. A
// row of no default gets a sample also when nested, where a member must
// be there to be read. None for a value, or a text that would need
// escaping.
std::string RowJSON(const std::string& key, const Row& row, bool offDefault, bool nested) {
  // A value given as a number shows the kind a key read only when given
  // is read as.
  if (offDefault && row.kind == "value" && !nested) return "1";
  const bool sample = row.def.empty() && (nested || (offDefault && row.kind == "text"));
  if (row.def.empty() && !sample) return "";
  if (row.kind == "bool") return (row.def == "true") != offDefault ? "true" : "false";
  if (row.kind == "integer" || row.kind == "number") {
    const std::string v = row.def.empty() ? "1" : row.def;
    return offDefault && row.kind == "integer" ? std::to_string(std::stoll(v, nullptr, 0) + 1) : v;
  }
  const std::string text = sample ? TextSample(key) : row.def;
  if (row.kind != "text" || text.empty() || text.find_first_of("\"\\") != std::string::npos) return "";
  return "\"" + text + "\"";
}

// A "conf" of the rows as RowJSON gives them, nested members in their
// objects, and "addr" on loopback.
std::string RowsConf(const std::map<std::string, Row>& rows, bool offDefault) {
  Tree conf;
  conf.At("addr").json = R"("127.0.0.1:0")";
  for (const auto& [key, row] : rows) {
    if (key == "addr") continue;
    const std::string v = RowJSON(key, row, offDefault, key.find_first_of(".[") != std::string::npos);
    if (!v.empty()) conf.At(key).json = v;
  }
  return conf.JSON();
}

// The settings a type declares, as rows.
std::map<std::string, Row> Declared(const std::string& type) {
  std::map<std::string, Row> out;
  for (const plgbase::Setting& s : plgbase::DeclaredSettings(type)) out[s.key] = {s.kind, s.def, s.form};
  return out;
}

TEST(PluginSettings, TheReferenceHasARowForEachDeclaredSettingAndNoOther) {
  SetupPackages();
  const Sections sections = ReadReference();
  const auto& reference = sections.settings;
  ASSERT_FALSE(reference.empty()) << "no \"## `type`\" sections in " << QUORIN_PLUGINS_MD;
  for (const std::string& k : sections.handleKeys) {
    EXPECT_TRUE(plgbase::ConnTextKey(k)) << kConnTexts << ": \"" << k << "\" is no key of every text";
  }
  for (const std::string& type : factory::CreateFuncNames()) {
    auto it = reference.find(type);
    if (it == reference.end()) {
      ADD_FAILURE() << "docs/plugins.md has no section \"## `" << type << "`\"";
      continue;
    }
    const std::map<std::string, Row> declared = Declared(type);
    if (type.starts_with("sp.")) {
      // A node table lists the keys of its texts, those of every text too.
      auto table = sections.nodeKeys.find(type);
      const std::vector<std::string> keys =
          table == sections.nodeKeys.end() ? std::vector<std::string>() : table->second;
      for (const auto& [key, d] : declared) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
          ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: no row for key \"" << key << "\"";
        }
      }
      for (const std::string& key : keys) {
        if (!declared.contains(key) && !plgbase::ConnTextKey(key)) {
          ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: key \"" << key << "\" is not declared";
        }
      }
      continue;
    }
    for (const auto& [key, d] : declared) {
      auto row = it->second.find(key);
      if (row == it->second.end()) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: no row for setting \"" << key << "\" (" << d.kind
                      << (d.def.empty() ? "" : ", default `" + d.def + "`") << ")";
      } else if (row->second.kind != d.kind || row->second.def != d.def) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: setting \"" << key << "\" is declared " << d.kind
                      << " with default `" << d.def << "`, not " << row->second.kind << " `" << row->second.def << "`";
      }
    }
    for (const auto& [key, row] : it->second) {
      if (!declared.contains(key)) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: setting \"" << key << "\" is not declared";
      }
    }
  }
}

TEST(PluginSettings, EverySettingEachTypeReadsIsDeclared) {
  SetupPackages();
  for (const std::string& type : factory::CreateFuncNames()) {
    // A node's keys are seen by the node tables' test below.
    if (type.starts_with("sp.")) continue;
    const std::map<std::string, Row> declared = Declared(type);
    // No settings but a loopback address, so that nothing listens on a
    // public default port: the keys a plugin reads, with their defaults.
    // Then with every declared key at its default, so that keys read only
    // when present are seen with their kinds; then off the defaults, for
    // keys read only when another is set; then, on the plugin still
    // running, at the defaults again, for keys read only by a reload that
    // changes something.
    const std::string id = "settings-" + type;
    const std::string defaults = RowsConf(declared, false);
    const struct {
      std::string conf;
      bool close;
    } loads[] = {{R"({"addr":"127.0.0.1:0"})", true}, {defaults, true}, {RowsConf(declared, true), false},
                 {defaults, true}};
    std::vector<wrapper::AskedKey> absent;  // read with no settings of note
    for (const auto& load : loads) {
      plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + type + R"(","conf":)" + load.conf +
                                         "}");
      if (load.close) plgbase::PlgLoadCloseConfEx(id, 0);
      if (&load == loads) absent = plgbase::KeysReadByType(type);
    }
    const std::vector<wrapper::AskedKey> asked = plgbase::KeysReadByType(type);
    // Members of nested objects are read off the watch: only the keys of
    // the settings object itself can be seen unread.
    for (const auto& [key, row] : declared) {
      const bool read =
          std::any_of(asked.begin(), asked.end(), [&](const wrapper::AskedKey& k) { return k.key == key; });
      if (!read && key.find_first_of(".[") == std::string::npos) {
        ADD_FAILURE() << type << ": declared setting \"" << key << "\" is not read";
      }
    }
    for (const wrapper::AskedKey& k : asked) {
      auto row = declared.find(k.key);
      if (row == declared.end()) {
        ADD_FAILURE() << type << ": setting \"" << k.key << "\" is read but not declared (" << k.kind
                      << (k.def.empty() ? "" : ", default `" + k.def + "`") << ")";
        continue;
      }
      // A key read only when given keeps what it had when absent: its
      // getter's default is in effect where the declaration names one, or
      // where it is read with nothing given.
      const bool defaultInEffect =
          !row->second.def.empty() || std::any_of(absent.begin(), absent.end(), [&](const wrapper::AskedKey& a) {
            return a.key == k.key && a.kind != "value";
          });
      if (k.kind != "value" && (row->second.kind != k.kind || (defaultInEffect && row->second.def != k.def))) {
        ADD_FAILURE() << type << ": setting \"" << k.key << "\" is " << k.kind << " with default `" << k.def
                      << "` in the code, declared " << row->second.kind << " `" << row->second.def << "`";
      }
    }
  }
}

// The conf of every declared key at its default (RowsConf), with a
// misspelt member added in each object it holds: the settings object,
// each nested object, the first element of each list of objects and each
// connection text (of a TCP client node). The places those misspelt
// members are named at.
struct MisspeltConf {
  std::string json;
  std::vector<std::string> places;
};

MisspeltConf WithMisspelt(const std::map<std::string, Row>& declared) {
  constexpr const char* kWrong = "zz-misspelt";
  Tree conf;
  conf.At("addr").json = R"("127.0.0.1:0")";
  std::vector<std::string> shapes{""};  // "" the settings object, else "a.b[]"
  std::vector<std::string> texts;       // connection texts
  for (const auto& [key, row] : declared) {
    if (row.form == plgbase::SettingForm::kConnText) {
      conf.At(key).json = corekit::Sprintf(R"("conntype=tcpclt&addr=127.0.0.1:0&%s=1")", kWrong);
      texts.push_back(key);
      continue;
    }
    const bool nested = key.find_first_of(".[") != std::string::npos;
    bool holder = false;  // a declared object or list of objects
    for (const auto& [other, r] : declared) {
      if (other.starts_with(key + ".") || other.starts_with(key + "[].")) holder = true;
    }
    if (holder) {
      const bool list = std::any_of(declared.begin(), declared.end(),
                                    [&](const auto& d) { return d.first.starts_with(key + "[]."); });
      shapes.push_back(list ? key + "[]" : key);
      continue;
    }
    if (key == "addr") continue;
    const std::string v = RowJSON(key, row, false, nested);
    if (!v.empty()) conf.At(key).json = v;
  }
  // Every element of a list of a shape's is "0", so the place names an id
  // of 0 when the element has an "id" and the index 0 otherwise.
  auto placeOf = [&](const std::string& shape) {
    std::string place;
    for (size_t b = 0; b < shape.size();) {
      size_t e = shape.find('.', b);
      if (e == std::string::npos) e = shape.size();
      std::string step = shape.substr(b, e - b);
      if (step.ends_with("[]")) {
        step.resize(step.size() - 2);
        const std::string prefix = shape.substr(0, e);
        const bool hasId = declared.contains(prefix + ".id");
        if (hasId) conf.At(prefix + ".id").json = R"("0")";
        step += "[0]";
      }
      place += (place.empty() ? "" : ".") + step;
      b = e + 1;
    }
    return place.empty() ? std::string(kWrong) : place + "." + kWrong;
  };
  MisspeltConf out;
  for (const std::string& shape : shapes) {
    Tree& at = shape.empty() ? conf : conf.At(shape);
    at.members[kWrong].json = "1";
    out.places.push_back(placeOf(shape));
  }
  for (const std::string& key : texts) out.places.push_back(placeOf(key));
  out.json = conf.JSON();
  return out;
}

TEST(PluginSettings, AMisspeltKeyInEveryNestingOfEveryTypeIsNamedOnceWithThePluginId) {
  SetupPackages();
  for (const std::string& type : factory::CreateFuncNames()) {
    if (type.starts_with("sp.")) continue;  // bound in texts: below
    SCOPED_TRACE(type);
    const MisspeltConf conf = WithMisspelt(Declared(type));
    const std::string id = "misspelt-" + type;
    std::vector<std::string> named;
    bool made = false;
    {
      plgbase::testing::LogCapture log;
      auto r = plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + type + R"(","conf":)" +
                                                conf.json + "}");
      made = r.obj != nullptr && !r.err;
      plgbase::PlgLoadCloseConfEx(id, 0);
      for (const std::string& l : log.Lines()) {
        if (l.find("未知的配置项") != std::string::npos) named.push_back(l);
      }
    }
    // Types only other plugins make cannot be listed: nothing is configured.
    if (!made) {
      EXPECT_TRUE(named.empty());
      EXPECT_TRUE(Declared(type).empty()) << "declared, but it cannot be listed";
      continue;
    }
    std::vector<std::string> want;
    for (const std::string& place : conf.places) {
      want.push_back(corekit::Sprintf("STATE:5:[%s]未知的配置项:%s, %s类型的插件不读取它", id, place, type));
    }
    // A type that declares no "addr" is told of the loopback one too.
    if (!Declared(type).contains("addr")) {
      want.push_back(corekit::Sprintf("STATE:5:[%s]未知的配置项:addr, %s类型的插件不读取它", id, type));
    }
    std::sort(named.begin(), named.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(named, want) << conf.json;
  }
}

// Keys a node bound on this thread cannot be seen to read, and reads that
// are no setting. Each row names its node types, blank-separated.
struct NodeKeyException {
  const char* types;
  const char* key;
  const char* why;
} const kNodeKeyExceptions[] = {
    {"sp.httpclt", "method", "read per request, on the node's own thread"},
    {"sp.httpclt", "body", "read per request"},
    {"sp.httpclt", "utcflag", "read per request"},
    {"sp.tcpserver sp.tcpsvr", "network", "taken from the map without a getter"},
    {"sp.mqtt sp.mqttv5client", "v", "a number parsed through a map of its own"},
    {"sp.caster.ntripserver sp.caster.ntripsvr sp.caster.ntripserv", "maxonline", "part of the node's key only"},
    {"sp.caster.ntripserver sp.caster.ntripsvr sp.caster.ntripserv", "copybuf", "part of the node's key only"},
    {"sp.ntripclient sp.ntripcli sp.ntripclt", "connrand", "part of the node's key only"},
    {"sp.mqbinmsgreq sp.mqbinmsgresp", "consumernum", "part of the node's key only"},
    {"sp.ntripclient sp.ntripcli sp.ntripclt", "copybuf", "part of the node's key only"},
    {"sp.caster.ntripserver sp.caster.ntripsvr sp.caster.ntripserv sp.caster.pub.ntripclient", "addr",
     "the shared caster's own key, made from connstr"},
    {"sp.caster.ntripserver sp.caster.ntripsvr sp.caster.ntripserv sp.caster.pub.ntripclient", "caption",
     "the shared caster's own key, made from connstr"},
    {"pub.mqtt sub.mqtt pub.tcpserver sub.tcpclient sub.tcpserver", "addr",
     "the shared client's or listener's own key, made from connstr"},
};

bool Excepted(const std::string& type, const std::string& key) {
  return std::any_of(std::begin(kNodeKeyExceptions), std::end(kNodeKeyExceptions), [&](const NodeKeyException& e) {
    if (key != e.key) return false;
    std::istringstream types(e.types);
    std::string t;
    while (types >> t) {
      if (t == type) return true;
    }
    return false;
  });
}

bool Has(const std::vector<std::string>& keys, const std::string& k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

// The node type's text of every documented key.
corekit::StrMap NodeText(const std::string& type, const std::vector<std::string>& keys) {
  corekit::StrMap text{{"conntype", type.substr(3)}};
  for (const std::string& k : keys) {
    if (k != "conntype") text[k] = SampleValue(k);
  }
  return text;
}

// A session of the type made with the settings and started on a hub of
// its own, then closed.
void StartSession(const std::string& type, const corekit::StrMap& conf) {
  std::shared_ptr<subpub::ISubPub> hub = subpub::NewSubchannel();
  auto [made, err] = factory::CreateInstance(type, corekit::MakeArgs(std::string("settings"), conf, hub));
  ASSERT_FALSE(err) << type << ": " << err.Error();
  auto session = std::dynamic_pointer_cast<tcpsubpub::TcpSession>(std::any_cast<corekit::ObjectPtr>(made));
  ASSERT_TRUE(session) << type;
  session->Start();
  session->Close();
}

// The publisher first: a node key only a publisher reads is then known to
// the subscriber's bind of the same type.
void BindAsPubAndSub(const corekit::StrMap& text) {
  for (std::shared_ptr<sputils::SpHandle> h :
       {std::shared_ptr<sputils::SpHandle>(sputils::NewSpBasePub("settings")),
        std::shared_ptr<sputils::SpHandle>(sputils::NewSpBaseSub("settings"))}) {
    h->ReloadConfString(text.URLFormEncode(), [](const std::string&, const std::string&, const corekit::Args&) { return true; });
    h->Close();
  }
}

TEST(PluginSettings, TheNodeTablesListKeysEachNodeTypeReads) {
  SetupPackages();
  const Sections ref = ReadReference();
  const auto& nodes = ref.nodeKeys;
  ASSERT_FALSE(nodes.empty()) << "no node tables in " << QUORIN_PLUGINS_MD;
  ASSERT_FALSE(ref.handleKeys.empty()) << "no \"" << kConnTexts << "\" table in " << QUORIN_PLUGINS_MD;
  const std::vector<std::string> registered = factory::CreateFuncNames();
  for (const auto& [type, keys] : nodes) {
    if (std::find(registered.begin(), registered.end(), type) == registered.end()) continue;
    corekit::StrMapReads reads;
    if (IsSessionType(type)) {
      corekit::StrMap conf = NodeText(type, keys);
      conf.erase("conntype");
      StartSession(type, conf);
    } else {
      BindAsPubAndSub(NodeText(type, keys));
    }
    for (const std::string& k : keys) {
      // "req.connstr" goes to the request transport, which reads "connstr".
      const size_t dot = k.find('.');
      const bool read = Has(reads.Keys(), k) || (dot != std::string::npos && Has(reads.Keys(), k.substr(dot + 1)));
      if (!read && !Excepted(type, k)) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: key \"" << k << "\" is not read";
      }
    }
    for (const std::string& k : reads.Keys()) {
      if (!Has(keys, k) && !Has(ref.handleKeys, k) && !Excepted(type, k)) {
        ADD_FAILURE() << "docs/plugins.md, section `" << type << "`: no row for key \"" << k << "\" that the node reads";
      }
    }
  }
}

// A misspelt key of a connection text is named in the load that binds it,
// for every node type; the documented keys name nothing.
TEST(PluginSettings, MisspeltKeysOfEveryNodeTextAreNamed) {
  SetupPackages();
  const Sections ref = ReadReference();
  const std::vector<std::string> registered = factory::CreateFuncNames();
  for (const auto& [type, keys] : ref.nodeKeys) {
    if (IsSessionType(type) || std::find(registered.begin(), registered.end(), type) == registered.end()) continue;
    SCOPED_TRACE(type);
    for (const bool misspelt : {false, true}) {
      corekit::StrMap text = NodeText(type, keys);
      if (misspelt) text.insert({{"mountpiont", "m"}, {"auht", "u:p"}});
      plgbase::testing::LogCapture log;
      plgbase::ConfigureWatched("p", "test.node", nullptr, wrapper::NewSVObject(), [&] {
        BindAsPubAndSub(text);
        return corekit::Error();
      });
      std::vector<std::string> named;
      for (const std::string& l : log.Lines()) {
        if (l.find("未知的配置项") != std::string::npos) named.push_back(l);
      }
      std::vector<std::string> want;
      if (misspelt) {
        for (const char* k : {"auht", "mountpiont"}) {
          const std::string line = corekit::Sprintf("STATE:5:[p]未知的配置项:%s.%s, test.node类型的插件不读取它", type, k);
          want.insert(want.end(), 2, line);  // as subscriber and as publisher
        }
      }
      std::sort(named.begin(), named.end());
      EXPECT_EQ(named, want);
    }
  }
}

}  // namespace
}  // namespace quorin
