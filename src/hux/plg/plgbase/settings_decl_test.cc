/*
 * Declares a few made-up types and runs a table of configurations through UndeclaredKeys,
 * comparing the reported places and their order. The declarations use every SettingForm, so each
 * row aims at one way of nesting or writing the members. nodeKeys is not passed, so the table
 * covers only the place names.
 */
#include "hux/plg/plgbase/settings_decl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plgbase {
namespace {

TEST(SettingsDecl, UndeclaredKeysAreNamedWithTheirPlaceInEveryNesting) {
  // Goes into the process-wide table and stays there after the test, which is why the types have
  // names of their own.
  DeclareSettings("test.decl", {{"addr", "text", "", ""},
                                {"list", "value", "", ""},
                                {"list[].id", "text", "", ""},
                                {"list[].max", "integer", "0", ""},
                                {"map", "value", "", ""},
                                {"map[].sql", "text", "", ""},
                                {"cfg", "text", "", "", SettingForm::kUrlForm},
                                {"cfg.type", "text", "", ""},
                                {"cfg.km", "number", "5", "km"},
                                {"attr", "value", "", "", SettingForm::kFree},
                                {"out", "value", "", ""},
                                {"out.id", "text", "", ""},
                                {"sub", "value", "", "", SettingForm::kConnText},
                                {"grp", "value", "", ""},
                                {"grp[].conn", "text", "", "", SettingForm::kConnText}});
  // A connection text leaves out the "sp." prefix: "conntype=test.clt" finds this entry.
  DeclareNodeKeys("sp.test.clt", {"addr", "recvtimeout"});
  // Declaring "req.conntype" makes every "req." key belong to a nested text, so "req.adr" is
  // checked against sp.test.clt and not against this list.
  DeclareNodeKeys("sp.test.req", {"debug", "req.conntype"});
  const struct {
    const char* type;
    const char* conf;
    std::vector<std::string> named;
  } rows[] = {
      {"test.decl", R"({})", {}},
      {"test.decl", R"("addr=x")", {}},
      {"test.decl", R"({"adr":"x","addr":"y"})", {"adr"}},
      {"test.decl", R"({"list":[{"id":"a","mx":1},{"max":2,"idd":"x"},"b",3]})", {"list[a].mx", "list[1].idd"}},
      {"test.decl", R"({"list":{"k":{"id":"a","mx":1}}})", {"list[k].mx"}},
      {"test.decl", R"({"map":{"q1":{"sql":"s","sqll":"x"}}})", {"map[q1].sqll"}},
      {"test.decl", R"({"cfg":"type=vek&kms=5&km=1"})", {"cfg.kms"}},
      {"test.decl", R"({"cfg":{"type":"vek","kmm":1}})", {"cfg.kmm"}},
      {"test.decl", R"({"cfg":""})", {}},
      {"test.decl", R"({"attr":{"anything":1,"at":{"all":2}}})", {}},
      {"test.decl", R"({"out":"o"})", {}},
      {"test.decl", R"({"out":{"id":"o","ud":1}})", {"out.ud"}},
      {"test.decl", R"({"addr":{"host":"x"}})", {"addr.host"}},
      {"test.none", R"({"a":1,"b":{"c":2}})", {"a", "b"}},
      // Connection texts: text or object (with "url"), each key against its
      // node type's, a "req." part against the type of its own conntype.
      {"test.decl", R"({"sub":"conntype=test.clt&addr=x&topic=t&evt=0&recvtimout=5"})", {"sub.recvtimout"}},
      {"test.decl", R"({"sub":{"url":"conntype=test.clt&adr=x","recvtimeout":5,"tpoic":"t"}})", {"sub.adr", "sub.tpoic"}},
      {"test.decl", R"({"sub":"conntype=test.req&debgu=1&req.conntype=test.clt&req.addr=x&req.adr=y"})",
       {"sub.debgu", "sub.req.adr"}},
      {"test.decl", R"({"grp":[{"conn":"conntype=test.clt&addr=x&mp=m"}]})", {"grp[0].conn.mp"}},
      {"test.decl", R"({"sub":"conntype=nosuch&adr=x"})", {}},
      {"test.decl", R"({"sub":""})", {}},
  };
  // In the list rows "b" and 3 are skipped because they are not objects, yet they still count as
  // positions. An element without an id is named by its index, as in "list[1].idd", while an
  // element of an object is named by its member name even if it has an id, as in "list[k].mx". The
  // unknown node type "nosuch" yields no report.
  for (const auto& row : rows) {
    auto [conf, err] = wrapper::NewSVFromBuf(row.conf);
    ASSERT_FALSE(err) << row.conf;
    EXPECT_EQ(UndeclaredKeys(row.type, conf), row.named) << row.type << " " << row.conf;
  }
}

}  // namespace
}  // namespace plgbase
