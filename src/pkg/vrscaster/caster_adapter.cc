#include "pkg/vrscaster/caster_adapter.h"

#include "corekit/format.h"
#include "hux/goutils/gis/gga_position.h"
#include "pkg/frontbase/session_values.h"
#include "pkg/vrscaster/vrs_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace vrscaster {

corekit::Error NtripSession::Close() {
  c.store(nullptr);
  bynode.reset();
  return {};
}

NtripCasterAdapter::NtripCasterAdapter(std::weak_ptr<CasterGWPlg> plg, std::string address)
    : owner(std::move(plg)), engine("stellix.caster", std::move(address)) {}

void NtripCasterAdapter::Start() {
  engine.Start(shared_from_this(), [plg = owner](const std::string& failure) {
    if (auto p = plg.lock()) p->NoteFailure("listen", failure);
  });
}

ntripcaster::NtripSessionPtr NtripCasterAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  return std::make_shared<NtripSession>(c);
}

void NtripCasterAdapter::HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args& args) {
  auto s = std::dynamic_pointer_cast<NtripSession>(ns);
  if (!s) return;
  switch (evt) {
    case ntripcaster::kEvtLogin:
      s->authFlag.store(ntripcaster::kAuthAccepted);
      return;
    case ntripcaster::kEvtConnected:
      ntripClientN.fetch_add(1);
      return;
    case ntripcaster::kEvtData:
      if (const auto* b = args.empty() ? nullptr : std::any_cast<corekit::Bytes>(&args[0])) onData(*s, b->view());
      return;
    case ntripcaster::kEvtClosed:
      if (s->bynode) bypass::innerReleaseByPassNode(s->bynode.get(), false, 0, "");
      s->bynode.reset();
      if (s->sub) (void)s->sub->Close();
      ntripClientN.fetch_sub(1);
      return;
    default:
      return;
  }
}

void NtripCasterAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args&) {
  if (auto s = std::dynamic_pointer_cast<NtripSession>(ns); s && evt == ntripcaster::kEvtLogin) s->authFlag.store(3);
}

void NtripCasterAdapter::onData(NtripSession& s, std::string_view bytes) {
  if (s.sub) return;
  if (!s.nmeaDecoder) s.nmeaDecoder = std::make_unique<gis::NmeaDecoder>();
  for (char ch : bytes) {
    if (s.nmeaDecoder->InputByte(static_cast<uint8_t>(ch)) != 1 || !s.nmeaDecoder->CheckIsGGA()) continue;
    gis::NMEA rec;
    std::array<double, 3> blh{};
    if (gis::ReadGGAPosition(rec, s.nmeaDecoder->GetNMEAText(), blh) != gis::GGAStatus::kOK) continue;
    startUpstream(s, rec.NMEAStr, rec.GetPosiBLH());
    return;
  }
}

void NtripCasterAdapter::startUpstream(NtripSession& s, const std::string& sentence, const std::array<double, 3>& blh) {
  auto plg = owner.lock();
  if (!plg) return;
  auto node = plg->GetDefaultNode();
  if (!node) {
    plg->NoteFailure("bypass", "分类异常:[]找不到对应的分流节点");
    return;
  }
  s.bynode = node;
  std::string connstr;
  const std::any data = node->GetData();
  if (const auto* t = std::any_cast<std::string>(&data)) connstr = *t;
  const std::string text = frontbase::FillTemplate(connstr, [&](const std::string& n) -> std::optional<std::string> {
    if (n == "blh") return corekit::Sprintf("%.6f,%.6f,%.2f", blh[0], blh[1], blh[2]);
    // Escaped: a sentence cannot add keys to the connection text.
    if (n == "gga") return frontbase::EscapeUrl(sentence);
    return std::nullopt;
  });
  s.sub = sputils::NewSpBaseSub("CASTER");
  std::weak_ptr<NtripSession> weak = s.weak_from_this();
  corekit::Error err = s.sub->ReloadConfString(text, [weak](const std::string&, const std::string&, const corekit::Args& a) {
    auto self = weak.lock();
    if (!self || a.size() < 2) return false;
    const auto* code = std::any_cast<int64_t>(&a[0]);
    const auto* bytes = std::any_cast<corekit::Bytes>(&a[1]);
    if (!code || *code != sputils::kMsgData || !bytes) return false;
    if (auto c = self->c.load()) (void)c->PostBuf(bytes->view());
    return false;
  });
  if (err) plg->LogWarnMessage(2, "sub失败:%s", err.Error());
}

}  // namespace vrscaster
