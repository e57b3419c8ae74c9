#include "pkg/vrscaster/rover_session.h"

#include "corekit/format.h"
#include "hux/goutils/gis/gga_position.h"
#include "pkg/frontbase/session_values.h"
#include "pkg/vrscaster/vrs_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace vrscaster {

namespace {

constexpr const char* kNoNode = "分类异常:[]找不到对应的分流节点";
constexpr const char* kReplyNoNode = "HTTP/1.0 503 Service Unavailable\r\n\r\n";

}  // namespace

std::atomic<int32_t>& AliveSessions() {
  static std::atomic<int32_t> n{0};
  return n;
}

NtripSession::NtripSession(const ntripcaster::ClientPtr& conn, std::weak_ptr<CasterGWPlg> plg,
                           std::weak_ptr<frontbase::RoverAdapter> adp)
    : RoverBase(AliveSessions()), owner(std::move(plg)), casterAdp(std::move(adp)), c(conn) {}

corekit::Error NtripSession::Close() {
  c.store(nullptr);
  bynode.reset();
  SetUpstreamItem(nullptr);
  if (auto adp = casterAdp.lock()) adp->Remove(sid);
  return {};
}

void NtripSession::OnLogin(const ntripcaster::NtripRequestHead& head) {
  // The node is taken now: a rover that cannot be served is told so at
  // once instead of being accepted onto a stream that never comes.
  auto plg = owner.lock();
  bynode = plg ? plg->GetDefaultNode() : nullptr;
  if (bynode) {
    SetUpstreamItem(bynode);
    authFlag.store(ntripcaster::kAuthAccepted);
    return;
  }
  authFlag.store(ntripcaster::kAuthByHandler);
  // Why: no group, or each member full or paused.
  const std::string refusal = plg ? corekit::Sprintf("%s, %s", kNoNode, plg->WhyNoNode()) : kNoNode;
  if (plg) plg->NoteFailure("bypass", refusal);
  if (auto conn = c.load()) {
    conn->Caster().LogLogin(*conn, head, refusal);
    (void)conn->WriteAndReqDis(kReplyNoNode, ntripcaster::kReasonAuthError);
  }
}

void NtripSession::OnConnected() {
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_add(1);
}

void NtripSession::OnClosed(const std::string&) {
  if (bynode) bypass::innerReleaseByPassNode(bynode.get(), false, 0, "");
  bynode.reset();
  SetUpstreamItem(nullptr);
  if (sub) (void)sub->Close();
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_sub(1);
}

void NtripSession::OnData(const corekit::Bytes& bytes) {
  if (sub) return;
  auto plg = owner.lock();
  if (!plg) return;
  if (!nmeaDecoder) nmeaDecoder = std::make_unique<gis::NmeaDecoder>();
  for (char ch : bytes.view()) {
    if (nmeaDecoder->InputByte(static_cast<uint8_t>(ch)) != 1 || !nmeaDecoder->CheckIsGGA()) continue;
    gis::NMEA rec;
    std::array<double, 3> blh{};
    if (gis::ReadGGAPosition(rec, nmeaDecoder->GetNMEAText(), blh) != gis::GGAStatus::kOK) continue;
    startUpstream(*plg, rec.NMEAStr, rec.GetPosiBLH());
    return;
  }
}

void NtripSession::startUpstream(CasterGWPlg& plg, const std::string& sentence, const std::array<double, 3>& blh) {
  // The node of the login, else (given back meanwhile) a new one.
  auto node = bynode ? bynode : plg.GetDefaultNode();
  if (!node) {
    plg.NoteFailure("bypass", corekit::Sprintf("%s, %s", kNoNode, plg.WhyNoNode()));
    return;
  }
  bynode = node;
  SetUpstreamItem(node);
  std::string connstr;
  const std::any data = node->GetData();
  if (const auto* t = std::any_cast<std::string>(&data)) connstr = *t;
  const std::string text = frontbase::FillTemplate(connstr, [&](const std::string& n) -> std::optional<std::string> {
    if (n == "blh") return corekit::Sprintf("%.6f,%.6f,%.2f", blh[0], blh[1], blh[2]);
    // Escaped: a sentence cannot add keys to the connection text.
    if (n == "gga") return frontbase::EscapeUrl(sentence);
    return std::nullopt;
  });
  sub = sputils::NewSpBaseSub("CASTER", plg.GetPlugID());
  std::weak_ptr<NtripSession> weak = weak_from_this();
  corekit::Error err = sub->ReloadConfString(text, [weak](const std::string&, const std::string&, const corekit::Args& a) {
    auto self = weak.lock();
    if (!self || a.size() < 2) return false;
    const auto* code = std::any_cast<int64_t>(&a[0]);
    const auto* block = std::any_cast<corekit::Bytes>(&a[1]);
    if (!code || *code != sputils::kMsgData || !block) return false;
    if (auto conn = self->c.load()) (void)conn->PostBytes(*block);
    return false;
  });
  if (err) plg.LogWarnMessage(2, "sub失败:%s", err.Error());
}

}  // namespace vrscaster
