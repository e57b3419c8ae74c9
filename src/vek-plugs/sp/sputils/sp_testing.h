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

// Every object made, newest last.
inline std::vector<std::shared_ptr<SubOnlyNode>>& Made() {
  static auto& made = *new std::vector<std::shared_ptr<SubOnlyNode>>();
  return made;
}

inline void RegisterTestNodes() {
  static const bool once = [] {
    EXPECT_FALSE(RegisterSpType({"sp.testnode"},
                                {"addr", "opt", "connrand"},
                                ListedKeys({"addr", "opt", "connrand"}), [](const std::string& key) {
      auto n = std::make_shared<TestNode>(key);
      Made().push_back(n);
      return std::any(corekit::ObjectPtr(n));
    }));
    EXPECT_FALSE(RegisterSpType({"sp.testsubonly"}, {"addr"}, ListedKeys({"addr"}), [](const std::string& key) {
      auto n = std::make_shared<SubOnlyNode>(key);
      Made().push_back(n);
      return std::any(corekit::ObjectPtr(n));
    }));
    return true;
  }();
  (void)once;
}

// The newest object made, as T.
template <class T = TestNode>
std::shared_ptr<T> Newest() {
  return Made().empty() ? nullptr : std::dynamic_pointer_cast<T>(Made().back());
}

}  // namespace sputils::testing
