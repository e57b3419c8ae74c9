#include "corekit/sync_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace corekit {
namespace {

std::vector<std::string> Texts(const std::vector<std::any>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(std::any_cast<std::string>(v));
  return out;
}

ValueLess TextLess() {
  return [](const std::any& a, const std::any& b) {
    return std::any_cast<std::string>(a) < std::any_cast<std::string>(b);
  };
}

TEST(AnyKey, SameKindAndValueAreEqual) {
  auto obj = std::make_shared<Object>();
  Error err = NewError("x");
  struct Case {
    const char* name;
    std::any a, b;
    bool equal;
  } cases[] = {
      {"int", int64_t{5}, 5, true},
      {"int vs uint", int64_t{5}, uint64_t{5}, false},
      {"text", std::string("a"), "a", true},
      {"text vs bytes", std::string("a"), Bytes(std::string("a")), false},
      {"bytes", Bytes(std::string("a")), Bytes(std::string("a")), true},
      {"float", 1.5, 1.5f, true},
      {"object identity", obj, ObjectPtr(obj), true},
      {"other object", obj, std::make_shared<Object>(), false},
      {"error identity", err, err, true},
      {"same text other error", err, NewError("x"), false},
      {"none", std::any(), std::any(), true},
      {"none vs zero", std::any(), int64_t{0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::any a = CanonicalAny(c.a), b = CanonicalAny(c.b);
    EXPECT_EQ(AnyEqual(a, b), c.equal);
    if (c.equal) {
      EXPECT_EQ(AnyHash(a), AnyHash(b));
    }
  }
  struct Opaque {};
  EXPECT_THROW(AnyHash(Opaque{}), std::invalid_argument);
}

TEST(SyncMap, GetStoreAndRemove) {
  SyncMap m;
  EXPECT_EQ(std::any_cast<int64_t>(m.Get("a", int64_t{7})), 7);
  m.Set("a", std::any());
  EXPECT_FALSE(m.Get("a", int64_t{7}).has_value());  // present, holding none
  m.Store("n", 5);
  EXPECT_EQ(std::any_cast<int64_t>(m.Get("n", 0)), 5);
  EXPECT_TRUE(m.Contain("n"));
  EXPECT_EQ(m.AsInt32("n", 9), 5);
  EXPECT_EQ(m.AsInt32("missing", 9), 9);
  EXPECT_EQ(m.AsString("n", "d"), "5");
  EXPECT_EQ(m.AsString("missing", "d"), "d");
  EXPECT_EQ(m.Count(), 2);
  auto [v, ok] = m.RemoveAndGet("n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::any_cast<int64_t>(v), 5);
  EXPECT_FALSE(m.RemoveEx("n"));
  EXPECT_TRUE(m.RemoveEx("a"));
  EXPECT_EQ(m.Count(), 0);
}

TEST(SyncMap, LoadOrStoreFunc2CreatesOnlyWhenAbsent) {
  SyncMap m;
  int created = 0, discarded = 0;
  auto create = [&] {
    ++created;
    return std::any(std::string("new"));
  };
  auto discard = [&](const std::any&) { ++discarded; };
  auto [v1, loaded1] = m.LoadOrStoreFunc2("k", create, discard);
  EXPECT_FALSE(loaded1);
  EXPECT_EQ(std::any_cast<std::string>(v1), "new");
  auto [v2, loaded2] = m.LoadOrStoreFunc2("k", create, discard);
  EXPECT_TRUE(loaded2);
  EXPECT_EQ(std::any_cast<std::string>(v2), "new");
  EXPECT_EQ(created, 1);
  EXPECT_EQ(discarded, 0);
  auto [v3, loaded3] = m.LoadOrStore("k", std::string("other"));
  EXPECT_TRUE(loaded3);
  EXPECT_EQ(std::any_cast<std::string>(v3), "new");
}

TEST(SyncMap, RacingCreatorsAgreeAndLosersDiscard) {
  for (int round = 0; round < 20; ++round) {
    SyncMap m;
    std::atomic<int> discarded{0}, fresh{0};
    std::vector<std::any> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        auto [v, loaded] = m.LoadOrStoreFunc2(
            "k", [t] { return std::any(int64_t{t}); }, [&](const std::any&) { ++discarded; });
        if (!loaded) ++fresh;
        results[t] = v;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(fresh.load(), 1);
    for (const auto& r : results) EXPECT_TRUE(AnyEqual(r, m.Get("k", std::any())));
    EXPECT_LE(discarded.load(), 7);
  }
}

TEST(SyncMap, ListingsFilterAndSort) {
  SyncMap m;
  m.Store("k1", "b");
  m.Store("k2", "a");
  m.Store("k3", 3);
  m.Store("k4", "c");
  auto only_texts = [](const std::any&, const std::any& v) { return v.type() == typeid(std::string); };
  EXPECT_EQ(Texts(m.ListEx(only_texts, TextLess())), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.List().size(), 4u);
  EXPECT_EQ(m.CountFunc(only_texts), 3);
  EXPECT_EQ(std::any_cast<std::string>(m.PickFirst(only_texts, TextLess())), "a");
  EXPECT_FALSE(m.PickFirst([](const std::any&, const std::any&) { return false; }, nullptr).has_value());

  EXPECT_EQ(m.ValAsString(",", nullptr, nullptr).size(), 5u);  // 3 texts, 2 separators, no 3
  EXPECT_EQ(m.ValAsString2(",", nullptr, 0), "a,b,c");
  EXPECT_EQ(m.ValAsString2("|", nullptr, 1), "c|b|a");
  SyncMap empty;
  EXPECT_EQ(empty.ValAsString(",", nullptr, nullptr), "");
}

TEST(SyncMap, ListRangeModes) {
  SyncMap m;
  for (int64_t i = 1; i <= 5; ++i) m.Store(i, i * 10);
  auto by_key_desc = [](const std::any& ka, const std::any&, const std::any& kb, const std::any&) {
    return std::any_cast<int64_t>(ka) > std::any_cast<int64_t>(kb);
  };
  auto odd = [](const std::any& k, const std::any&) { return std::any_cast<int64_t>(k) % 2 == 1; };
  std::vector<int64_t> keys;
  auto record_stop_after_two = [&](const std::any& k, const std::any&) {
    keys.push_back(std::any_cast<int64_t>(k));
    return keys.size() < 2;
  };

  m.ListRangeV2(odd, by_key_desc, record_stop_after_two);
  EXPECT_EQ(keys, (std::vector<int64_t>{5, 3}));

  keys.clear();
  m.ListRangeV3(0, 0, odd, nullptr, record_stop_after_two);
  EXPECT_EQ(keys.size(), 2u);  // stops; the filter is not used

  keys.clear();
  m.ListRangeV3(1, 0, odd, nullptr, record_stop_after_two);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<int64_t>{1, 3, 5}));  // false answers do not stop it

  keys.clear();
  m.ListRangeV3(1, 1, nullptr, by_key_desc, record_stop_after_two);
  EXPECT_EQ(keys, (std::vector<int64_t>{5, 4}));
}

TEST(SyncMap, SortSurvivesAnOrderingThatCallsEqualValuesLess) {
  SyncMap m;
  for (int64_t i = 0; i < 200; ++i) m.Store(i, i % 3);
  auto le = [](const std::any& a, const std::any& b) {
    return std::any_cast<int64_t>(a) <= std::any_cast<int64_t>(b);
  };
  auto sorted = m.ListSorted(le);
  ASSERT_EQ(sorted.size(), 200u);
  EXPECT_EQ(std::any_cast<int64_t>(sorted.front()), 0);
  EXPECT_EQ(std::any_cast<int64_t>(sorted.back()), 2);
}

TEST(SyncMap, BatchSetFromStrSplitsAtFirstEquals) {
  SyncMap m;
  m.BatchSetFromStr("a=1;b=2=3;c;");
  EXPECT_EQ(m.AsString("a", "-"), "1");
  EXPECT_EQ(m.AsString("b", "-"), "2=3");
  EXPECT_EQ(m.AsString("c", "-"), "");
  EXPECT_TRUE(m.Contain(""));
  EXPECT_EQ(m.Count(), 4);
}

TEST(SyncMap, ClearAndRangeWhileOtherThreadsWrite) {
  SyncMap m;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int64_t i = 0; !done.load(); i = (i + 1) % 1000) {
      m.Store(i, i);
      m.Remove(i + 500);
    }
  });
  for (int round = 0; round < 200; ++round) {
    int64_t seen = 0;
    m.Range([&](const std::any& k, const std::any& v) {
      EXPECT_EQ(std::any_cast<int64_t>(k), std::any_cast<int64_t>(v));
      ++seen;
      if (seen % 7 == 0) m.Remove(k);  // the visitor may change the map
      return true;
    });
    m.ListEx(nullptr, [](const std::any& a, const std::any& b) {
      return std::any_cast<int64_t>(a) < std::any_cast<int64_t>(b);
    });
  }
  done = true;
  writer.join();
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
}

}  // namespace
}  // namespace corekit
