/*
 * Receives messages for Redis patterns and passes each one to the configured output under a topic
 * made from its channel. ReloadConf updates the settings, then applyPatterns changes the running
 * subscription or has startReceiving run a new one on its own thread, where onMessage is called.
 * The mutex guards the pattern text, the subscription, the thread handle, the trim prefix and the
 * time of each topic's last message. stopReceiving has to finish before the client is replaced and
 * before the base close drops the output.
 */
#include "hux/plg/wredis/redis_sub_plg.h"

#include <algorithm>
#include <vector>

#include "corekit/clock.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/wredis/wredis_texts.h"

namespace wredis {

// Destroying a std::thread that is still joinable ends the process, and the thread uses this
// object, so it is joined here if Close was not called.
RedisSubPlg::~RedisSubPlg() { stopReceiving(); }

std::string RedisSubPlg::SubList() const {
  std::lock_guard lock(mu);
  return sublst;
}

corekit::Error RedisSubPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  {
    std::lock_guard lock(mu);
    output_topic_trim_prefix = conf.StringByName("ouptput-topic-trimprefix", "");
  }
  // The output is set before any pattern is applied, so the first message received already finds
  // it.
  ReloadOutputConf(conf.ValueByName("output"));
  if (!monitorAdded) {
    monitorAdded = true;
    utils::DefaultMonitorCenter()->AddMonitor(recv.monitor_recv);
  }
  // The receive thread is stopped before its client is closed. A true result tells applyPatterns
  // that no subscription is left and that even an unchanged text must be subscribed again.
  const bool reconnected = reloadRedis(conf, [this] { stopReceiving(); });
  applyPatterns(utils::ReplacePlaceholder(conf.StringByName("sub-channels", ""), "$$", "$$"), reconnected);
  finishReload();
  return {};
}

// Brings the subscription in line with the new text by dropping what is gone and then subscribing
// to the whole new list. With old elements a and b and new ones b and c, only a is unsubscribed.
// Without a running subscription a new one is made from the full list.
void RedisSubPlg::applyPatterns(const std::string& text, bool reconnected) {
  std::string old;
  std::shared_ptr<redis::PatternSubscription> sub;
  {
    std::lock_guard lock(mu);
    if (text == sublst && !reconnected) return;
    // The text is stored before the client is checked, so it is remembered even when nothing can
    // be subscribed yet.
    old = std::exchange(sublst, text);
    sub = reids_sub;
  }
  if (!redisInner->Client()) return;  // subscribed at the next connection
  if (!old.empty() && !reconnected && sub) {
    const auto now = SplitElements(text);
    for (const auto& e : SplitElements(old)) {
      if (std::find(now.begin(), now.end(), e) == now.end()) sub->PUnsubscribe(e);
    }
  }
  // For an empty text the loop above has dropped the old elements; a running subscription and its
  // thread stay for a later text.
  if (text.empty()) return;
  const auto patterns = SplitPatterns(text);
  if (sub) {
    for (const auto& p : patterns) sub->PSubscribe(p);
  } else if (auto fresh = redisInner->NewPSubscribe(patterns)) {
    startReceiving(std::move(fresh));
  }
}

// Needs recvThread to be empty, since assigning over a joinable std::thread ends the process. That
// holds because reids_sub and recvThread are set together here and emptied together in
// stopReceiving. The thread captures a plain this, so it must be joined before the object goes
// away.
void RedisSubPlg::startReceiving(std::shared_ptr<redis::PatternSubscription> sub) {
  std::lock_guard lock(mu);
  reids_sub = sub;
  recvThread = std::thread([this, sub] {
    // An exception leaving the thread function would end the process, so the whole run is wrapped
    // in the handler.
    utils::CallWithPanicHandler([&] {
      LogInfoMessage("sub start...");
      sub->Run([this](const std::string&, const std::string& channel, const corekit::Bytes& payload) {
        onMessage(channel, payload);
      });
      LogInfoMessage("sub stop...");
    });
  });
}

// Moves both handles out under mu, so a second call finds them empty and does nothing. Close comes
// before join because it is what makes Run return. The join happens without the lock: onMessage
// takes mu, and waiting for it while holding mu would deadlock.
void RedisSubPlg::stopReceiving() {
  std::shared_ptr<redis::PatternSubscription> sub;
  std::thread t;
  {
    std::lock_guard lock(mu);
    sub = std::move(reids_sub);
    t = std::move(recvThread);
  }
  if (sub) sub->Close();
  if (t.joinable()) t.join();
}

