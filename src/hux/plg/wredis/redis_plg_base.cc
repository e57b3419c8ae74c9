/*
 * Runs the delayed PING and the setup, teardown and history page that the plugins call from their
 * own ReloadConf, Close and status handlers. After reloadRedis replaces the client, pingLater sets
 * a timer, whose callback stores the outcome under mu for LastPingMsg and logs it to the history.
 */
#include "hux/plg/wredis/redis_plg_base.h"

#include "corekit/clock.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace wredis {

std::string RedisPlgBase::LastPingMsg() const {
  std::lock_guard lock(mu);
  return last_ping_msg;
}

void RedisPlgBase::pingLater() {
  // The timer holds a weak reference, so it does not keep a dropped plugin alive; the callback
  // then does nothing.
  std::weak_ptr<PlgBase> weak = weak_from_this();
  utils::AfterExecute(std::any(PlugId), corekit::Second, [weak] {
    auto p = std::static_pointer_cast<RedisPlgBase>(weak.lock());
    if (!p) return;
    const std::string addr = p->redisInner->RedisAddr();
    // The PING waits on the network, so it runs before mu is taken and readers of LastPingMsg are
    // not held up.
    corekit::Error err = p->redisInner->Ping();
    {
      std::lock_guard lock(p->mu);
      p->last_ping_msg = err ? corekit::Sprintf("[%s]Reids(%s) PING err: %s", corekit::NowString(), addr, err.Error())
                             : corekit::Sprintf("[%s]Reids(%s) PING succ", corekit::NowString(), addr);
    }
    if (err) {
      p->LogWarnMessage("与Redis建立连接失败, PING err: %s", err.Error());
    } else {
      p->LogInfoMessage("与Redis建立连接成功");
    }
  });
}

void RedisPlgBase::finishReload() {
  msglst.Ensure();
  // The task itself does nothing. Its key is this object's address, so closeBase has to delete the
  // entry before another object can get the same address.
  tasks::DefaultPatrolTask()->AddTask(patrolKey(), 30 * corekit::Second, [](const std::any&, const corekit::Args&) {});
}

void RedisPlgBase::closeBase() {
  redisInner->Close();
  tasks::DefaultPatrolTask()->DelTask(patrolKey());
}

bool RedisPlgBase::replyHistory(plgnet::PlgHttpRec& rec, int64_t type) {
  if (type != 98) return false;
  // Page 98 counts as handled even when there is no list or the reply is already claimed, so the
  // caller does not go on to another page.
  auto list = msglst.Get();
  if (list && rec.ClaimReply()) rec.ResponseSyncListNEx(*list);
  return true;
}

}  // namespace wredis
