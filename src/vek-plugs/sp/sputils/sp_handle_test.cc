/*
 * Checks which keys of a connection text are reported as unknown settings, by binding handles to
 * test nodes and reading the captured log. The first test binds inside a plugin load, where each
 * load reports its own keys; the second binds outside one, where a key is reported once per owner.
 * The record of keys read per node type lasts for the whole process, so the binds here share it.
 */
#include "vek-plugs/sp/sputils/sp_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace sputils {
namespace {

// The unknown-key warnings of one load of plugin "p" that binds the text
// with a handle of the role.
std::vector<std::string> UnknownNamed(bool pub, const std::string& text) {
  // Only the handle of the chosen role is reloaded. The null callback leaves the object without a
  // data subscriber, but the bind still runs and its keys are still read.
  plgbase::testing::LogCapture log;
  SpBaseSub sub("p");
  SpBasePub pubh("p");
  plgbase::ConfigureWatched("p", "test.sp", nullptr, wrapper::NewSVObject(), [&] {
    return pub ? pubh.ReloadConfString(text, nullptr) : sub.ReloadConfString(text, nullptr);
  });
  std::vector<std::string> out;
  for (const std::string& l : log.Lines()) {
    if (l.find("未知的配置项") != std::string::npos) out.push_back(l);
  }
  return out;
}

TEST(SpHandleTest, KeysOfAConnectionTextNoOneReadsAreNamedInTheLoad) {
  testing::RegisterTestNodes();
  // In the order the handle sorts unread keys: "auht" before "mountpiont", though the texts below
  // have them the other way round.
  const std::vector<std::string> misspelt{"STATE:5:[p]未知的配置项:sp.testnode.auht, test.sp类型的插件不读取它",
                                          "STATE:5:[p]未知的配置项:sp.testnode.mountpiont, test.sp类型的插件不读取它"};
  struct Row {
    const char* name;
    bool pub;
    std::string text;
    std::vector<std::string> want;
  } rows[] = {
      {"subscriber, misspelt", false, "conntype=testnode&addr=uk-a&topic=t&mountpiont=m&auht=u:p", misspelt},
      {"subscriber, the same node again", false, "conntype=testnode&addr=uk-a&topic=t&mountpiont=m&auht=u:p",
       misspelt},
      {"subscriber, correct", false, "conntype=testnode&addr=uk-a&opt=1&topic=t&evt=0", {}},
      {"publisher, misspelt", true, "conntype=testnode&addr=uk-b&topic=t&mountpiont=m&auht=u:p", misspelt},
      {"publisher, correct", true, "conntype=testnode&addr=uk-b&topic=t&topicprefix=a&topicsuffix=b&templ=x", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UnknownNamed(row.pub, row.text), row.want);
  }
}

// A rover's node is bound at its first position, long after the load:
// each key is named once for the owner, however many rovers bind it.
TEST(SpHandleTest, ABindOutsideALoadNamesEachUnknownKeyOnceForItsOwner) {
  testing::RegisterTestNodes();
  plgbase::testing::LogCapture log;
  for (const char* text : {"conntype=testnode&addr=uk-c&mountpiont=m", "conntype=testnode&addr=uk-d&mountpiont=n",
                           "conntype=testnode&addr=uk-e&topic=t"}) {
    // The prefix and the owner differ on purpose: the expected line carries "p-later", so the
    // report goes by the owner and not by the prefix.
    SpBaseSub h("later", "p-later");
    ASSERT_FALSE(h.ReloadConfString(text, nullptr));
    h.Close();
  }
  std::vector<std::string> named;
  for (const std::string& l : log.Lines()) {
    // Cut at the first comma, which keeps the owner and the key. Two of the three texts misspell
    // the key, yet one line is expected.
    if (l.find("未知的配置项") != std::string::npos) named.push_back(l.substr(0, l.find(',')));
  }
  EXPECT_EQ(named, std::vector<std::string>{"STATE:5:[p-later]未知的配置项:sp.testnode.mountpiont"});
}

}  // namespace
}  // namespace sputils
