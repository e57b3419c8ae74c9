#include "vek-plugs/sp/kafka/kafka_conn.h"

#include <librdkafka/rdkafka.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "corekit/catch_panic.h"
#include "corekit/format.h"

namespace kafka {
namespace {

rd_kafka_t* asRk(void* p) { return static_cast<rd_kafka_t*>(p); }
rd_kafka_topic_t* asRkt(void* p) { return static_cast<rd_kafka_topic_t*>(p); }

constexpr int kPollMs = 100;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

corekit::Error kafkaError(rd_kafka_resp_err_t e) { return corekit::Errorf("kafka: %s", rd_kafka_err2str(e)); }

}  // namespace

struct FailureSink {
  const Reports to;
  std::mutex mu;
  std::string last;  // guarded by mu: the latest reason the library gave
};

namespace {

void failed(rd_kafka_t*, int err, const char* reason, void* opaque) {
  auto* sink = static_cast<FailureSink*>(opaque);
  std::string text = reason ? reason : rd_kafka_err2str(static_cast<rd_kafka_resp_err_t>(err));
  {
    std::lock_guard g(sink->mu);
    sink->last = text;
  }
  if (sink->to.onFailure) sink->to.onFailure(corekit::Errorf("kafka: %s", text));
}

// Called on the library's own threads, until the client is destroyed:
// its lines go to the owner's tally (thread-safe) instead of stderr. Not
// through a log queue, whose lines the library can leave behind when it
// is destroyed.
void logged(const rd_kafka_t* rk, int, const char* fac, const char* line) {
  auto* sink = static_cast<FailureSink*>(rd_kafka_opaque(rk));
  if (sink && sink->to.onLog) sink->to.onLog(fac ? fac : "", line ? line : "");
}

// A client for the broker list, its callbacks served by polling.
std::pair<rd_kafka_t*, corekit::Error> newClient(rd_kafka_type_t type, const std::string& brokers,
                                                 rd_kafka_conf_t* conf, FailureSink* sink) {
  char errstr[512];
  if (brokers.empty()) {
    rd_kafka_conf_destroy(conf);
    return {nullptr, corekit::NewError("无效连接参数")};
  }
  if (rd_kafka_conf_set(conf, "bootstrap.servers", brokers.c_str(), errstr, sizeof errstr) != RD_KAFKA_CONF_OK) {
    rd_kafka_conf_destroy(conf);
    return {nullptr, corekit::Errorf("kafka: %s", errstr)};
  }
  rd_kafka_conf_set_opaque(conf, sink);
  rd_kafka_conf_set_error_cb(conf, failed);
  rd_kafka_conf_set_log_cb(conf, logged);
  rd_kafka_t* rk = rd_kafka_new(type, conf, errstr, sizeof errstr);  // takes conf
  if (!rk) return {nullptr, corekit::Errorf("kafka: %s", errstr)};
  return {rk, {}};
}

// Waits up to the connect wait for the brokers' first answer, however
// slowly they answer: one request for all the time left, made again after
// a pause when it failed early (a broker dropped the connection), while
// the owner's poller reports what goes wrong on the way.
corekit::Error firstAnswer(rd_kafka_t* rk, corekit::Duration wait, FailureSink* sink) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait);
  rd_kafka_resp_err_t e = RD_KAFKA_RESP_ERR__TIMED_OUT;
  for (auto left = std::chrono::nanoseconds(wait); left.count() > 0;
       left = end - std::chrono::steady_clock::now()) {
    const rd_kafka_metadata_t* md = nullptr;
    const auto ms = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
    e = rd_kafka_metadata(rk, 0, nullptr, &md, static_cast<int>(ms));
    if (e == RD_KAFKA_RESP_ERR_NO_ERROR) {
      rd_kafka_metadata_destroy(md);
      return {};
    }
    std::this_thread::sleep_until(std::min(end, std::chrono::steady_clock::now() + kRetryPause));
  }
  // The library's own code says little ("Broker transport failure"); the
  // reason it gave on the way says what happened.
  std::lock_guard g(sink->mu);
  if (sink->last.empty()) return kafkaError(e);
  return corekit::Errorf("kafka: %s (%s)", rd_kafka_err2str(e), sink->last);
}

}  // namespace

PartitionConsumer::~PartitionConsumer() { Close(); }

corekit::Error PartitionConsumer::Close() {
  std::thread t;
  {
    std::lock_guard g(mu);
    if (stopped.exchange(true) && !reader.joinable()) return {};
    t.swap(reader);
  }
  if (t.joinable()) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // from a callback of its own reader, which ends right after
      return {};
    }
    t.join();
    rd_kafka_topic_destroy(asRkt(rkt));
  }
  return {};
}

void PartitionConsumer::run(Hooks hooks) {
  corekit::DeferCatchPanic([&] { hooks.onStart(topic); });
  while (!stopped.load()) {
    rd_kafka_message_t* m = rd_kafka_consume(asRkt(rkt), 0, 200);
    if (!m) continue;
    if (m->err == RD_KAFKA_RESP_ERR_NO_ERROR) {
      corekit::Bytes value(static_cast<const char*>(m->payload), m->len);
      // A failing subscriber must not end the topic's reading.
      corekit::DeferCatchPanic([&] { hooks.onMessage(topic, value); });
    }
    rd_kafka_message_destroy(m);
  }
  rd_kafka_consume_stop(asRkt(rkt), 0);
  corekit::DeferCatchPanic([&] { hooks.onEnd(topic); });
}

