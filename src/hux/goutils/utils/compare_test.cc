#include "hux/goutils/utils/compare.h"

#include <gtest/gtest.h>

#include <random>

#include "corekit/args.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/convert.h"

namespace utils {
namespace {

// Orders by rank; equal ranks give false.
class Ranked : public corekit::Object, public ICompareLess {
 public:
  explicit Ranked(int64_t rank) : rank(rank) {}
  bool CompareLess(const std::any& other) const override {
    const auto* o = std::any_cast<corekit::ObjectPtr>(&other);
    const auto* r = o ? dynamic_cast<const Ranked*>(o->get()) : nullptr;
    return r ? rank < r->rank : rank < GetInt64Value(other, 0);
  }
  int64_t rank;
};

std::any R(int64_t rank) { return corekit::ObjectPtr(std::make_shared<Ranked>(rank)); }

TEST(CompareLess, RulesByTheLeftKind) {
  struct Row {
    const char* name;
    std::any a, b;
    bool want;
  };
  for (const auto& r : std::vector<Row>{
           {"int against text number", int64_t{5}, std::string("10"), true},
           {"text against int", std::string("5"), int64_t{10}, false},
           {"double", 1.5, int64_t{2}, true},
           {"float narrowed", 0.1f, 0.1, false},
           {"unsigned compares as text", uint64_t{9}, uint64_t{10}, false},
           {"text bytes", std::string("a"), std::string("b"), true},
           {"left capability", R(1), R(2), true},
           {"right capability negated", int64_t{3}, R(3), true},
           {"right capability negated, larger", int64_t{4}, R(3), false},
           {"none against none", std::any(), std::any(), false},
       }) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CompareLess(r.a, r.b), r.want);
  }
}

TEST(CompareLess, SortsHomogeneousListsAscending) {
  std::vector<std::any> v = corekit::MakeArgs(5, 3, 9, 1, 3);
  SortCompareLess(v);
  std::vector<int64_t> got;
  for (auto& a : v) got.push_back(std::any_cast<int64_t>(a));
  EXPECT_EQ(got, (std::vector<int64_t>{1, 3, 3, 5, 9}));

  std::vector<std::any> texts = corekit::MakeArgs("b", "c", "a");
  SortCompareLess(texts);
  EXPECT_EQ(std::any_cast<std::string>(texts[0]), "a");
  EXPECT_EQ(std::any_cast<std::string>(texts[2]), "c");
}

TEST(CompareLess, MixedListsStayAPermutation) {
  // Mixed kinds make the ordering inconsistent; the sort must still end in
  // range with every element kept.
  std::mt19937 rng(7);
  std::vector<std::any> v;
  for (int i = 0; i < 300; i++) {
    switch (rng() % 4) {
      case 0: v.push_back(int64_t(rng() % 50)); break;
      case 1: v.push_back(std::to_string(rng() % 50)); break;
      case 2: v.push_back(R(rng() % 50)); break;
      default: v.push_back(double(rng() % 50) / 3); break;
    }
  }
  std::vector<std::string> before, after;
  for (auto& a : v) before.push_back(a.type().name());
  SortCompareLess(v);
  for (auto& a : v) after.push_back(a.type().name());
  ASSERT_EQ(v.size(), 300u);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

TEST(CompareLess, StableSortTolerantKeepsEqualOrder) {
  std::vector<std::pair<int, int>> v = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
  StableSortTolerant(v, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(v, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2}}));
  // An ordering that answers true both ways still ends with a permutation.
  std::vector<int> w = {3, 1, 2};
  StableSortTolerant(w, [](int, int) { return true; });
  std::sort(w.begin(), w.end());
  EXPECT_EQ(w, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace utils
