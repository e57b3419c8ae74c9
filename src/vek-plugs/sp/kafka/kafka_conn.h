// The Kafka connections of a node over librdkafka: a consumer connection
// whose partition consumers each read one topic's partition from its
// newest offset on a thread of their own, and a synchronous producer
// acknowledged by all in-sync replicas whose sends wait at most kSendWait.
// Other settings are the library's.
//
// Thread-safe; hold them in shared_ptr.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "vek-plugs/sp/sputils/hub_client.h"

namespace kafka {

// How long making a connection waits for the brokers' first answer
// unless the node says otherwise.
inline constexpr corekit::Duration kConnectWait = 10 * corekit::Second;
// How long a send waits for the brokers' acknowledgement.
inline constexpr corekit::Duration kSendWait = 10 * corekit::Second;

// Told of what goes wrong at the connection level (a broker refusing or
// gone), on the library's threads, while the connection is made and after.
using FailureFunc = std::function<void(const corekit::Error&)>;
// Told each line the library logs (its facility, the line), in its stead.
using LogFunc = std::function<void(const std::string& facility, const std::string& line)>;
struct Reports {
  FailureFunc onFailure;
  LogFunc onLog;
};
struct FailureSink;

// Serves a client's callbacks until stopped.
class Poller {
 public:
  explicit Poller(void* rk);
  ~Poller();
  void Stop();

 private:
  std::atomic<bool> stop{false};
  std::thread thread;
};

class ConsumerConn;

// Reads partition 0 of one topic; the thread ends when the handle or its
// connection is closed.
class PartitionConsumer : public sputils::TopicHandle {
 public:
  ~PartitionConsumer() override;
  corekit::Error Close() override;
  const std::string& Topic() const { return topic; }
  // Whether it belongs to the connection and still reads.
  bool ReadsFor(const ConsumerConn* c) const { return conn.get() == c && !stopped.load(); }

  struct Hooks {
    std::function<void(const std::string& topic, const corekit::Bytes& value)> onMessage;
    std::function<void(const std::string& topic)> onStart, onEnd;
  };

 private:
  friend class ConsumerConn;
  PartitionConsumer(std::shared_ptr<ConsumerConn> conn, std::string topic, void* rkt)
      : conn(std::move(conn)), topic(std::move(topic)), rkt(rkt) {}
  void run(Hooks hooks);

  const std::shared_ptr<ConsumerConn> conn;
  const std::string topic;
  void* const rkt;  // rd_kafka_topic_t
  std::atomic<bool> stopped{false};
  std::mutex mu;
  std::thread reader;  // guarded by mu
};

class ConsumerConn : public std::enable_shared_from_this<ConsumerConn> {
 public:
  // Connects to the broker list ("," separated) and waits for its first
  // answer at most wait.
  static std::pair<std::shared_ptr<ConsumerConn>, corekit::Error> Make(const std::string& brokers,
                                                                       corekit::Duration wait, Reports to);
  ~ConsumerConn();
  // A reader of the topic's partition 0 from its newest offset.
  std::pair<std::shared_ptr<PartitionConsumer>, corekit::Error> ConsumePartition(const std::string& topic,
                                                                                 PartitionConsumer::Hooks hooks);
  // Ends every partition consumer's reading and waits for their threads.
  void Close();

 private:
  friend class PartitionConsumer;
  ConsumerConn(void* rk, std::unique_ptr<FailureSink> onFailure);
  void* const rk;  // rd_kafka_t
  const std::unique_ptr<FailureSink> onFailure;  // the library's opaque
  Poller poller;
  std::mutex mu;
  std::vector<std::weak_ptr<PartitionConsumer>> readers;  // guarded by mu
  bool closed = false;                                    // guarded by mu
};

class SyncProducer {
 public:
  static std::pair<std::shared_ptr<SyncProducer>, corekit::Error> Make(const std::string& brokers,
                                                                       corekit::Duration wait, Reports to);
  // Fails queued and unfinished sends and stops the delivery thread.
  ~SyncProducer();
  // Returns once the brokers acknowledged (none) or refused the message,
  // or when kSendWait passed without their answer.
  corekit::Error Send(const std::string& topic, std::string_view value);
  // Fails what is queued or in flight, so that every Send returns.
  void Purge();

  struct Pending;

 private:
  SyncProducer(void* rk, std::unique_ptr<FailureSink> onFailure);
  void* const rk;  // rd_kafka_t
  const std::unique_ptr<FailureSink> onFailure;  // the library's opaque
  Poller poller;
};

}  // namespace kafka
