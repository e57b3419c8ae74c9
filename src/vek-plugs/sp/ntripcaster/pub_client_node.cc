/*
 * Answers a caster's events for one mount point and publishes frames to the rovers that joined. A
 * login checks the credentials and the online limit, then prepares the rover's entry into the
 * fan-out; the connected event counts it, and the closed event takes it out again. Pub hands its
 * payload to the fan-out and announces it on the hub if a rover was reached.
 */
#include "vek-plugs/sp/ntripcaster/pub_client_node.h"

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace ntripcaster {
namespace {

// Splits at the first colon, so a password may contain more of them: "u:p:q" gives "u" and "p:q".
// Without a colon the whole text is the user and the password is empty.
std::pair<std::string, std::string> splitAuth(const corekit::StrMap& m) {
  const std::string auth = m.StringByName("auth", "");
  size_t colon = auth.find(':');
  if (colon == std::string::npos) return {auth, ""};
  return {auth.substr(0, colon), auth.substr(colon + 1)};
}

}  // namespace

// The session id is built from user, which works because user is declared before sessionId and
// members are initialized in declaration order.
CasterPubNtripClientNode::CasterPubNtripClientNode(const std::string& key)
    : CasterSideNode(key),
      maxonline(static_cast<int32_t>(confMap.IntByName("maxonline", -1))),
      mpflag(static_cast<int8_t>(confMap.IntByName("mpflag", 1))),
      user(splitAuth(confMap).first),
      pass(splitAuth(confMap).second),
      sessionId(OwnSubscriberId(corekit::Sprintf("NC-PUB-%s-%s", mp, user))) {}

std::string CasterPubNtripClientNode::line() const {
  return corekit::Sprintf("STR;%s;%s;UNKOWN;UNKOWN;0;UNKOWN;misc;CHN;0;0;%d;1;;none;%s;N;0;;;", mp, mp, 0, "B");
}

bool CasterPubNtripClientNode::OnCasterMsg(const corekit::Args& args) {
  const int64_t code = CodeArg(args);
  if (code == kEvtSourceTable && args.size() >= 3) {
    const auto* head = std::any_cast<HeadPtr>(&args[1]);
    auto* const* lines = std::any_cast<std::vector<std::string>*>(&args[2]);
    if (!head || !lines) return false;
    // With a user configured, the mount point is listed only for requests that carry the same user
    // name; without one it is listed for everybody.
    if (mpflag == 1 && (user.empty() || std::get<0>((*head)->ExtractBasicAuth()) == user)) (*lines)->push_back(line());
    return true;
  }
  ClientSessionExPtr s = SessionArg(args, 1);
  // Events without a session, or for a session that is not this node's, are reported as not taken.
  if (!s || !Mine(*s)) return false;
  switch (code) {
    case kEvtLogin: {
      auto [u, p] = s->ExtractNtripUserPass();
      // Wrong credentials: taken, not accepted.
      if (!user.empty() && (u != user || p != pass)) return true;
      // Zero and the default of -1 both mean no limit. The count rises on the connected event, not
      // here.
      if (maxonline > 0 && onlineCnt.load() >= maxonline) {
        // 255 becomes -1 in the signed byte.
        s->SetAuthFlag(static_cast<int8_t>(255));
        return true;
      }
      // In the fan-out as it is told: a rover gets what is published from
      // its reply on.
      s->SetJoin([fan = rovers, c = s->Conn()](std::string_view reply) { fan->Add(c, reply); });
      s->SetAuthFlag(kAuthAccepted);
      // The lambda holds the fan-out itself and not this node, so it does not depend on the node's
      // lifetime.
      AddPeerCloser(s, [fan = rovers, s] { fan->Remove(s->Conn()); });
      return true;
    }
    case kEvtConnected: {
      onlineCnt.fetch_add(1);
      ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(int64_t{2}, mp, "user=" + user));
      return true;
    }
    case kEvtClosed: {
      const std::string reason = args.size() > 2 ? corekit::FormatValue(args[2]) : "";
      // Undoes what login and connected set up: the closer, the online count and the place in the
      // fan-out.
      closeFuncs.Remove(s->GetSID());
      onlineCnt.fetch_sub(1);
      rovers->Remove(s->Conn());
      ex.Pub(sputils::kTopicNotify, 0,
             corekit::MakeArgs(int64_t{3}, mp, corekit::Sprintf("user=%s&reason=%s", user, reason)));
      return true;
    }
    default:
      return false;
  }
}

int64_t CasterPubNtripClientNode::Pub(const std::string& topic, int64_t, const corekit::Args& args) {
  if (args.empty()) return -1;
  corekit::Bytes payload;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    // Text is turned into Bytes once, before the fan-out, so the rovers need no conversion of
    // their own.
    payload = *b;
  } else if (const auto* t = std::any_cast<std::string>(&args[0])) {
    payload = corekit::Bytes(*t);
  } else {
    return -1;
  }
  const auto n = static_cast<int64_t>(rovers->Send(payload));
  // With no rover reached there is no notice, and the caller gets 0; -1 is kept for arguments of
  // the wrong type.
  if (n > 0) {
    ex.Pub(sputils::kTopicNotifyExt, 0,
           corekit::MakeArgs(int64_t{9}, static_cast<int64_t>(payload.size()), payload, topic));
  }
  return n;
}

std::string CasterPubNtripClientNode::GetStatus(const corekit::Args&) {
  NtripCasterNodePtr node = Caster();
  if (!node) return SettingsText() + ", CASTER NULL";
  return corekit::Sprintf("%s,online:%d/%d,%s,ex:%s", SettingsText(), onlineCnt.load(), maxonline,
                          node->StatusText(), ex.Status());
}

}  // namespace ntripcaster
