/*
 * Exercises SyncInstance through its callbacks: the create function makes an object from a text,
 * the init function turns that object into the view that Exec callbacks receive, and the final
 * function sees the view when the object is dropped. Backend counts its closings and Made keeps
 * what it created, so the tests can inspect objects the instance has already let go. The last two
 * tests hold one thread inside a callback by means of promises and observe the instance from
 * another thread.
 */
#include "pkg/vekcomm/sync_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/conn_ref_storage.h"

namespace vekcomm {
namespace {

// An object made from a text, closed at most once.
struct Backend : corekit::Object, corekit::Closer {
  explicit Backend(std::string conf) : conf(std::move(conf)) {}
  corekit::Error Close() override {
    ++closed;
    return {};
  }
  std::string conf;
  int closed = 0;
};

using View = std::shared_ptr<Backend>;

struct Made {
  // Holding a second owner here keeps a dropped object alive, so its closed count can still be
  // read afterwards.
  std::vector<std::shared_ptr<Backend>> objects;
  std::pair<std::any, corekit::Error> Create(const std::string& conf) {
    // Returns before push_back, so failed attempts leave the list unchanged and do not count in
    // its size.
    if (conf == "fail") return {{}, corekit::NewError("cannot make")};
    objects.push_back(std::make_shared<Backend>(conf));
    // The any must hold exactly a corekit::ObjectPtr: ViewOf casts to that type, and any_cast
    // throws for a shared_ptr<Backend>.
    return {corekit::ObjectPtr(objects.back()), {}};
  }
};

SyncInstance<View>::InitFunc ViewOf() {
  return [](const std::any& obj) { return std::dynamic_pointer_cast<Backend>(std::any_cast<corekit::ObjectPtr>(obj)); };
}

TEST(SyncInstance, RemakesOnlyWhenTheTextChanges) {
  Made made;
  std::vector<std::string> finals;
  SyncInstance<View> s(WithCreateFunc<View>([&](const std::string& c) { return made.Create(c); }),
                       WithInitFunc<View>(ViewOf()), WithFinalFunc<View>([&](View& v) { finals.push_back(v->conf); }));
  EXPECT_FALSE(s.Valid());
  EXPECT_EQ(s.UpdateConf("a"), (std::pair<bool, corekit::Error>{true, {}}));
  // The object for "a" exists and the text is the same, so nothing is made and the flag is false.
  auto again = s.UpdateConf("a");
  EXPECT_FALSE(again.first);
  EXPECT_EQ(made.objects.size(), 1u);
  EXPECT_EQ(s.ExecWithI64([](View& v) { return static_cast<int64_t>(v->conf.size()); }), 1);

  EXPECT_TRUE(s.UpdateConf("b").first);
  EXPECT_EQ(made.objects[0]->closed, 1) << "the old object goes before the new one is made";
  EXPECT_EQ(finals, std::vector<std::string>{"a"});
  EXPECT_EQ(s.GetConf(), "b");

  // A failed creation still counts as a change: the object for "b" is gone and the new text is
  // kept, though no object stands behind it.
  auto [changed, err] = s.UpdateConf("fail");
  EXPECT_TRUE(changed);
  EXPECT_EQ(err.Error(), "cannot make");
  EXPECT_FALSE(s.Valid());
  EXPECT_EQ(s.GetConf(), "fail");
  // An equal text is skipped only while there is an object; after a failure the create function
  // runs again and reports its error again.
  EXPECT_EQ(s.UpdateConf("fail").second.Error(), "cannot make") << "the same text tries again";

  EXPECT_TRUE(s.UpdateConf("c").first);
  EXPECT_EQ(s.UpdateConf(""), (std::pair<bool, corekit::Error>{true, {}}));
  EXPECT_FALSE(s.Valid());
  EXPECT_EQ(made.objects.back()->closed, 1);

  EXPECT_TRUE(s.UpdateConf("d").first);
  s.Close();
  EXPECT_FALSE(s.Valid());
  EXPECT_TRUE(s.UpdateConf("d").first) << "after Close the same text makes the object again";
  EXPECT_EQ(made.objects.back()->conf, "d");
  // The five are "a", "b", "c" and "d" twice; the repeated "a" made nothing and "fail" was never
  // recorded.
  EXPECT_EQ(made.objects.size(), 5u);
}

// UpdateConf is never called here, so the create function does not run either. Each Exec variant
// must then return its own fallback: false, ErrInstanceInvalid, or the pair of 0 and false.
TEST(SyncInstance, CallbacksAreSkippedWithoutAnObject) {
  SyncInstance<View> s(WithCreateFunc<View>([](const std::string&) {
    return std::pair<std::any, corekit::Error>{{}, corekit::NewError("no")};
  }));
  bool called = false;
  EXPECT_FALSE(s.ExecObj([&](const std::any&) { called = true; }));
  s.Exec([&](View&) { called = true; });
  // The single = is intended: the callback would both record that it ran and return true, so
  // either effect would expose a call.
  EXPECT_FALSE(s.ExecWithBool([&](View&) { return called = true; }));
  EXPECT_EQ(s.ExecWithError([&](View&) { return corekit::Error(); }), ErrInstanceInvalid());
  EXPECT_EQ(s.ExecWithStrErr([&](View&) {
               return std::pair<std::string, corekit::Error>{"x", {}};
             }).second,
            ErrInstanceInvalid());
  EXPECT_EQ(s.ExecWithI64Err([&](View&) {
               return std::pair<int64_t, corekit::Error>{1, {}};
             }).second,
            ErrInstanceInvalid());
  EXPECT_EQ(s.ExecWithI64Bool([&](View&) {
    return std::pair<int64_t, bool>{1, true};
  }),
            (std::pair<int64_t, bool>{0, false}));
  EXPECT_FALSE(called);
}

// Whether callbacks run depends on the object, not on the view. With no init function the view
// stays a null pointer, yet the callback is still called, so such callbacks must not dereference
// it.
TEST(SyncInstance, ObjectWithoutInitGivesAnEmptyView) {
  Made made;
  SyncInstance<View> s(WithCreateFunc<View>([&](const std::string& c) { return made.Create(c); }));
  ASSERT_FALSE(s.UpdateConf("x").second);
  EXPECT_TRUE(s.ExecWithBool([](View& v) { return v == nullptr; }));
  EXPECT_TRUE(s.ExecObj([](const std::any& obj) { EXPECT_TRUE(corekit::ObjectOf(obj)); }));
}

TEST(SyncInstance, DefaultCreationFailsForAnUnknownClass) {
  SyncInstance<View> s;
  auto [changed, err] = s.UpdateConf("class=nothing-here&addr=x");
  EXPECT_TRUE(changed);
  // The name after "class=" reappears in the error text, behind the "instance." prefix.
  EXPECT_EQ(err.Error(), "[instance.nothing-here]未注册创建方法");
}

// When the object is a counted reference from a store, closing the instance gives back its one
// reference and leaves the backend open for other holders.
TEST(SyncInstance, SharedReferenceIsReleasedNotClosed) {
  auto backend = std::make_shared<Backend>("shared");
  corekit::ConnectObjectRefStorage store([&](const std::string&) { return std::any(corekit::ObjectPtr(backend)); });
  SyncInstance<View> s(WithCreateFunc<View>([&](const std::string& key) {
    return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(store.CheckGetRef(key)), {}};
  }));
  ASSERT_FALSE(s.UpdateConf("k").second);
  // Taken before Close, so there are two holders, the instance and this variable; the count can
  // then be seen to fall from 2 to 1.
  corekit::ObjectInnerRefPtr other = store.CheckGetRef("k");
  EXPECT_EQ(other->RefCount(), 2);
  s.Close();
  EXPECT_EQ(other->RefCount(), 1) << "one reference dropped";
  EXPECT_EQ(backend->closed, 0);
}

// The create function blocks in the middle of UpdateConf, and GetConf must answer with its marker
// text meanwhile. If it waited instead, this thread would never reach proceed.set_value and the
// test would hang.
TEST(SyncInstance, GetConfDoesNotWaitForAChange) {
  std::promise<void> entered;
  std::promise<void> proceed;
  std::shared_future<void> go = proceed.get_future().share();
  SyncInstance<View> s(WithCreateFunc<View>([&](const std::string&) {
    // A promise can be set only once, so a second run of the create function would throw here.
    entered.set_value();
    go.wait();
    return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<Backend>("late")), {}};
  }));
  std::thread change([&] { s.UpdateConf("slow"); });
  // Without this wait GetConf could run before the change had begun and would not meet the busy
  // state.
  entered.get_future().wait();
  EXPECT_EQ(s.GetConf(), "ERR:Dead Lock");
  proceed.set_value();
  change.join();
  EXPECT_EQ(s.GetConf(), "slow");
  EXPECT_TRUE(s.Valid());
}

