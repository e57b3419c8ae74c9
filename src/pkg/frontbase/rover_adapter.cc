/*
 * Joins a caster engine to the front end that owns it. A new connection gets its session from the
 * owner and is listed under the session's id; the engine's events then go to that session until
 * Remove takes it off the list. The owner is held weakly and locked for each call, so once it is
 * gone new connections get no session and lines are dropped. The list's lock is not held during
 * calls to the owner or while connections are told to end.
 */
#include "pkg/frontbase/rover_adapter.h"

#include <mutex>

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/caster.h"

namespace frontbase {

RoverAdapter::RoverAdapter(std::weak_ptr<RoverOwner> plg, std::string engineName, std::string addr, std::string id,
                           const std::atomic<int32_t>& alive)
    : owner(std::move(plg)), aliveN(alive), engine(std::move(engineName), std::move(addr), std::move(id)) {}

void RoverAdapter::Start() {
  // shared_from_this needs the adapter to be owned by a shared_ptr already, so the constructor
  // could not do this. The callback holds only the weak owner and keeps no front end alive.
  engine.Start(shared_from_this(), [plg = owner](const std::string& failure) {
    // The listener's text starts with its own time stamp; the note adds one.
    const size_t stamp = failure.starts_with("[") ? failure.find(']') : std::string::npos;
    if (auto p = plg.lock()) p->NoteFailure("listen", stamp == std::string::npos ? failure : failure.substr(stamp + 1));
  });
}

std::string RoverAdapter::StatusText() {
  std::string s = engine.EngineStatus();
  if (!s.empty()) s += ",";
  return s + corekit::Sprintf("n:%d, nsAliveN:%d", ntripClientN.load(), aliveN.load());
}

ntripcaster::NtripSessionPtr RoverAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  auto s = plg->NewRover(c, weak_from_this());
  if (!s) return nullptr;
  std::unique_lock lock(mu);
  // The list keeps the session alive until Remove, but not the connection.
  list[s->Sid()] = {s, c};
  return s;
}

void RoverAdapter::TrafficLine(const std::string& line) {
  if (auto plg = owner.lock()) plg->TrafficLine(line);
}

void RoverAdapter::Remove(const std::string& sid) {
  {
    std::unique_lock lock(mu);
    list.erase(sid);
  }
  // The erase under mu keeps a waiter from missing the change; notifying after the unlock lets it
  // take mu at once.
  removed.notify_all();
}

std::vector<std::string> RoverAdapter::CutRoversIf(const std::function<bool(const RoverBase&)>& cut) {
  std::vector<std::pair<std::string, std::shared_ptr<ntripcaster::Client>>> conns;
  {
    // cut runs under the list's lock, so it must not call Remove, which would wait for that lock.
    std::shared_lock lock(mu);
    for (const auto& [sid, l] : list) {
      if (!cut(*l.rover)) continue;
      if (auto c = l.conn.lock()) conns.emplace_back(sid, std::move(c));
    }
  }
  std::vector<std::string> ids;
  for (const auto& [sid, c] : conns) {
    // Done after the unlock, since a close that reaches Remove needs mu exclusively. Rovers whose
    // connection is already gone are neither cut nor reported.
    c->ReqDis(ntripcaster::kReasonClosed);
    ids.push_back(sid);
  }
  return ids;
}

bool RoverAdapter::CutRovers(corekit::Duration wait) {
  CutRoversIf([](const RoverBase&) { return true; });
  std::shared_lock lock(mu);
  // The wait gives up mu, so Remove can get in; an empty list returns true at once. Rovers listed
  // after the cut still count here, so listening has to stop first.
  return removed.wait_for(lock, std::chrono::nanoseconds(wait), [&] { return list.empty(); });
}

void RoverAdapter::HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                          const corekit::Args& args) {
  auto* s = dynamic_cast<RoverBase*>(ns.get());
  if (!s) return;
  // The pointer form of any_cast gives null for another type instead of throwing, so a login, data
  // or table event with an unexpected argument is dropped.
  const std::any* arg = args.empty() ? nullptr : &args[0];
  switch (evt) {
    case ntripcaster::kEvtLogin:
      if (const auto* head = arg ? std::any_cast<ntripcaster::HeadPtr>(arg) : nullptr) s->OnLogin(**head);
      return;
    case ntripcaster::kEvtConnected:
      s->OnConnected();
      return;
    case ntripcaster::kEvtData:
      if (const auto* b = arg ? std::any_cast<corekit::Bytes>(arg) : nullptr) s->OnData(*b);
      return;
    case ntripcaster::kEvtSourceTable:
      if (auto* const* table = arg ? std::any_cast<std::string*>(arg) : nullptr) {
        if (auto plg = owner.lock()) **table = plg->SourceTable();
      }
      return;
    case ntripcaster::kEvtClosed: {
      // A close is passed on even without a reason, as an empty text, so that the session still
      // hears of its end.
      const auto* reason = arg ? std::any_cast<std::string>(arg) : nullptr;
      s->OnClosed(reason ? *reason : std::string());
      return;
    }
    default:
      return;
  }
}

void RoverAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                          const corekit::Args&) {
  // Sources are refused: the front ends only serve rovers.
  if (auto* s = dynamic_cast<RoverBase*>(ns.get()); s && evt == ntripcaster::kEvtLogin) s->Refuse();
}

}  // namespace frontbase
