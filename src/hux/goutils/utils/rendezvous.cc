#include "hux/goutils/utils/rendezvous.h"

#include <chrono>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/error.h"
#include "corekit/format.h"

namespace utils {

struct RequestSessionRegistry {
  std::shared_mutex mu;
  std::unordered_map<std::string, std::shared_ptr<RequestSession>> sessions;  // guarded by mu
  std::vector<std::shared_ptr<RequestSession>> pool;                          // guarded by mu

  static RequestSessionRegistry& Get() {
    static auto* registry = new RequestSessionRegistry();  // lives to the end of the process
    return *registry;
  }

  void release(const std::shared_ptr<RequestSession>& rs) {
    std::unique_lock lock(mu);
    sessions.erase(rs->uuid);
    {
      std::unique_lock rl(rs->lk);
      if (rs->doneflag == 0) throw corekit::Panic("doneflag is 0");
      rs->doneflag = 0;
      rs->resp.reset();
    }
    {
      std::lock_guard wl(rs->waitMu_);
      rs->woken_ = false;
    }
    rs->uuid.clear();
    pool.push_back(rs);
  }
};

void SetupRequestSessions() { RequestSessionRegistry::Get(); }

std::shared_ptr<RequestSession> GetRequestSession(std::string_view id) {
  auto& reg = RequestSessionRegistry::Get();
  std::unique_lock lock(reg.mu);
  std::string key(id);
  if (reg.sessions.count(key) != 0) return nullptr;
  std::shared_ptr<RequestSession> rs;
  if (reg.pool.empty()) {
    rs = std::make_shared<RequestSession>();
  } else {
    rs = std::move(reg.pool.back());
    reg.pool.pop_back();
  }
  rs->uuid = key;
  reg.sessions.emplace(std::move(key), rs);
  return rs;
}

bool RequestSession::wait(corekit::Duration timeout) {
  {
    std::unique_lock wl(waitMu_);
    if (waitchan.wait_for(wl, std::chrono::nanoseconds(timeout), [&] { return woken_; })) return true;
  }
  std::unique_lock rl(lk);
  if (doneflag != 1) doneflag = 2;
  return doneflag == 1;
}

bool RequestSession::doresp(std::any answer) {
  {
    std::unique_lock rl(lk);
    if (doneflag != 0) return false;
    resp = std::move(answer);
    doneflag = 1;
  }
  std::lock_guard wl(waitMu_);
  woken_ = true;
  waitchan.notify_one();
  return true;
}

std::any RequestSessionWaitResp(const std::shared_ptr<RequestSession>& rs, corekit::Duration timeout) {
  if (!rs) return corekit::NewError("获取的SESSION为空，UUID必须唯一");
  auto& reg = RequestSessionRegistry::Get();
  std::any out;
  if (rs->wait(timeout)) {
    std::shared_lock rl(rs->lk);
    out = rs->resp;
  } else {
    out = corekit::NewError("等待响应超时");
  }
  reg.release(rs);
  return out;
}

bool DoRequestSessionResp(std::string_view id, std::any resp) {
  auto& reg = RequestSessionRegistry::Get();
  std::shared_lock lock(reg.mu);
  auto it = reg.sessions.find(std::string(id));
  if (it == reg.sessions.end()) return false;
  if (it->second->uuid != id) {
    throw corekit::Panic(std::any(corekit::Sprintf("uuid is not match, [%s!=%s]", id, it->second->uuid)));
  }
  return it->second->doresp(std::move(resp));
}

}  // namespace utils
