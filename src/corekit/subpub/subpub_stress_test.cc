// Many threads subscribe, unsubscribe and publish on both hubs at once: a
// callback never runs after its Unsub has returned, and callbacks that
// unsubscribe themselves do not hang.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "corekit/subpub/subchannel.h"
#include "corekit/subpub/subscribe.h"

namespace subpub {
namespace {

// One subscription's life: 1 while subscribed, 2 once Unsub returned.
struct Token {
  std::atomic<int> phase{0};
  std::atomic<int> calls{0};
};

class HubStressTest : public ::testing::Test {
 protected:
  template <class Hub>
  void Run(Hub& hub, const std::vector<std::string>& subTopics, const std::vector<std::string>& pubTopics) {
    std::atomic<bool> stop{false};
    std::atomic<int> late{0};
    std::atomic<int64_t> delivered{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 3; p++) {
      threads.emplace_back([&, p] {
        for (int i = 0; !stop.load(); i++) {
          delivered += hub.Pub(pubTopics[(i + p) % pubTopics.size()], 0, corekit::MakeArgs(i));
        }
      });
    }
    std::vector<std::thread> churners;
    for (int s = 0; s < 4; s++) {
      churners.emplace_back([&, s] {
        std::vector<std::unique_ptr<Token>> done;
        for (int i = 0; i < 400; i++) {
          const std::string id = "s" + std::to_string(s) + "-" + std::to_string(i % 7);
          const std::string& topic = subTopics[(i + s) % subTopics.size()];
          auto token = std::make_unique<Token>();
          Token* t = token.get();
          const bool selfUnsub = i % 5 == 0;
          t->phase = 1;
          hub.Sub(id, topic, [&, t, selfUnsub](const std::string& sid, const std::string&, const corekit::Args&) {
            if (t->phase.load() == 2) late++;
            t->calls++;
            std::this_thread::yield();
            if (t->phase.load() == 2) late++;
            if (selfUnsub) hub.Unsub(sid, topic);
            return true;
          });
          for (int k = 0; k < 1 + i % 3; k++) std::this_thread::yield();
          hub.Unsub(id, topic);
          t->phase = 2;
          done.push_back(std::move(token));
        }
      });
    }
    for (auto& c : churners) c.join();
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(delivered.load(), 0);
  }
};

TEST_F(HubStressTest, ExactTopicHub) {
  Subchannel hub;
  Run(hub, {"t0", "t1", "t2"}, {"t0", "t1", "t2"});
  EXPECT_EQ(hub.GetChannelCount(), 0);
}

TEST_F(HubStressTest, WildcardHub) {
  Subscribe hub;
  Run(hub, {"a/+", "a/#", "#", "a/b"}, {"a/b", "a/c", "b"});
  EXPECT_EQ(hub.Count(), 0);
  EXPECT_EQ(hub.Status(), "subtopic-n:0, channel:3, sess:0");
}

}  // namespace
}  // namespace subpub
