// RedisSubPlg, plugin type "wredis.sub": subscribes a list of Redis
// channel patterns on one pattern subscription and hands every message to
// its output plugin, under the channel name less the trim prefix. One
// receive thread per subscription hands the messages over in order; a
// reconnection replaces the subscription (and its thread) with one of all
// the patterns.
//
// Configuration and close run on the host's thread; the pages may be asked
// from any thread. Close ends the subscription and joins its thread.
// Create with CreateRedisSubPlgFunc.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/wredis/recv_record.h"
#include "hux/plg/wredis/redis_plg_base.h"

namespace wredis {

class RedisSubPlg : public RedisPlgBase, public wrapper::IReloadConf, public plgnet::IHttpStatus {
 public:
  RedisSubPlg() = default;
  ~RedisSubPlg() override;

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  std::string SubList() const;

 private:
  void applyPatterns(const std::string& text, bool reconnected);
  void startReceiving(std::shared_ptr<redis::PatternSubscription> sub);
  void stopReceiving();
  void onMessage(const std::string& channel, const corekit::Bytes& payload);
  wrapper::SuperValue recentTopics(plgnet::PlgHttpRec& rec) const;

  RecvRecord recv;
  bool monitorAdded = false;  // configuration thread only

  mutable std::mutex mu;
  std::string sublst;                                     // guarded by mu
  std::string output_topic_trim_prefix;                   // guarded by mu
  std::shared_ptr<redis::PatternSubscription> reids_sub;  // guarded by mu
  std::thread recvThread;                                 // guarded by mu
  std::unordered_map<std::string, corekit::Time> disp_topic_lst;  // guarded by mu
};

std::pair<std::any, corekit::Error> CreateRedisSubPlgFunc(const corekit::Args& args);

}  // namespace wredis
