/*
 * Turns Pub calls into Kafka sends and Kafka messages into local events, over one producer and one
 * consumer that are each made when first needed. Sends run on the caller's thread through
 * innerCheckPub and checkProducer; subscriptions arrive through subscribeAtBroker, whose hooks
 * carry values and start and end notices back from the readers. Connection handles are copied or
 * swapped under mu and used after it is released, so GetStatus need not wait for a broker.
 * Failures go to a tally as well as to the event topic, and Close undoes what CheckStart began.
 */
#include "vek-plugs/sp/kafka/kafka_client.h"

#include "corekit/duration.h"
#include "corekit/format.h"
#include "corekit/time_text.h"

namespace kafka {

namespace {

corekit::StrMap confOf(const std::string& key) {
  corekit::StrMap conf;
  conf.URLFormDecode(key);
  return conf;
}

// The 0 passed as fallback is not above 0, so it ends in kConnectWait like a zero or negative
// setting; "3s" is kept as three seconds.
corekit::Duration connWaitOf(const corekit::StrMap& conf) {
  const corekit::Duration d = corekit::ParseDurationEx(conf.StringByName("connwait", ""), 0);
  return d > 0 ? d : kConnectWait;
}

}  // namespace

// Both tallies put addr in their names, so addr must stay declared before them in the class:
// members are initialised in declaration order.
KafkaClient::KafkaClient(const std::string& key)
    : HubClient(Rules{0, false, true, false}),
      addr(confOf(key).StringByName("addr", "")),
      connWait(connWaitOf(confOf(key))),
      failures(std::make_shared<utils::FailureTally>("kafka", "kafka " + addr)),
      libLines(std::make_shared<utils::FailureTally>("kafka", "kafka " + addr + " librdkafka")) {}

FailureFunc KafkaClient::failureFunc(const std::string& which) const {
  // The library's threads may still report while the node is destroyed:
  // the tally is shared with them.
  return [tally = failures, which](const corekit::Error& err) { tally->Note(which, which + ":" + err.Error()); };
}

Reports KafkaClient::reports(const std::string& which) const {
  // A refused broker makes the library log each redial; by facility, once
  // a minute. Apart from the failures: its lines repeat what they count.
  return {failureFunc(which), [tally = libLines](const std::string& facility, const std::string& line) {
            tally->Note(facility, facility + ":" + line);
          }};
}

KafkaClient::~KafkaClient() { Close(); }

// Hands out a copy of the pointer, so a caller's connection object outlives a Close that swaps the
// member out meanwhile.
std::shared_ptr<ConsumerConn> KafkaClient::consumerConn() {
  std::lock_guard g(mu);
  return consumer;
}

void KafkaClient::setInitalErrmsg(const std::string& text) {
  std::lock_guard g(mu);
  initalErrmsg = text;
}

corekit::Error KafkaClient::checkSubConnect() {
  if (consumerConn()) return {};
  if (addr.empty()) {
    // Recorded before the event, so that its handlers read it.
    setInitalErrmsg(corekit::Sprintf("%s:无效的连接参数", corekit::NowString()));
    notify(corekit::MakeArgs(sputils::kMsgConnectFail, std::any()));
    return corekit::NewError("无效连接参数");
  }
  auto [c, err] = ConsumerConn::Make(addr, connWait, reports("订阅连接"));
  if (err) {
    setInitalErrmsg(corekit::Sprintf("%s:连接异常:%s", corekit::NowString(), err.Error()));
    failureFunc("订阅连接异常")(err);
    notify(corekit::MakeArgs(sputils::kMsgConnectFail, err));
    return err;
  }
  // Locked only now, since Make may take the whole connect wait and GetStatus needs mu.
  std::lock_guard g(mu);
  consumer = c;
  return {};
}

corekit::Error KafkaClient::subscribeAtBroker(std::vector<sputils::suboption>& lst) {
  if (corekit::Error err = checkSubConnect()) return err;
  auto c = consumerConn();
  // Close may have taken the consumer since the check above.
  if (!c) return corekit::NewError("kafka: consumer closed");
  // The hooks hold a bare this, so no reader may call them once the node is gone.
  PartitionConsumer::Hooks hooks{
      [this](const std::string& topic, const corekit::Bytes& value) {
        ex->Pub(topic, 0, corekit::MakeArgs(sputils::kMsgData, value, topic));
      },
      [this](const std::string& topic) {
        notify(corekit::MakeArgs(sputils::kMsgListening, corekit::Sprintf("%s:订阅开始", topic)));
      },
      [this](const std::string& topic) {
        notify(corekit::MakeArgs(sputils::kMsgListening, corekit::Sprintf("%s:订阅结束", topic)));
        // Last in the hook, so that the reading still counts as running while notify uses the
        // node.
        threadEnded();
      }};
  for (sputils::suboption& e : lst) {
    // A topic subscribed again while its reader still runs keeps that reader.
    auto held = std::dynamic_pointer_cast<PartitionConsumer>(tableHandle(e.topic));
    if (held && held->ReadsFor(c.get())) {
      e.sub = held;
      continue;
    }
    // Counted before the reader exists, because its end hook could run before ConsumePartition
    // returns. When that call fails, the count is taken back by hand.
    threadStarted();
    auto [pc, err] = c->ConsumePartition(e.topic, hooks);
    if (err) {
      threadEnded();
      return err;
    }
    e.sub = pc;
  }
  return {};
}

corekit::Error KafkaClient::CheckStart() {
  std::unique_lock g(startlk);
  if (startedflag.load() == 1) return {};
  setStatus("等待与服务器建立连接");
  startWorker();
  notify(corekit::MakeArgs(sputils::kMsgStarted));
  startedflag.store(1);
  return {};
}

corekit::Error KafkaClient::Close() {
  std::shared_ptr<ConsumerConn> c;
  std::shared_ptr<SyncProducer> p;
  {
    std::unique_lock g(startlk);
    if (startedflag.load() == 0) return {};
    startedflag.store(0);
    {
      // Only the swap happens under mu; closing and purging follow on the local pointers, after
      // both locks are released.
      std::lock_guard cg(mu);
      c.swap(consumer);
      p.swap(pub);
    }
    stopWorker();
  }
  if (c) c->Close();  // every topic's reading ends
  if (p) p->Purge();  // sends still waiting fail
  joinWorker();
  return {};
}

// Empty args and unsupported payloads return before the written event; a failed send still emits
// it. The string "early" gives length 5, the payload and the topic.
int64_t KafkaClient::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  corekit::Bytes payload;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    payload = *b;
  } else if (const auto* s = std::any_cast<std::string>(&args[0])) {
    payload = corekit::Bytes(*s);
  } else {
    notify(corekit::MakeArgs(sputils::kMsgFail,
                             corekit::Errorf("推送[%s]失败,仅支持[]byte/string类型数据", topic)));
    return -1;
  }
  int64_t r = innerCheckPub(topic, payload);
  ex->Pub(sputils::kTopicNotifyExt, 0,
          corekit::MakeArgs(sputils::kMsgWritten, static_cast<int64_t>(payload.size()), payload, topic));
  return r;
}