std::pair<std::shared_ptr<ConsumerConn>, corekit::Error> ConsumerConn::Make(const std::string& brokers,
                                                                          corekit::Duration wait, Reports to) {
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  char errstr[512];
  rd_kafka_conf_set(conf, "auto.offset.reset", "latest", errstr, sizeof errstr);
  auto sink = std::make_unique<FailureSink>(std::move(to));
  auto [rk, err] = newClient(RD_KAFKA_CONSUMER, brokers, conf, sink.get());
  if (err) return {nullptr, err};
  std::shared_ptr<ConsumerConn> c(new ConsumerConn(rk, std::move(sink)));
  if (corekit::Error e = firstAnswer(rk, wait, c->onFailure.get())) return {nullptr, e};
  return {c, {}};
}

ConsumerConn::ConsumerConn(void* rk, std::unique_ptr<FailureSink> onFailure)
    : rk(rk), onFailure(std::move(onFailure)), poller(rk) {}

ConsumerConn::~ConsumerConn() {
  Close();
  poller.Stop();
  rd_kafka_destroy(asRk(rk));
}

Poller::Poller(void* rk) : thread([this, rk] {
  while (!stop.load()) rd_kafka_poll(asRk(rk), kPollMs);
}) {}

Poller::~Poller() { Stop(); }

void Poller::Stop() {
  stop.store(true);
  if (thread.joinable()) thread.join();
}

std::pair<std::shared_ptr<PartitionConsumer>, corekit::Error> ConsumerConn::ConsumePartition(
    const std::string& topic, PartitionConsumer::Hooks hooks) {
  std::lock_guard g(mu);
  if (closed) return {nullptr, corekit::NewError("kafka: consumer closed")};
  rd_kafka_topic_t* rkt = rd_kafka_topic_new(asRk(rk), topic.c_str(), nullptr);
  if (!rkt) return {nullptr, kafkaError(rd_kafka_last_error())};
  if (rd_kafka_consume_start(rkt, 0, RD_KAFKA_OFFSET_END) == -1) {
    corekit::Error err = kafkaError(rd_kafka_last_error());
    rd_kafka_topic_destroy(rkt);
    return {nullptr, err};
  }
  std::shared_ptr<PartitionConsumer> pc(new PartitionConsumer(shared_from_this(), topic, rkt));
  readers.push_back(pc);
  {
    std::lock_guard pg(pc->mu);
    pc->reader = std::thread([p = pc.get(), hooks = std::move(hooks)] { p->run(hooks); });
  }
  return {pc, {}};
}

void ConsumerConn::Close() {
  std::vector<std::weak_ptr<PartitionConsumer>> all;
  {
    std::lock_guard g(mu);
    closed = true;
    all.swap(readers);
  }
  for (auto& w : all) {
    if (auto pc = w.lock()) pc->Close();
  }
}

struct SyncProducer::Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;   // guarded by mu
  corekit::Error err;  // guarded by mu
};

namespace {

void delivered(rd_kafka_t*, const rd_kafka_message_t* m, void*) {
  auto* held = static_cast<std::shared_ptr<SyncProducer::Pending>*>(m->_private);
  if (!held) return;
  {
    std::lock_guard g((*held)->mu);
    (*held)->done = true;
    if (m->err != RD_KAFKA_RESP_ERR_NO_ERROR) (*held)->err = kafkaError(m->err);
    (*held)->cv.notify_all();
  }
  delete held;
}

}  // namespace

std::pair<std::shared_ptr<SyncProducer>, corekit::Error> SyncProducer::Make(const std::string& brokers,
                                                                          corekit::Duration wait, Reports to) {
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  char errstr[512];
  rd_kafka_conf_set(conf, "acks", "all", errstr, sizeof errstr);
  // The library would hold a message (and its sender) for 300 s.
  const std::string timeout = std::to_string(kSendWait / corekit::Millisecond);
  rd_kafka_conf_set(conf, "message.timeout.ms", timeout.c_str(), errstr, sizeof errstr);
  rd_kafka_conf_set_dr_msg_cb(conf, delivered);
  auto sink = std::make_unique<FailureSink>(std::move(to));
  auto [rk, err] = newClient(RD_KAFKA_PRODUCER, brokers, conf, sink.get());
  if (err) return {nullptr, err};
  std::shared_ptr<SyncProducer> p(new SyncProducer(rk, std::move(sink)));
  if (corekit::Error e = firstAnswer(rk, wait, p->onFailure.get())) return {nullptr, e};
  return {p, {}};
}

SyncProducer::SyncProducer(void* rk, std::unique_ptr<FailureSink> onFailure)
    : rk(rk), onFailure(std::move(onFailure)), poller(rk) {}

SyncProducer::~SyncProducer() {
  Purge();
  rd_kafka_flush(asRk(rk), 1000);
  poller.Stop();
  rd_kafka_destroy(asRk(rk));
}

void SyncProducer::Purge() { rd_kafka_purge(asRk(rk), RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT); }

corekit::Error SyncProducer::Send(const std::string& topic, std::string_view value) {
  auto p = std::make_shared<Pending>();
  auto* held = new std::shared_ptr<Pending>(p);
  rd_kafka_resp_err_t e = rd_kafka_producev(
      asRk(rk), RD_KAFKA_V_TOPIC(topic.c_str()), RD_KAFKA_V_VALUE(const_cast<char*>(value.data()), value.size()),
      RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY), RD_KAFKA_V_OPAQUE(held), RD_KAFKA_V_END);
  if (e != RD_KAFKA_RESP_ERR_NO_ERROR) {
    delete held;
    return kafkaError(e);
  }
  // The library's message time-out (kSendWait) ends the wait; the margin
  // only guards against a report that never comes.
  std::unique_lock g(p->mu);
  if (!p->cv.wait_for(g, std::chrono::nanoseconds(kSendWait + kConnectWait), [&] { return p->done; })) {
    return corekit::NewError("kafka: 等待确认超时");
  }
  return p->err;
}

}  // namespace kafka
