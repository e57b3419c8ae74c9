// Request rendezvous: a thread that sends a request registers a rendezvous
// under the request's unique id and waits; another thread later delivers
// the answer under that id. Exactly one answer is taken; answers that come
// after the time-out, or a second time, are refused and dropped.
//
// Thread-safe. The process-wide registry is guarded by one reader-writer
// lock; records are pooled.
#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace utils {

class RequestSession {
 public:
  const std::string& UUID() const { return uuid; }

 private:
  friend std::shared_ptr<RequestSession> GetRequestSession(std::string_view id);
  friend std::any RequestSessionWaitResp(const std::shared_ptr<RequestSession>& rs, corekit::Duration timeout);
  friend bool DoRequestSessionResp(std::string_view id, std::any resp);
  friend struct RequestSessionRegistry;

  // true when answered within the time-out (an answer racing the time-out
  // still counts).
  bool wait(corekit::Duration timeout);
  bool doresp(std::any answer);

  std::string uuid;  // written under the registry's write lock
  mutable std::shared_mutex lk;
  int8_t doneflag = 0;  // guarded by lk: 0 waiting, 1 answered, 2 timed out
  std::any resp;        // guarded by lk
  // The one-entry wake-up of the waiter.
  std::mutex waitMu_;
  std::condition_variable waitchan;
  bool woken_ = false;  // guarded by waitMu_
};

// A rendezvous registered under id, or null when the id is registered.
std::shared_ptr<RequestSession> GetRequestSession(std::string_view id);
// Waits for the answer and returns it, or the error "等待响应超时" when the
// time-out passed first; for a null rendezvous the error
// "获取的SESSION为空，UUID必须唯一" at once. Either way the rendezvous is
// released: its id may be registered again.
std::any RequestSessionWaitResp(const std::shared_ptr<RequestSession>& rs, corekit::Duration timeout);
// Delivers the answer to the rendezvous of id; false when none is
// registered or it is answered or timed out already.
bool DoRequestSessionResp(std::string_view id, std::any resp);

// Makes the process-wide registry (package set-up).
void SetupRequestSessions();

}  // namespace utils
