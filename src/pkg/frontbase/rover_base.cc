#include "pkg/frontbase/rover_base.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <vector>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/default_workers.h"
#include "pkg/vekcomm/local_kickout.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace frontbase {
namespace {

// How often the listed rovers are looked at; a due ping waits at most
// this long beyond its gap.
constexpr corekit::Duration kPingTick = corekit::Second;

struct Listed {
  std::weak_ptr<RoverBase> rover;
  std::weak_ptr<ntripcaster::Client> conn;
  std::string user;
};

class RoverList {
 public:
  void Add(const std::string& sid, Listed l) {
    std::unique_lock lock(mu);
    list[sid] = std::move(l);
  }
  // Only the rover listed under the id: never another one's entry.
  void Remove(const std::string& sid, const RoverBase* r) {
    std::unique_lock lock(mu);
    auto it = list.find(sid);
    if (it == list.end()) return;
    if (auto held = it->second.rover.lock(); held && held.get() != r) return;
    list.erase(it);
  }
  std::optional<Listed> Find(const std::string& sid) const {
    std::shared_lock lock(mu);
    auto it = list.find(sid);
    if (it == list.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::shared_ptr<RoverBase>> Due(int64_t now) const {
    std::vector<std::shared_ptr<RoverBase>> out;
    std::shared_lock lock(mu);
    for (const auto& [sid, l] : list) {
      if (auto r = l.rover.lock(); r && r->PingDue(now)) out.push_back(std::move(r));
    }
    return out;
  }

 private:
  mutable std::shared_mutex mu;
  std::map<std::string, Listed> list;  // guarded by mu
};

RoverList& rovers() {
  static RoverList& l = corekit::Immortal<RoverList>();
  return l;
}

// Every due rover's ping runs on the keyed workers under its id, so a
// slow account plugin holds up no other rover and never the patrol.
void pingDue() {
  for (auto& r : rovers().Due(corekit::SteadyNanos())) {
    const std::string key = r->Sid();
    (void)utils::DefaultWorkers()->PostTaskFunc(key, [r = std::move(r)] { r->OnPingTimer(); });
  }
}

void startPingTimer() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)tasks::DefaultPatrolTask()->AddTask(std::string("frontbase.rover-pings"), kPingTick,
                                              [](const std::any&, const corekit::Args&) {
                                                (void)utils::DefaultWorkers()->PostTaskFunc(
                                                    std::string("frontbase.rover-pings"), pingDue);
                                              });
  });
}

}  // namespace

uint64_t NewRoverNumber() {
  static std::atomic<uint64_t> next{[] {
    std::random_device rd;
    // Under 2^40: the ids stay short, and random starts of two instances
    // meet within a second's logins about once in 10^9 starts.
    return ((static_cast<uint64_t>(rd()) << 32) | rd()) % (uint64_t{1} << 40);
  }()};
  return next.fetch_add(1);
}

RoverBase::RoverBase(std::atomic<int32_t>& alive)
    : sid(corekit::Sprintf("%s-%d", corekit::NowIDString(), NewRoverNumber())), aliveN(alive) {
  aliveN.fetch_add(1);
}

RoverBase::~RoverBase() { aliveN.fetch_sub(1); }

std::optional<std::string> RoverBase::innerGetValue(const std::string& name, const EscapeFunc& esc, bool) {
  if (name == "sid") return esc(sid);
  return std::nullopt;
}

std::string RoverBase::RefusalReason() {
  std::lock_guard lock(refusalMu);
  return refusal;
}

void RoverBase::RefuseFor(const std::string& reason) {
  {
    std::lock_guard lock(refusalMu);
    refusal = reason;
  }
  authFlag.store(kAuthRefused);
}

void RoverBase::SetUpstreamItems(std::vector<bypass::ByPassItemPtr> items) {
  std::lock_guard lock(upMu);
  upItems = std::move(items);
}

bool RoverBase::UpstreamRemoved() const {
  std::lock_guard lock(upMu);
  return std::any_of(upItems.begin(), upItems.end(), [](const auto& i) { return i->Removed(); });
}

bool RoverBase::TakePing(corekit::Duration gap) {
  const int64_t now = corekit::SteadyNanos();
  int64_t last = authPingT.load();
  do {
    if (last != 0 && now - last < gap) return false;
  } while (!authPingT.compare_exchange_weak(last, now));
  return true;
}

bool RoverBase::PingDue(int64_t now) const {
  const int64_t gap = pingGap.load();
  return gap > 0 && now - std::max(authPingT.load(), listedT.load()) >= gap;
}

void ListRover(const std::shared_ptr<RoverBase>& r, const ntripcaster::ClientPtr& c, const std::string& user,
               corekit::Duration gap) {
  static std::once_flag cutter;
  std::call_once(cutter, [] { vekcomm::SetLocalKickOut(KickOutRover); });
  r->listedT.store(corekit::SteadyNanos());
  r->pingGap.store(gap);
  rovers().Add(r->Sid(), {r, c, user});
  if (gap > 0) startPingTimer();
}

void UnlistRover(const RoverBase& r) {
  rovers().Remove(r.Sid(), &r);
  // Its pings ran under its id: the key goes with it, not after the
  // workers' idle time (one in flight leaves it to that clean-up).
  (void)utils::DefaultWorkers()->RemoveIdleKey(r.Sid());
}

bool KickOutRover(const std::string& sid, const std::string& user) {
  auto l = rovers().Find(sid);
  if (!l || l->user != user) return false;
  auto c = l->conn.lock();
  if (!c) return false;
  // Pushed out by the account, not refused: told apart from a refusal in
  // the close line.
  c->ReqDis(ntripcaster::kReasonClosed);
  return true;
}

bool OnAccountNotice(const corekit::Args& args) {
  if (args.size() < 2) return false;
  const auto* code = std::any_cast<int64_t>(&args[0]);
  if (!code || *code != sputils::kMsgData) return false;
  std::string_view text;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[1])) text = b->view();
  if (const auto* t = std::any_cast<std::string>(&args[1])) text = *t;
  auto [v, err] = wrapper::NewSVFromBuf(text);
  if (err || !v || v.StringByName("action", "") != "kickout") return false;
  return KickOutRover(v.StringByName("sessionid", ""), v.StringByName("clientid", ""));
}

}  // namespace frontbase
