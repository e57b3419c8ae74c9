// RedisPlgBase: what the publisher "wredis.pub" and the subscriber
// "wredis.sub" share: the Redis wrapper, the message history, the PING
// sent a second after each (re)connection, and the idle patrol entry.
//
// Configuration and close run on the host's thread; the messages and the
// texts may be written and read from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/format.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/plg/wredis/redis_inner.h"

namespace wredis {

class RedisPlgBase : public plgbase::PlgBase {
 public:
  template <class... T>
  void LogInfoMessage(std::string_view format, T&&... args) {
    msglst.Log(plgbase::kLogInfo, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(std::string_view format, T&&... args) {
    msglst.Log(plgbase::kLogWarn, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  std::string LastPingMsg() const;
  const std::shared_ptr<RedisInner>& Inner() const { return redisInner; }

 protected:
  // Applies the Redis settings; when they changed, closes the client (after
  // beforeClose), makes a new one and PINGs it a second later. true when it
  // reconnected.
  template <class F>
  bool reloadRedis(const wrapper::SuperValue& conf, F&& beforeClose) {
    if (!redisInner->ReloadConf(conf)) return false;
    beforeClose();
    redisInner->Close();
    redisInner->CheckNewClt();
    pingLater();
    return true;
  }
  // The history (made once) and the patrol entry.
  void finishReload();
  // Patrol entry and history dropped, wrapper closed.
  void closeBase();
  // Page 98; false for other types.
  bool replyHistory(plgnet::PlgHttpRec& rec, int64_t type);

  const std::shared_ptr<RedisInner> redisInner = std::make_shared<RedisInner>();

 private:
  void pingLater();
  uint64_t patrolKey() const { return reinterpret_cast<uintptr_t>(this); }

  plgbase::PlgMsgHistory msglst;
  mutable std::mutex mu;
  std::string last_ping_msg;  // guarded by mu
};

}  // namespace wredis
