#include "hux/plg/plgutils/sync_map.h"

#include <gtest/gtest.h>

#include "corekit/strmap.h"
#include "hux/plg/plgutils/sv_args.h"

namespace plgutils {
namespace {

std::string Text(const std::any& v) {
  const auto* s = std::any_cast<std::string>(&v);
  return s ? *s : "<none>";
}

TEST(PlgSyncMapTest, LoadOrStoreKeepsTheFirstValueAndRemoveAndGetTakesIt) {
  PlgSyncMap m;
  auto [v1, had1] = m.LoadOrStore(std::string("k"), std::string("A"));
  EXPECT_EQ(Text(v1), "A");
  EXPECT_FALSE(had1);
  auto [v2, had2] = m.LoadOrStore(std::string("k"), std::string("B"));
  EXPECT_EQ(Text(v2), "A");
  EXPECT_TRUE(had2);

  // The text key and the integer key are two keys.
  m.Set(int64_t{1}, std::string("one"));
  m.Set(std::string("1"), std::string("text one"));
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(Text(m.Get(int64_t{1}, {})), "one");

  m.Set(std::string("k"), std::string("C"));
  EXPECT_EQ(Text(m.Get(std::string("k"), {})), "C");
  auto [gone, had3] = m.RemoveAndGet(std::string("k"));
  EXPECT_EQ(Text(gone), "C");
  EXPECT_TRUE(had3);
  auto [none, had4] = m.RemoveAndGet(std::string("k"));
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(had4);
  EXPECT_EQ(Text(m.Get(std::string("k"), std::string("def"))), "def");

  int visited = 0;
  m.Range([&](const std::any&, const std::any&) {
    visited++;
    return false;
  });
  EXPECT_EQ(visited, 1);
}

TEST(NewSVArgsTest, TreesAreTheirOwnAndURLFormIsDecoded) {
  auto tree = wrapper::NewSVObject();
  auto [same, e1] = NewSVArgs(true, {std::any(tree)});
  EXPECT_TRUE(same == tree);

  auto [form, e2] = NewSVArgs(true, {std::any(std::string("a=1&b=x%20y"))});
  ASSERT_TRUE(form);
  EXPECT_EQ(form.AsJSONBytesEx(false, false).size(), std::string(R"({"a":"1","b":"x y"})").size());
  EXPECT_EQ(form.StringByName("b", ""), "x y");
  EXPECT_FALSE(form.UseCache());

  EXPECT_FALSE(NewSVArgs(false, {std::any(std::string("{}"))}).first);
  auto [blank, e3] = NewSVArgs(false, {std::any(std::string("{ }"))});
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank.Length(), 0);
  auto [two, e4] = NewSVArgs(false, {std::any(std::string("ab"))});
  EXPECT_FALSE(two);
  EXPECT_FALSE(e4);
  EXPECT_TRUE(NewSVArgs(false, {std::any(std::string("{bad}"))}).second);
  EXPECT_FALSE(NewSVArgs(false, {}).first);
}

}  // namespace
}  // namespace plgutils
