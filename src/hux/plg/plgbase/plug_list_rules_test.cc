/*
 * Feeds the element rules small JSON texts, with named values registered for the purpose, and
 * compares the filled text or the disabled mark.
 */
#include "hux/plg/plgbase/plug_list_rules.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/named_values.h"

namespace plgbase {
namespace {

TEST(PlugListRulesTest, PlaceholdersTakeNamedValues) {
  utils::RegisterFactoryVar("rulesname", std::string("a\"b"));
  utils::RegisterFactoryVar("rulesobj", std::string(R"({"k":1})"));
  utils::RegisterFactoryVar("rulesself", std::string("$$rulesself$$"));
  struct Case {
    const char* in;
    const char* want;
  };
  // The unknown name in the fourth case is stepped over together with its closing mark; were that
  // mark taken as an opening one, the text up to the next $$ would pass for a name.
  const Case cases[] = {
      {R"({"n":"$$rulesname$$"})", R"({"n":"a\"b"})"},
      {R"({"c":"$$rulesobj.object$$"})", R"({"c":{"k":1}})"},
      {R"({"c":$$rulesobj.object$$})", R"({"c":{"k":1}})"},
      {R"({"u":"$$rulesunknown$$","n":"$$rulesname$$"})", R"({"u":"$$rulesunknown$$","n":"a\"b"})"},
      {R"({"s":"$$rulesself$$"})", R"({"s":"$$rulesself$$"})"},
      {R"({"e":"$$$$"})", R"({"e":"$$$$"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(innerReplacePlaceholder(c.in), c.want);
  }
  for (const char* name : {"rulesname", "rulesobj", "rulesself"}) utils::UnRegisterFactoryVar(name);
}

TEST(PlugListRulesTest, DisabledByTheLowByte) {
  struct Case {
    const char* el;
    bool disabled;
  };
  // 257 is 0x101, whose low byte is 1; a plain text has no such member and gets the default -1.
  const Case cases[] = {{R"({})", false}, {R"({"__plug_disable":1})", true}, {R"({"__plug_disable":"1"})", true},
                        {R"({"__plug_disable":257})", true}, {R"({"__plug_disable":2})", false}, {R"("text")", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.el);
    EXPECT_EQ(PlugDisabled(wrapper::NewSVFromBuf(c.el).first), c.disabled);
  }
}

}  // namespace
}  // namespace plgbase
