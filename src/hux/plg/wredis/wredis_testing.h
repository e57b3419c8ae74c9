// Test helpers of the Redis plugins: a recorder of what a subscriber
// callback or an output plugin gets, one line per call ("topic|payload"
// for data, "topic|tag:N" for a subscription notice), the server's
// command counts, and a publish repeated until it has arrived (a pattern
// subscription is served a moment after it is asked for).
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/factory/factory.h"
#include "corekit/tasks/test_waits.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/subscribe_center_caps.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/wredis/register.h"
#include "vek-plugs/sp/redis/redis_client.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace wredis::testing {

inline wrapper::SuperValue Tree(std::string_view json) { return wrapper::NewSVFromBuf(json).first; }

class Recorder : public corekit::Object, public plgbase::IDispatchData {
 public:
  void Note(const std::string& topic, const std::any& data, const std::any& tag) { lines_->Note(topic, data, tag); }
  // The callback keeps the lines it writes to: messages published until
  // one was seen may still be delivered after a test's recorder is gone.
  utils::SubscribeCallBack Callback() {
    return [lines = lines_](const std::any&, const std::string& ch, const std::any&, const std::any& data,
                            const std::any& tag, bool&) {
      lines->Note(ch, data, tag);
      return true;
    };
  }
  corekit::Error DispatchData(const std::string& topic, const std::any&, const std::any& data,
                              const std::any& tag) override {
    Note(topic, data, tag);
    return {};
  }
  int Count(const std::string& line) {
    std::lock_guard lock(lines_->mu);
    int n = 0;
    for (const auto& l : lines_->lines) n += l == line ? 1 : 0;
    return n;
  }
  bool Has(const std::string& line) { return Count(line) > 0; }
  std::vector<std::string> Lines() {
    std::lock_guard lock(lines_->mu);
    return lines_->lines;
  }

 private:
  struct Book {
    void Note(const std::string& topic, const std::any& data, const std::any& tag) {
      std::string line = topic + "|";
      if (const auto* b = std::any_cast<corekit::Bytes>(&data)) {
        line += b->str();
      } else if (const auto* t = std::any_cast<int64_t>(&tag)) {
        line += "tag:" + std::to_string(*t);
      }
      std::lock_guard lock(mu);
      lines.push_back(std::move(line));
    }
    std::mutex mu;
    std::vector<std::string> lines;  // guarded by mu
  };
  const std::shared_ptr<Book> lines_ = std::make_shared<Book>();
};

// The package's types and "wredis.testsink" (a Recorder), once per program.
inline void RegisterOnce() {
  static const bool once = [] {
    Register();
    factory::RegisterCreateFunc("wredis.testsink", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<Recorder>())), corekit::Error()};
    });
    return true;
  }();
  (void)once;
}

// How many times the server ran the command ("psubscribe"), from INFO
// commandstats; for a server of the test's own.
inline int64_t CommandCalls(redis::RedisClient& c, const std::string& cmd) {
  const std::string text = c.Do({"INFO", "commandstats"}).first.str;
  const std::string key = "cmdstat_" + cmd + ":calls=";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + key.size()));
}

// Publishes payload on channel until the recorder holds want.
inline bool PublishUntil(redis::RedisClient& c, const std::string& channel, const std::string& payload,
                         Recorder& rec, const std::string& want) {
  return tasks::Eventually([&] {
    c.Do({"PUBLISH", channel, payload});
    return tasks::Eventually([&] { return rec.Has(want); }, std::chrono::milliseconds(100));
  });
}

}  // namespace wredis::testing
