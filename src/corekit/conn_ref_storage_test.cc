#include "corekit/conn_ref_storage.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/values.h"

namespace corekit {
namespace {

using tasks::Eventually;

struct Conn : Object, Closer, ActionExecutor {
  explicit Conn(std::string key) : key(std::move(key)) {}
  Error Close() override {
    EXPECT_EQ(holders.load(), 0) << "closed while in use: " << key;
    closes.fetch_add(1);
    return NewError("ignored");
  }
  std::pair<std::any, Error> ExecuteAction(int64_t action, const Args& args) override {
    return {std::any(action + static_cast<int64_t>(args.size())), Error()};
  }
  const std::string key;
  std::atomic<int> closes{0};
  std::atomic<int> holders{0};
};

struct StatusConn : Conn, StatuGetter {
  using Conn::Conn;
  std::string GetStatus(const Args& args) override { return "up" + std::to_string(args.size()); }
};

struct Bare : Object {};

class ConnRefStorageTest : public ::testing::Test {
 protected:
  // Each close runs on a thread that holds its object: once only the list
  // of made objects holds them, every close has ended.
  bool CloseThreadsEnded() {
    std::lock_guard lock(mu);
    for (const auto& c : made) {
      if (c.use_count() != 1) return false;
    }
    return true;
  }

  std::shared_ptr<Conn> Of(const ObjectInnerRefPtr& ref) {
    std::any obj = ref->GetObject();
    return obj.has_value() ? std::dynamic_pointer_cast<Conn>(std::any_cast<ObjectPtr>(obj)) : nullptr;
  }

