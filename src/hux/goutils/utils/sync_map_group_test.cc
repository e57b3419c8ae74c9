#include "hux/goutils/utils/sync_map_group.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "corekit/object.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/convert_helpers.h"

namespace utils {
namespace {

// Matches a search text equal to its name.
class Named : public corekit::Object, public ISearchVal {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  bool SearchVal(const std::any& search) const override {
    return std::any_cast<std::string>(search) == name_;
  }

 private:
  std::string name_;
};

TEST(GSyncMapGroup, FilterAndSortKeepsValuesWithoutSearchAndSortsByKind) {
  GSyncMapGroup g;
  g.Store("n10", 10);
  g.Store("n9", 9);
  g.Store("n100", 100);
  corekit::ObjectPtr hit = std::make_shared<Named>("x");
  corekit::ObjectPtr miss = std::make_shared<Named>("y");
  g.Store("hit", hit);
  g.Store("miss", miss);

  std::vector<std::any> found = g.FilterAndSort(std::string("x"));
  EXPECT_EQ(found.size(), 4u);  // three numbers without ISearchVal, and the hit
  std::vector<int64_t> numbers;
  for (const auto& v : found) {
    if (v.type() == typeid(int64_t)) numbers.push_back(std::any_cast<int64_t>(v));
  }
  EXPECT_EQ(numbers, (std::vector<int64_t>{9, 10, 100}));  // numeric, not text order
  EXPECT_EQ(g.FilterAndSort(std::any()).size(), 5u);

  GSyncMapGroup texts;
  for (const char* s : {"b", "a10", "a9"}) texts.Store(s, s);
  std::vector<std::string> order;
  texts.FilterAndSortRange(std::any(), [&](int64_t i, const std::any& v) {
    EXPECT_EQ(i, static_cast<int64_t>(order.size()));
    order.push_back(std::any_cast<std::string>(v));
    return order.size() < 2;
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a10", "a9"}));  // bytes order, stopped at false
}

TEST(GSyncMapGroup, ConvertsWithToolkitHelpersAndBatchSets) {
  GSyncMapGroup g;
  g.BatchSetFromStr("a=1;b=2=3;");
  EXPECT_EQ(g.AsInt32("a", 0), 1);
  EXPECT_EQ(g.AsString("b", ""), "2=3");
  EXPECT_TRUE(g.Contain(""));
  EXPECT_EQ(g.Count(), 3);
  EXPECT_EQ(utils::SyncMapLength(g), 3);
}

TEST(GSyncMap, CheckGetGroupReturnsOneGroupPerKey) {
  GSyncMap groups;
  GSyncMapGroupPtr plugs = groups.CheckGetGroup("plugs");
  plugs->Store("id", 1);
  EXPECT_EQ(groups.CheckGetGroup("plugs"), plugs);
  EXPECT_NE(groups.CheckGetGroup(int64_t{1}), plugs);

  std::vector<GSyncMapGroupPtr> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = groups.CheckGetGroup("race"); });
  for (auto& th : threads) th.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

}  // namespace
}  // namespace utils
