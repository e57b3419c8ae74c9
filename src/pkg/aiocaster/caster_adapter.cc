/*
 * Connects the caster engine to the rover sessions: the engine asks for a session per client and
 * then reports events, which are passed to that session's handlers. The sessions are also kept in
 * a list by id, guarded by sessLk, which the status pages read. The plugin is held weakly, so each
 * use must lock it and cope with it being gone.
 */
#include "pkg/aiocaster/caster_adapter.h"

#include "corekit/format.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"

namespace aiocaster {

NtripCasterAdapter::NtripCasterAdapter(std::weak_ptr<CasterGWPlg> plg, std::string address)
    : owner(std::move(plg)), engine("stellix.aiocaster", std::move(address)) {}

// Uses shared_from_this, so the adapter must already be owned by a shared_ptr; this cannot move
// into the constructor.
void NtripCasterAdapter::Start() { engine.Start(shared_from_this()); }

void NtripCasterAdapter::Close() { engine.Close(); }

std::string NtripCasterAdapter::StatusText() {
  return engine.EngineStatus() + "," + corekit::Sprintf("n:%d, nsAliveN:%d", ntripClientN.load(), AliveSessions());
}

ntripcaster::NtripSessionPtr NtripCasterAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  auto s = std::make_shared<NtripSession>(c, plg, weak_from_this());
  // Taken only after the session is built, so its constructor does not run under the list lock.
  std::unique_lock lock(sessLk);
  sessList[s->Sid()] = s;
  return s;
}

// The list holds a strong reference, so a session stays alive at least until it is removed here.
// An unknown id is ignored.
void NtripCasterAdapter::Remove(const std::string& sid) {
  std::unique_lock lock(sessLk);
  sessList.erase(sid);
}

// Returns a copy of strong pointers, so callers can use the sessions without holding the list
// lock.
std::vector<NtripSessionPtr> NtripCasterAdapter::Sessions() const {
  std::shared_lock lock(sessLk);
  std::vector<NtripSessionPtr> out;
  out.reserve(sessList.size());
  for (const auto& [sid, s] : sessList) out.push_back(s);
  return out;
}

void NtripCasterAdapter::HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args& args) {
  auto s = std::dynamic_pointer_cast<NtripSession>(ns);
  if (!s) return;
  switch (evt) {
    case ntripcaster::kEvtLogin:
      // A login or data event with missing or wrongly typed arguments is dropped.
      if (const auto* head = args.empty() ? nullptr : std::any_cast<ntripcaster::HeadPtr>(&args[0])) {
        s->OnLogin(**head);
      }
      return;
    case ntripcaster::kEvtConnected:
      s->OnConnected();
      return;
    case ntripcaster::kEvtData:
      if (const auto* b = args.empty() ? nullptr : std::any_cast<corekit::Bytes>(&args[0])) s->OnData(*b);
      return;
    case ntripcaster::kEvtSourceTable: {
      auto plg = owner.lock();
      // The argument is a pointer to the caller's string, and the table is written through it. If
      // the plugin is gone, that string is left as it was.
      auto* const* table = args.empty() ? nullptr : std::any_cast<std::string*>(&args[0]);
      if (!plg || !table) return;
      if (auto h = plg->MpHandler()) {
        **table = h->GetSourceTable(nullptr);
      } else {
        **table = gnss::BuildSourceTableTextWithDate("", "HNtripSX");
      }
      return;
    }
    case ntripcaster::kEvtClosed: {
      // A close is passed on even without a reason, as an empty text, so the session always learns
      // of it.
      const auto* reason = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
      s->OnClosed(reason ? *reason : std::string());
      return;
    }
    default:
      return;
  }
}

void NtripCasterAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args&) {
  // Sources are refused: this front end only serves rovers.
  if (auto s = std::dynamic_pointer_cast<NtripSession>(ns); s && evt == ntripcaster::kEvtLogin) s->Refuse();
}

}  // namespace aiocaster