void RedisSubPlg::onMessage(const std::string& channel, const corekit::Bytes& payload) {
  const auto start = recv.Begin(channel, payload);
  std::string topic = channel;
  {
    std::lock_guard lock(mu);
    // rfind from position 0 tests only the start of the topic. With prefix "in/", channel "in/a"
    // becomes "a", while "x/in/a" stays whole.
    if (!output_topic_trim_prefix.empty() && topic.rfind(output_topic_trim_prefix, 0) == 0) {
      topic.erase(0, output_topic_trim_prefix.size());
    }
  }
  // The output is called without mu, so it may take its time or ask this plugin for its state. If
  // it throws, the message is still timed and counted below and receiving goes on.
  try {
    if (OutputEx) OutputEx->DispatchData(topic, std::any(corekit::ObjectPtr(shared_from_this())), std::any(payload),
                                         std::any());
  } catch (...) {
    utils::PanicHandler();
  }
  {
    std::lock_guard lock(mu);
    // Kept under the trimmed topic, and also when there is no output or the dispatch threw: it
    // tells when a message came, not that it was delivered.
    disp_topic_lst[topic] = corekit::Now();
  }
  recv.End(channel, payload, start);
}

corekit::Error RedisSubPlg::Close() {
  // The receive thread reads the output handle the base close drops.
  stopReceiving();
  closeBase();
  PlgBase::Close();
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(recv.monitor_recv)));
  return {};
}

// Lists topics by their last message. The prefix is tested on the full topic, but the suffix on
// what trimprefix has left. For "a/b/c" with prefix and trimprefix "a/" and suffix and trimsuffix
// "/c", the id goes from "b/c" to "b". Empty filters match everything.
wrapper::SuperValue RedisSubPlg::recentTopics(plgnet::PlgHttpRec& rec) const {
  const int64_t secs = rec.QryAsInt("secs", 0);
  const std::string prefix = rec.QryAsString("prefix", ""), trimprefix = rec.QryAsString("trimprefix", ""),
                    suffix = rec.QryAsString("suffix", ""), trimsuffix = rec.QryAsString("trimsuffix", "");
  const corekit::Time now = corekit::Now();
  auto list = wrapper::NewSVArray();
  std::lock_guard lock(mu);
  for (const auto& [topic, t] : disp_topic_lst) {
    // Without a positive "secs" the list stays empty. With 60, a topic last seen 59 s ago is
    // listed and one seen exactly 60 s ago is not.
    if (secs <= 0 || now.Sub(t) >= secs * corekit::Second) continue;
    if (topic.rfind(prefix, 0) != 0) continue;
    std::string id = topic;
    if (!trimprefix.empty() && id.rfind(trimprefix, 0) == 0) id.erase(0, trimprefix.size());
    if (id.size() < suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    if (!trimsuffix.empty() && id.size() >= trimsuffix.size() &&
        id.compare(id.size() - trimsuffix.size(), trimsuffix.size(), trimsuffix) == 0) {
      id.erase(id.size() - trimsuffix.size());
    }
    auto item = wrapper::NewSVObject();
    item.SetKeyString("id", id);
    item.SetKeyString("last_recv_t", corekit::DateTimeString2(t));
    list.ArrayAppendValue(item);
  }
  return list;
}

plgnet::HttpResult RedisSubPlg::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (replyHistory(rec, type)) return {};
  if (type == 99) {
    auto v = wrapper::NewSVObject();
    v.SetKeyString("recv-info", recv.monitor_recv->Info());
    v.SetKeyString("last-recv", corekit::Sprintf("[%d]:%s", int64_t{recv.WorkFlag()}, recv.LastRecv()));
    v.SetKeyString("last-disp-warn", recv.LastWarnDisp());
    {
      std::lock_guard lock(mu);
      v.SetKeyString("output-topic-trim-prefix", output_topic_trim_prefix);
    }
    v.SetKeyString("output", OutputEx ? OutputEx->StatusString() : std::string());
    v.SetKeyString("last-ping", LastPingMsg());
    v.SetKeyString("now", corekit::NowString());
    plgnet::ReplyStatusObject(rec, v, true);
  } else if (type == 1) {
    // Held over the whole answer, so the pattern text and the subscription shown belong together.
    std::lock_guard lock(mu);
    std::string list;
    for (const auto& p : SplitPatterns(sublst)) list += (list.empty() ? "" : ", ") + p;
    rec.ResponseBuf(reids_sub ? corekit::Sprintf("PubSub(%s)", list) : std::string("none"));
  } else if (type == 2) {
    const std::string rows = recentTopics(rec).AsJSONBytesEx(false, false);
    // The rows are built before the reply is claimed; if the claim fails, nothing is written.
    if (!rec.ClaimReply()) return {};
    if (rec.QryAsInt("json", 0) == 1) {
      PrjHttpUtils::ResponseAsJSONBuf(rec.RespW, rows);
    } else {
      PrjHttpUtils::JSON2Table(*rec.RespW, "", rows);
    }
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=98&n=100&searchval=", "msglist"},
                                 {"status?type=1", "sub-channels"},
                                 {"status?type=2&secs=60&json=0&prefix=&trimprefix=&suffix=&trimsuffix=",
                                  "disp-channels"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateRedisSubPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<RedisSubPlg>(args);
}

}  // namespace wredis