  std::mutex mu;
  std::vector<std::shared_ptr<Conn>> made;  // guarded by mu
  ConnectObjectRefStorage store{[this](const std::string& key) -> std::any {
    auto c = key.starts_with("st") ? std::make_shared<StatusConn>(key) : std::make_shared<Conn>(key);
    std::lock_guard lock(mu);
    made.push_back(c);
    return ObjectPtr(c);
  }};
};

TEST_F(ConnRefStorageTest, OneObjectPerKeyClosedOnceAfterLastRelease) {
  ObjectInnerRefPtr a = store.CheckGetRef("k=1");
  ObjectInnerRefPtr b = store.CheckGetRef("k=1");
  ObjectInnerRefPtr c = store.CheckGetRef("k=2");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(a->ConnStr(), "k=1");
  ASSERT_EQ(made.size(), 2u);
  std::shared_ptr<Conn> obj = Of(a);

  EXPECT_EQ(a->ReleaseRef(), 0);
  EXPECT_EQ(Of(a), obj);
  EXPECT_EQ(store.GetStatus({}), "connstr:k=1\nref:1\n\nconnstr:k=2\nref:1\n\n");
  EXPECT_EQ(a->ReleaseRef(), 1);
  EXPECT_FALSE(a->GetObject().has_value());
  testing::internal::CaptureStderr();
  EXPECT_EQ(a->ReleaseRef(), 0) << "one release too many";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[BUG][k=1]ReleaseRef: no reference left\r\n");
  EXPECT_EQ(a->RefCount(), 0);
  ASSERT_TRUE(Eventually([&] { return obj->closes.load() == 1; }));
  EXPECT_EQ(store.GetStatus({}), "connstr:k=2\nref:1\n\n");

  // A later ask for the key makes a new object.
  ObjectInnerRefPtr again = store.CheckGetRef("k=1");
  EXPECT_NE(again, a);
  EXPECT_NE(Of(again), obj);
  store.ReleaseRef(again);
  store.ReleaseRef(c);
  obj.reset();
  ASSERT_TRUE(Eventually([&] { return Of(c) == nullptr && CloseThreadsEnded(); }));
  ASSERT_EQ(made.size(), 3u);
  for (const auto& m : made) EXPECT_EQ(m->closes.load(), 1) << m->key;
}

TEST_F(ConnRefStorageTest, CapabilitiesAreForwardedOrUnsupported) {
  ObjectInnerRefPtr ref = store.CheckGetRef("st=1");
  auto [v, err] = ref->ExecuteAction(40, MakeArgs(1, 2));
  EXPECT_FALSE(err);
  EXPECT_EQ(std::any_cast<int64_t>(v), 42);
  EXPECT_TRUE(ref->CheckStart() == ErrUnsupported);
  EXPECT_EQ(ref->GetStatus(MakeArgs(1)), "up1");
  store.ReleaseRef(ref);

  ConnectObjectRefStorage empty([](const std::string&) { return std::any(); });
  ObjectInnerRefPtr none = empty.CheckGetRef("x");
  EXPECT_EQ(none->RefCount(), 1);
  EXPECT_TRUE(none->CheckStart() == ErrUnsupported);
  EXPECT_TRUE(none->ExecuteAction(1, {}).second == ErrUnsupported);
  EXPECT_EQ(none->GetStatus({}), "");
  EXPECT_EQ(none->ReleaseRef(), 1);

  ConnectObjectRefStorage bare([](const std::string&) { return std::any(ObjectPtr(std::make_shared<Bare>())); });
  EXPECT_EQ(bare.CheckGetRef("y")->ReleaseRef(), 1);
}

TEST_F(ConnRefStorageTest, StatusListsKeysInByteOrderWithStatusWhereOffered) {
  auto b = store.CheckGetRef("b");
  auto a = store.CheckGetRef("st-a");
  auto s = store.CheckGetRef("st-a");
  EXPECT_EQ(store.GetStatus(MakeArgs("x", "y")), "connstr:b\nref:1\n\nconnstr:st-a\nref:2\n:status:up2\n\n");
  for (auto* r : {&a, &s, &b}) store.ReleaseRef(*r);
}

TEST_F(ConnRefStorageTest, StatusMasksPasswordsInKeys) {
  auto r = store.CheckGetRef("addr=h%3A1&pass=s%26cret&password=x&passes=kept&user=u");
  EXPECT_EQ(store.GetStatus({}), "connstr:addr=h%3A1&pass=****&password=****&passes=kept&user=u\nref:1\n\n");
  store.ReleaseRef(r);
}

TEST_F(ConnRefStorageTest, RangeFiltersSortsAndStops) {
  std::vector<ObjectInnerRefPtr> refs;
  for (std::string k : {"c", "a", "d", "b"}) refs.push_back(store.CheckGetRef(k));
  auto key = [](const std::any& o) { return std::dynamic_pointer_cast<Conn>(std::any_cast<ObjectPtr>(o))->key; };
  std::vector<std::string> seen;
  store.Range([&](const std::any& o) { return key(o) != "d"; },
              [&](const std::any& x, const std::any& y) { return key(x) < key(y); },
              [&](const std::any& o) {
                seen.push_back(key(o));
                return true;
              });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  seen.clear();
  store.Range(nullptr, nullptr, [&](const std::any& o) {
    seen.push_back(key(o));
    return false;
  });
  EXPECT_EQ(seen.size(), 1u);
  store.Range(nullptr, nullptr, nullptr);
  for (auto& r : refs) store.ReleaseRef(r);
}

// Users take and release few keys from many threads: two objects of one
// key are never in use at once, no object closes while in use, and every
// object closes exactly once.
TEST_F(ConnRefStorageTest, StressKeepsOneObjectPerKeyAndClosesEachOnce) {
  const std::vector<std::string> keys = {"a", "b", "c"};
  std::map<std::string, std::pair<std::mutex, std::map<Conn*, int>>> inUse;
  for (const auto& k : keys) inUse[k];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; i++) {
        const std::string& key = keys[(i + t) % keys.size()];
        ObjectInnerRefPtr ref = store.CheckGetRef(key);
        std::shared_ptr<Conn> obj = Of(ref);
        ASSERT_NE(obj, nullptr);
        obj->holders.fetch_add(1);
        {
          auto& [m, objs] = inUse[key];
          std::lock_guard lock(m);
          objs[obj.get()]++;
          EXPECT_EQ(objs.size(), 1u) << "two objects in use for " << key;
        }
        if (i % 3 == 0) std::this_thread::yield();
        {
          auto& [m, objs] = inUse[key];
          std::lock_guard lock(m);
          if (--objs[obj.get()] == 0) objs.erase(obj.get());
        }
        obj->holders.fetch_sub(1);
        ref->ReleaseRef();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(store.GetStatus({}), "");
  ASSERT_TRUE(Eventually([&] { return CloseThreadsEnded(); }));
  std::lock_guard lock(mu);
  for (const auto& c : made) EXPECT_EQ(c->closes.load(), 1);
  EXPECT_GT(made.size(), keys.size());
}

}  // namespace
}  // namespace corekit