TEST(SyncInstance, ChangeWaitsForRunningCallbacks) {
  Made made;
  SyncInstance<View> s(WithCreateFunc<View>([&](const std::string& c) { return made.Create(c); }),
                       WithInitFunc<View>(ViewOf()));
  ASSERT_FALSE(s.UpdateConf("first").second);
  std::promise<void> inside;
  std::promise<void> finish;
  std::shared_future<void> done = finish.get_future().share();
  std::string seen;
  std::thread reader([&] {
    // The callback stays inside Exec until finish is set, which keeps the instance in use while
    // the writer tries to replace the object.
    s.Exec([&](View& v) {
      inside.set_value();
      done.wait();
      seen = v->conf;
      EXPECT_EQ(v->closed, 0) << "the object is not released under a running command";
    });
  });
  // The writer may start only when the reader is inside its callback; otherwise it could replace
  // "first" before the reader gets in.
  inside.get_future().wait();
  std::thread writer([&] { s.UpdateConf("second"); });
  // The writer now waits for the reader; new readers would wait for the
  // writer, and GetConf says so without waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (s.GetConf() != "ERR:Dead Lock" && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Nothing signals that the writer has begun to wait, hence the polling above; its 30 second
  // limit makes a broken lock fail here rather than spin forever.
  EXPECT_EQ(s.GetConf(), "ERR:Dead Lock");
  finish.set_value();
  // The join also orders the reader's write to seen before the check below, so the string needs no
  // lock.
  reader.join();
  writer.join();
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(s.GetConf(), "second");
}

}  // namespace
}  // namespace vekcomm
