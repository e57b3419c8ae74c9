// Test stream objects of the handles' tests: "sp.testnode" (key "addr",
// "opt", "connrand") publishes and subscribes through a core hub, starts,
// reports a status, executes actions and, with "opt", gives that text as
// its publish option; "sp.testsubonly" (key "addr") only subscribes.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/capabilities.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils::testing {

class SubOnlyNode : public corekit::Object, public subpub::ISubA {
 public:
  explicit SubOnlyNode(const std::string& key) { conf.URLFormDecode(key); }
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override {
    hub.Sub(id, topic, std::move(fn));
  }
  bool Unsub(const std::string& id, const std::string& topic) override { return hub.Unsub(id, topic); }

  corekit::StrMap conf;
  subpub::Subchannel hub;
};

class TestNode : public SubOnlyNode,
                 public subpub::IPub,
                 public corekit::CheckEngineStarter,
                 public corekit::StatuGetter,
                 public corekit::ActionExecutor,
                 public corekit::Closer,
                 public ArgsConverter {
 public:
  using SubOnlyNode::SubOnlyNode;
  struct Sent {
    std::string topic;
    corekit::Args args;
  };

  int64_t Pub(const std::string& topic, int64_t, const corekit::Args& args) override {
    std::lock_guard lock(mu);
    sent.push_back({topic, args});
    return 1;
  }
  corekit::Error CheckStart() override {
    starts++;
    hub.Pub(kTopicNotify, 0, corekit::MakeArgs(kMsgStarted));
    return {};
  }
  std::string GetStatus(const corekit::Args&) override { return "node:" + conf.StringByName("addr", ""); }
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t action, const corekit::Args&) override {
    return {std::any(action * 10), {}};
  }
  corekit::Error Close() override {
    closed = true;
    return {};
  }
  std::any ConvertArgs(int64_t, const corekit::StrMap& m) override {
    return m.count("opt") ? std::any(m.at("opt")) : std::any();
  }

  std::vector<Sent> Taken() {
    std::lock_guard lock(mu);
    return sent;
  }

  std::atomic<int> starts{0};
  std::atomic<bool> closed{false};

 private:
  std::mutex mu;
  std::vector<Sent> sent;  // guarded by mu
};

// Every object made, newest last. Lane threads make objects while a test
// looks them up: the list is only reached through these functions.
struct MadeList {
  std::mutex mu;
  std::vector<std::shared_ptr<SubOnlyNode>> nodes;  // guarded by mu
};
inline MadeList& madeList() {
  static auto& made = *new MadeList();
  return made;
}
inline void Keep(std::shared_ptr<SubOnlyNode> n) {
  std::lock_guard lock(madeList().mu);
  madeList().nodes.push_back(std::move(n));
}
// A copy of the list.
inline std::vector<std::shared_ptr<SubOnlyNode>> Made() {
  std::lock_guard lock(madeList().mu);
  return madeList().nodes;
}

inline void RegisterTestNodes() {
  static const bool once = [] {
    EXPECT_FALSE(RegisterSpType({"sp.testnode"},
                                {"addr", "opt", "connrand"},
                                ListedKeys({"addr", "opt", "connrand"}), [](const std::string& key) {
      auto n = std::make_shared<TestNode>(key);
      Keep(n);
      return std::any(corekit::ObjectPtr(n));
    }));
    EXPECT_FALSE(RegisterSpType({"sp.testsubonly"}, {"addr"}, ListedKeys({"addr"}), [](const std::string& key) {
      auto n = std::make_shared<SubOnlyNode>(key);
      Keep(n);
      return std::any(corekit::ObjectPtr(n));
    }));
    return true;
  }();
  (void)once;
}

// The newest object made (with the given "addr", if any), as T.
template <class T = TestNode>
std::shared_ptr<T> Newest(const std::string& addr = "") {
  const auto made = Made();
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (addr.empty() || (*it)->conf.StringByName("addr", "") == addr) return std::dynamic_pointer_cast<T>(*it);
  }
  return nullptr;
}

}  // namespace sputils::testing