std::shared_ptr<SyncProducer> KafkaClient::producer() {
  std::lock_guard g(mu);
  return pub;
}

std::pair<std::shared_ptr<SyncProducer>, corekit::Error> KafkaClient::checkProducer() {
  if (auto p = producer()) return {p, {}};
  // Must be read before waiting for publk. Say two callers both see 0: the first fails and raises
  // it to 1, so the second, once inside, finds 1 and returns the same error. A caller arriving
  // later starts from 1 and makes its own attempt.
  const uint64_t seen = makeTries.load();
  std::lock_guard g(publk);
  if (auto p = producer()) return {p, {}};
  // Callers that waited for an attempt share its verdict instead of each
  // waiting for one of their own.
  if (makeTries.load() != seen) return {nullptr, lastMakeErr};
  auto [p, err] = SyncProducer::Make(addr, connWait, reports("生产者连接"));
  lastMakeErr = err;
  makeTries.fetch_add(1);
  if (err) return {nullptr, err};
  std::lock_guard pg(mu);
  pub = p;
  return {p, {}};
}

int64_t KafkaClient::innerCheckPub(const std::string& topic, const corekit::Bytes& payload) {
  auto [p, err] = checkProducer();
  if (err) {
    setInitalErrmsg(corekit::Sprintf("%s:生产者连接异常:%s", corekit::NowString(), err.Error()));
    failureFunc("生产者连接异常")(err);
    notify(corekit::MakeArgs(sputils::kMsgConnectFail, err));
    return -1;
  }
  // Neither producer nor error: the attempt this caller waited for succeeded, but Close took the
  // producer before it could be read.
  if (!p) return -1;
  if (corekit::Error e = p->Send(topic, payload.view())) {
    failureFunc("推送失败")(e);
    notify(corekit::MakeArgs(sputils::kMsgFail, e));
    return -1;
  }
  return 1;
}

std::any KafkaClient::ConvertArgs(int64_t, const corekit::StrMap&) { return pubArgOption{}; }

std::string KafkaClient::GetStatus(const corekit::Args&) {
  std::string st;
  // A node that only publishes has a consumer too (the table check makes
  // it): it says what it does.
  const bool reads = TopicL() > 0;
  {
    std::lock_guard g(mu);
    // With both connections made, the topic count decides: one topic or more shows the consumer,
    // none shows the producer.
    if (consumer && (reads || !pub)) {
      st = "订阅连接成功";
    } else if (pub) {
      st = "生产者连接成功";
    } else {
      // The recorded text is not cleared by a later success, so it is shown only while neither
      // connection is held.
      st = initalErrmsg;
    }
  }
  if (st.empty()) st = StatusText();
  // A connection once made says nothing of the brokers now.
  if (int64_t n = failures->Count(); n > 0) st += corekit::Sprintf(", fail:%d(%s)", n, failures->Last());
  return st;
}

}  // namespace kafka
