#include "hux/goutils/utils/safe_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace utils {
namespace {

std::vector<std::string> Texts(const SafeList& l) {
  std::vector<std::string> out;
  l.ForEach([&](const std::any& v) { out.push_back(std::any_cast<std::string>(v)); });
  return out;
}

TEST(SafeList, AddRemoveKeepOrderAndEquality) {
  SafeList l;
  EXPECT_TRUE(l.AddIfNoExists("a"));
  EXPECT_FALSE(l.AddIfNoExists(std::string("a")));
  l.Add("b");
  l.Add("c");
  l.Add("b");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_TRUE(l.Remove("b"));
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_FALSE(l.Remove("x"));
  EXPECT_TRUE(l.Exists("c"));
  EXPECT_FALSE(l.Exists(int64_t{1}));
  l.Add(int64_t{1});
  EXPECT_TRUE(l.Exists(1));
  EXPECT_FALSE(l.Exists(uint64_t{1}));  // same number, other kind
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(SafeList, RangeStopsOnFalse) {
  SafeList l;
  for (int64_t i = 0; i < 5; ++i) l.Add(i);
  int calls = 0;
  l.Range([&](const std::any& v) {
    ++calls;
    return std::any_cast<int64_t>(v) < 2;
  });
  EXPECT_EQ(calls, 3);
}

TEST(SafeList, CallbacksMayChangeTheList) {
  SafeList l;
  l.Add("a");
  l.Add("b");
  std::vector<std::string> seen;
  l.ForEach([&](const std::any& v) {
    seen.push_back(std::any_cast<std::string>(v));
    l.Remove(v);
    l.Add("z");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(l), (std::vector<std::string>{"z", "z"}));
}

// Walks used to read the list without the lock while writers changed it.
TEST(SafeList, WalksAreSafeWhileWritersChangeTheList) {
  SafeList l;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int64_t i = 0; !done.load(); ++i) {
      l.Add(i);
      if (i % 3 == 0) l.Remove(i - 1);
      if (i % 500 == 0) l.Clear();
    }
  });
  int64_t walked = 0;
  for (int round = 0; round < 2000; ++round) {
    l.ForEach([&](const std::any& v) { walked += v.has_value(); });
    l.Range([](const std::any& v) { return std::any_cast<int64_t>(v) >= 0; });
  }
  done = true;
  writer.join();
  EXPECT_GE(walked, 0);
}

}  // namespace
}  // namespace utils
