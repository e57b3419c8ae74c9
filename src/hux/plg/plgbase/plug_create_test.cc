/*
 * Checks that the creation functions pass a text first argument to SetPlugID and else leave the id
 * alone, on PlgBase and on a class with only the id probe.
 */
#include "hux/plg/plgbase/plug_create.h"

#include <gtest/gtest.h>

#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgbase {
namespace {

// A plugin that offers only the id probe, not the base record.
class IdOnlyPlug : public corekit::Object, public IPlugin_SetID {
 public:
  void SetPlugID(const std::string& id) override { ids.push_back(id); }
  // One entry for each SetPlugID call, so a repeated call shows as well as a missing one.
  std::vector<std::string> ids;
};

template <class P>
std::shared_ptr<P> Made(const corekit::Args& args) {
  auto [obj, err] = CreatePlugWithID<P>(args);
  EXPECT_FALSE(err);
  return std::dynamic_pointer_cast<P>(std::any_cast<corekit::ObjectPtr>(obj));
}

TEST(PlugCreateTest, TextFirstArgumentIsTheIdOfAnyPlugin) {
  auto base = Made<PlgBase>(corekit::MakeArgs("p1", 7));
  ASSERT_TRUE(base);
  EXPECT_EQ(base->GetPlugID(), "p1");
  EXPECT_NE(base->PlugDNA.load(), 0u) << "set through SetPlugID";

  auto only = Made<IdOnlyPlug>(corekit::MakeArgs("p2"));
  ASSERT_TRUE(only);
  EXPECT_EQ(only->ids, std::vector<std::string>{"p2"});
}

TEST(PlugCreateTest, NoTextFirstArgumentLeavesTheIdUnset) {
  // No arguments, a number before a text, and an empty any: a text in second place is not an id.
  for (const corekit::Args& args : {corekit::Args{}, corekit::MakeArgs(1, "p"), corekit::Args{std::any()}}) {
    SCOPED_TRACE(args.size());
    auto base = Made<PlgBase>(args);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->GetPlugID(), "");
    auto only = Made<IdOnlyPlug>(args);
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->ids.empty());
  }
}

}  // namespace
}  // namespace plgbase
