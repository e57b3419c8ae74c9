#include "hux/goutils/utils/queue_max.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utils {
namespace {

std::vector<int64_t> Ints(const std::vector<std::any>& values) {
  std::vector<int64_t> out;
  for (const auto& v : values) out.push_back(std::any_cast<int64_t>(v));
  return out;
}

TEST(QueueMax, LimitDropsOldestThroughTheRemovalCallback) {
  struct Case {
    const char* name;
    int64_t limit;
    std::vector<int64_t> kept, dropped;
  } cases[] = {
      {"limit 3", 3, {3, 4, 5}, {1, 2}},
      {"limit 0 keeps the last", 0, {5}, {1, 2, 3, 4}},
      {"negative keeps all", -1, {1, 2, 3, 4, 5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueueMax q;
    std::vector<int64_t> dropped;
    q.ConfigMaxQueueSize(c.limit).OnRemoveFunc = [&](QueueMax& owner, const std::any& v) {
      EXPECT_EQ(&owner, &q);
      dropped.push_back(std::any_cast<int64_t>(v));
    };
    EXPECT_EQ(q.GetMaxQueueSize(), c.limit);
    for (int64_t i = 1; i <= 5; ++i) q.Push(i);
    EXPECT_EQ(Ints(q.PeekAll()), c.kept);
    EXPECT_EQ(q.Count(), static_cast<int64_t>(c.kept.size()));
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST(QueueMax, PopPeekAndCursorWalk) {
  QueueMax q;
  q.ConfigMaxQueueSize(-1);
  EXPECT_FALSE(q.Pop().first);
  EXPECT_FALSE(q.FetchLast().has_value());
  for (int64_t i = 1; i <= 3; ++i) q.Push(i);
  std::vector<int64_t> removed;
  q.OnRemoveFunc = [&](QueueMax&, const std::any& v) { removed.push_back(std::any_cast<int64_t>(v)); };
  EXPECT_EQ(std::any_cast<int64_t>(q.FetchLast()), 3);
  EXPECT_EQ(std::any_cast<int64_t>(q.FetchPre()), 2);
  EXPECT_EQ(std::any_cast<int64_t>(q.FetchPre()), 1);
  EXPECT_FALSE(q.FetchPre().has_value());
  auto [found, oldest] = q.Peek();
  EXPECT_TRUE(found);
  EXPECT_EQ(std::any_cast<int64_t>(oldest), 1);
  auto [ok, v] = q.Pop();
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::any_cast<int64_t>(v), 1);
  EXPECT_EQ(removed, std::vector<int64_t>{1});
  EXPECT_EQ(Ints(q.PeekLast()), (std::vector<int64_t>{2, 3}));
}

TEST(QueueMax, CheckMatchNComparesNewestPairs) {
  QueueMax q;
  q.ConfigMaxQueueSize(-1);
  for (int64_t v : {9, 1, 1, 1}) q.Push(v);
  int calls = 0;
  auto same = [&](const std::any& older, const std::any& newer) {
    ++calls;
    return std::any_cast<int64_t>(older) == std::any_cast<int64_t>(newer);
  };
  EXPECT_TRUE(q.CheckMatchN(3, same));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(q.CheckMatchN(4, same));
  EXPECT_FALSE(q.CheckMatchN(5, same));  // fewer values than n
  calls = 0;
  EXPECT_FALSE(q.CheckMatchN(1, same));
  EXPECT_EQ(calls, 0);
}

TEST(QueueMax, RangeRemovesThroughTheCallback) {
  QueueMax q;
  q.ConfigMaxQueueSize(10);
  for (int64_t i = 1; i <= 4; ++i) q.Push(i);
  std::vector<int64_t> removed;
  q.OnRemoveFunc = [&](QueueMax&, const std::any& v) { removed.push_back(std::any_cast<int64_t>(v)); };
  q.Range([](int64_t, const std::any& v, bool& remove) {
    remove = std::any_cast<int64_t>(v) % 2 == 0;
    return true;
  });
  EXPECT_EQ(removed, (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(Ints(q.PeekAll()), (std::vector<int64_t>{1, 3}));
}

}  // namespace
}  // namespace utils
