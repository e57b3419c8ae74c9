#include "pkg/corsplusgw/caster_adapter.h"

#include "corekit/format.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster.h"

namespace corsplusgw {

NtripCasterAdapter::NtripCasterAdapter(std::weak_ptr<CasterGWPlg> plg, std::string address)
    : owner(std::move(plg)), engine("stellix.caster", std::move(address)) {}

void NtripCasterAdapter::Start() {
  engine.Start(shared_from_this(), [plg = owner](const std::string& failure) {
    if (auto p = plg.lock()) p->NoteFailure("listen", failure);
  });
}

std::string NtripCasterAdapter::StatusText() {
  std::string s = engine.EngineStatus();
  if (!s.empty()) s += ",";
  return s + corekit::Sprintf("n:%d, nsAliveN:%d", ntripClientN.load(), AliveSessions());
}

ntripcaster::NtripSessionPtr NtripCasterAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  auto s = std::make_shared<NtripSession>(c, plg, weak_from_this());
  sessList.Add(s);
  return s;
}

void NtripCasterAdapter::HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args& args) {
  auto s = std::dynamic_pointer_cast<NtripSession>(ns);
  if (!s) return;
  frontbase::DispatchRoverEvent(*s, evt, args, [this](std::string& table) {
    auto plg = owner.lock();
    if (!plg) return;
    auto h = plg->MpHandler();
    table = h ? h->GetSourceTable(nullptr) : gnss::BuildSourceTableTextWithDate("", "HNtripSX");
  });
}

void NtripCasterAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args&) {
  if (auto s = std::dynamic_pointer_cast<NtripSession>(ns); s && evt == ntripcaster::kEvtLogin) s->Refuse();
}

}  // namespace corsplusgw
