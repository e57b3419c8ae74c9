/*
 * Checks the helpers at their edges: empty lists, negative indexes, counter wrap-around and items
 * without a key or a separator. Two further tests cover reuse in the pool and the uniqueness of
 * object numbers drawn by several threads at once.
 */
#include "hux/goutils/utils/convert_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace utils {
namespace {

TEST(ConvertHelpers, VarList) {
  VarList l = NewVarList();
  EXPECT_FALSE(l.GetValueCycle(3).has_value());
  l.RandVars(3, [](int64_t i) { return std::any(i * 10); });
  // The list is 0, 10, 20: index 4 wraps to 1, and -1 to the last element.
  EXPECT_EQ(std::any_cast<int64_t>(l.GetValueCycle(4)), 10);
  EXPECT_EQ(std::any_cast<int64_t>(l.GetValueCycle(-1)), 20);
  EXPECT_EQ(l.RandVars(1, [](int64_t) { return std::any(); }).lst.size(), 1u);
}

TEST(ConvertHelpers, SmallHelpers) {
  EXPECT_EQ(SliceIndex(std::vector<std::string>{"a", "b", "b"}, std::string("b")), 1);
  EXPECT_EQ(SliceIndex(std::array<int, 2>{1, 2}, 3), -1);

  struct FakeMap {
    std::map<int, int> m{{1, 1}, {2, 2}};
    void Range(const std::function<bool(int, int)>& f) const {
      for (auto& [k, v] : m) {
        if (!f(k, v)) return;
      }
    }
  };
  EXPECT_EQ(SyncMapLength(FakeMap{}), 2);

  std::string buf = "abc";
  FillList_Byte(buf, 0);
  EXPECT_EQ(buf, std::string(3, '\0'));

  std::atomic<uint32_t> c{0};
  EXPECT_EQ(SNNewUint32(&c), 1u);
  EXPECT_EQ(AtomicDecUint32(&c), 0u);
  // The counter is already 0, so one more decrement wraps to the largest 32-bit value.
  EXPECT_EQ(AtomicDecUint32(&c), 4294967295u);

  corekit::StrMap m = NewStrMap("a:1, b:2,:x,c", ":", ",");
  // The blank before b stays part of its key, ":x" has no key and is dropped, and "c" has no
  // separator and gets an empty value.
  EXPECT_EQ(m, (corekit::StrMap{{"a", "1"}, {" b", "2"}, {"c", ""}}));

  auto table = MakeAlphabetMapBytes("xyz");
  EXPECT_EQ(table['y'], 1);
  EXPECT_EQ(table['a'], 255);
}

TEST(ConvertHelpers, SyncPoolReusesObjects) {
  int made = 0;
  auto pool = NewSyncPool<int>([&] {
    made++;
    return std::make_unique<int>(0);
  });
  auto a = pool->Get();
  // Kept only to compare addresses once ownership has gone back to the pool.
  int* raw = a.get();
  pool->Put(std::move(a));
  EXPECT_EQ(pool->Get().get(), raw);
  EXPECT_EQ(made, 1);
}

TEST(ConvertHelpers, ObjectNumbersAreUniqueAcrossThreads) {
  constexpr int kPer = 1000;
  // Each thread fills a vector of its own, so the only thing they share is the counter under test.
  std::vector<uint32_t> got[4];
  std::vector<std::thread> threads;
  for (auto& g : got) {
    threads.emplace_back([&g] {
      for (int i = 0; i < kPer; i++) g.push_back(NewObjectDNA());
    });
  }
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (auto& g : got) all.insert(g.begin(), g.end());
  // The set drops duplicates, so it reaches 4000 only if no number was handed out twice.
  EXPECT_EQ(all.size(), 4u * kPer);
  EXPECT_GT(NewObjectDNA64(), 0);
  EXPECT_NE(GetCurrentThreadID(), 0u);
}

}  // namespace
}  // namespace utils
