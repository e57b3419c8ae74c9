#include "pkg/corsplusgw/caster_adapter.h"

#include "corekit/format.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster.h"

namespace corsplusgw {

NtripCasterAdapter::NtripCasterAdapter(std::weak_ptr<CasterGWPlg> plg, std::string address)
    : owner(std::move(plg)), engine("stellix.caster", std::move(address)) {}

std::string NtripCasterAdapter::StatusText() {
  std::string s = engine.EngineStatus();
  if (!s.empty()) s += ",";
  return s + corekit::Sprintf("n:%d, nsAliveN:%d", ntripClientN.load(), AliveSessions());
}

ntripcaster::NtripSessionPtr NtripCasterAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  auto s = std::make_shared<NtripSession>(c, plg, weak_from_this());
  std::unique_lock lock(sessLk);
  sessList[s->Sid()] = s;
  return s;
}

void NtripCasterAdapter::Remove(const std::string& sid) {
  std::unique_lock lock(sessLk);
  sessList.erase(sid);
}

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
    case ntripcaster::kEvtSourceTable: {
      auto plg = owner.lock();
      auto* const* table = arg ? std::any_cast<std::string*>(arg) : nullptr;
      if (!plg || !table) return;
      auto h = plg->MpHandler();
      **table = h ? h->GetSourceTable(nullptr) : gnss::BuildSourceTableTextWithDate("", "HNtripSX");
      return;
    }
    case ntripcaster::kEvtClosed: {
      const auto* reason = arg ? std::any_cast<std::string>(arg) : nullptr;
      s->OnClosed(reason ? *reason : std::string());
      return;
    }
    default:
      return;
  }
}

void NtripCasterAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args&) {
  if (auto s = std::dynamic_pointer_cast<NtripSession>(ns); s && evt == ntripcaster::kEvtLogin) s->Refuse();
}

}  // namespace corsplusgw
