/*
 * Binds three engine callbacks to one handler. Accept creates a session, stores it as the
 * connection's tag and turns the session's auth flag into a reply, while data and close find the
 * session again through that tag and do nothing without one. Source connections go to the
 * handler's server events and the rest to its client events. The callbacks share ownership of the
 * handler, so it lives at least as long as they do.
 */
#include "vek-plugs/sp/ntripcaster/handler_hooks.h"

#include <any>
#include <string>
#include <utility>

#include "corekit/capabilities.h"
#include "corekit/text_trim.h"

namespace ntripcaster {
namespace {

NtripSessionPtr sessionOf(const ClientPtr& c) {
  std::any tag = c->GetTag();
  // The pointer form of any_cast yields null instead of throwing when the tag is empty or holds
  // another type. The tag must therefore be set as exactly an NtripSessionPtr.
  const auto* s = std::any_cast<NtripSessionPtr>(&tag);
  return s ? *s : nullptr;
}

void deliver(NtripCasterHandler& h, const ClientPtr& c, int64_t evt, const NtripSessionPtr& s,
             const corekit::Args& args) {
  if (c->GetKind() == kKindSource) {
    h.HandleNtripServerEvent(evt, s, args);
  } else {
    h.HandleNtripClientEvent(evt, s, args);
  }
}

// The reply of a refusal, and its traffic line: the session's reason, else
// the reply's text.
void refuse(const ClientPtr& c, const NtripRequestHead& head, const NtripSessionPtr& s, std::string_view reply) {
  std::string why;
  // The session may be null here, when none was created: the cast then gives null and the trimmed
  // reply is logged.
  if (auto* r = dynamic_cast<NtripRefusal*>(s.get())) why = r->RefusalReason();
  if (why.empty()) why = corekit::Trim(reply);
  c->Caster().LogLogin(*c, head, why);
  c->WriteAndReqDis(reply, kReasonAuthError);
}

void onAccept(NtripCasterHandler& h, const ClientPtr& c, const HeadPtr& head, std::string_view rest) {
  NtripSessionPtr s = h.CreateNtripSession(c);
  if (!s) {
    refuse(c, *head, s, kReplyInnerError);
    return;
  }
  // Tagged before any event goes out, so that onClose finds the session and calls its Close even
  // after a refusal or a source-table request.
  c->SetTag(s);
  const bool source = c->GetKind() == kKindSource;
  if (!source && head->Mp.empty()) {
    std::string table;
    // The handler fills the table through this pointer, which is valid only during the call.
    h.HandleNtripClientEvent(kEvtSourceTable, s, corekit::MakeArgs(&table));
    if (table.empty()) {
      c->ReqDis(kReasonRequestClose);
    } else {
      c->WriteAndReqDis(table, kReasonRequestClose);
    }
    return;
  }
  deliver(h, c, kEvtLogin, s, corekit::MakeArgs(head));
  switch (s->GetAuthFlag()) {
    case kAuthAccepted:
      c->Caster().LogLogin(*c, *head, "");
      c->PostBuf(kReplyICY);
      // The reply is posted first, so that whatever the handler writes on this event follows it on
      // the wire.
      deliver(h, c, kEvtConnected, s, {});
      if (!rest.empty()) deliver(h, c, kEvtData, s, corekit::MakeArgs(corekit::Bytes(rest)));
      return;
    case kAuthBadMountPoint:
      refuse(c, *head, s, kReplyBadMountPoint);
      return;
    case kAuthByHandler:
      return;
    default:
      refuse(c, *head, s, source ? kReplyBadPassword : kReplyUnauthorized);
  }
}

void onClose(NtripCasterHandler& h, const ClientPtr& c) {
  NtripSessionPtr s = sessionOf(c);
  if (!s) return;
  // The flag decides only about the closed event; Close below runs for every tagged session that
  // implements it.
  if (s->GetAuthFlag() == kAuthAccepted) deliver(h, c, kEvtClosed, s, corekit::MakeArgs(c->GetCloseReason()));
  if (auto* closer = dynamic_cast<corekit::Closer*>(s.get())) closer->Close();
  c->SetTag({});
}

}  // namespace

void InstallHandlerHooks(NtripCaster& caster, std::shared_ptr<NtripCasterHandler> handler) {
  caster.OnNtripAccept = [handler](const ClientPtr& c, const HeadPtr& head, std::string_view rest) {
    onAccept(*handler, c, head, rest);
  };
  caster.OnNtripDataRecv = [handler](const ClientPtr& c, const corekit::Bytes& bytes) {
    NtripSessionPtr s = sessionOf(c);
    // Blocks read before a refusal went out reach nobody.
    if (!s) return;
    const int8_t flag = s->GetAuthFlag();
    if (flag == kAuthAccepted || flag == kAuthByHandler) deliver(*handler, c, kEvtData, s, corekit::MakeArgs(bytes));
  };
  caster.OnNtripClose = [handler](const ClientPtr& c) { onClose(*handler, c); };
}

}  // namespace ntripcaster
