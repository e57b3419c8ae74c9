/*
 * Keeps two tables under one lock: the registered requests, and the key entries with a count of
 * the requests using each. A start adds to both and subscribes the request to an internal hub
 * under its key text; a stop undoes this. The patrol task posts a cycle that encrypts once per key
 * entry and publishes the frame to the hub, from where each request's onRecv hands it to the
 * responder.
 */
#include "pkg/VekEncryptMessage/encrypt_message_plg.h"

#include <mutex>
#include <utility>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/clock.h"
#include "corekit/strmap.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_index.h"
#include "hux/plg/plgbase/status_page.h"
#include "corekit/grouptask/group_task.h"
#include "pkg/VekEncryptMessage/aes_cbc.h"
#include "pkg/mqmsg/frame.h"
#include "vek-plugs/sp/ntrip/client_node.h"
#include "vek-plugs/sp/ntrip/ntrip_client.h"

namespace VekEncryptMessage {
namespace {

constexpr corekit::Duration kCycle = 10 * corekit::Second;

// The vector keeps its 16 bytes whatever the text.
std::string ivOf(std::string_view text) { return CheckKeyOrIvAddSuffix(text).substr(0, 16); }

}  // namespace

std::pair<std::any, corekit::Error> CreateVekEncryptMessagePlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VekEncryptMessagePlg>(args);
}

corekit::Error VekEncryptMessagePlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  msgs.Ensure();
  msgs.TakeLevel(conf);
  std::shared_ptr<sputils::SpBaseSub> s;
  {
    std::unique_lock g(lk);
    // Requests hold subscriptions in this hub and a pointer to this subscriber, so a later
    // configuration must reuse both objects.
    if (!ex) ex = std::make_shared<sputils::Subchannel>();
    if (!sub) sub = std::make_shared<sputils::SpBaseSub>(GetPlugID());
    s = sub;
    aesiv = ivOf(conf.StringByName("aesiv", kDefaultAesIV));
    // Each entry carries its own copy of the vector, so entries made earlier need the new one too;
    // the next cycle then encrypts with it.
    for (auto& [key, item] : lstPmsg) item->aesiv = aesiv;
  }
  // Outside the lock: a rebind waits for a request under way, which takes it.
  std::weak_ptr<VekEncryptMessagePlg> weak = std::static_pointer_cast<VekEncryptMessagePlg>(shared_from_this());
  s->ReloadConf(conf.ValueByName("subConf"), [weak](const std::string&, const std::string&, const corekit::Args& args) {
    // The callbacks hold the plugin weakly, so neither the subscriber nor the patrol task keeps it
    // alive.
    if (auto self = weak.lock()) self->onSubData(args);
    return true;
  });
  const std::string id = GetPlugID();
  tasks::DefaultPatrolTask()->AddTask(id, kCycle, [weak, id](const std::any&, const corekit::Args&) {
    grouptask::DefaultGroupTask()->PostTaskFunc(id, [weak] {
      if (auto self = weak.lock()) self->doOnceVekMsg11();
    });
  });
  return {};
}

bool VekEncryptMessagePlg::onSubData(const corekit::Args& args) {
  if (args.size() < 2) return true;
  const auto* code = std::any_cast<int64_t>(&args[0]);
  const auto* bytes = std::any_cast<corekit::Bytes>(&args[1]);
  if (!code || *code != 0 || !bytes) return true;
  auto [head, body, err] = mqmsg::ExtractMsg(bytes->view());
  if (!err) onRequest(head);
  return true;
}

void VekEncryptMessagePlg::onRequest(const std::string& head) {
  if (head.empty()) return;
  corekit::StrMap m;
  m.URLFormDecode(head);
  const std::string uuid = m.StringByName("uuid", ""), topic = m.StringByName("resptopic", "");
  if (uuid.empty() || topic.empty()) return;
  const std::string aes = m.StringByName("aes", "");
  const std::string key = topic + "-" + uuid;
  bool emptyKey = false;
  {
    std::unique_lock g(lk);
    if (m.IntByName("flag", 0) != 0) {
      auto it = lstRequest.find(key);
      if (it != lstRequest.end()) {
        // The key text stored at the start counts, not the one in the stop request, which may
        // leave it out.
        const std::string used = it->second->aes;
        // fetch_sub returns the count before the subtraction: with two users it gives 2 and the
        // entry stays, with one it gives 1 and the entry goes.
        if (auto k = lstPmsg.find(used); k != lstPmsg.end() && k->second->ref.fetch_sub(1) <= 1) {
          lstPmsg.erase(k);  // nobody uses the key any more
        }
        if (ex) ex->Unsub(uuid, used);
        lstRequest.erase(it);
      }
    } else if (!lstRequest.contains(key)) {
      // A start for a request already registered is passed over, even with another key text, so
      // repeated starts do not raise the count. To change its key a requester stops first.
      auto r = std::make_shared<reqeustItem>();
      r->owner = std::static_pointer_cast<VekEncryptMessagePlg>(shared_from_this());
      r->id = key;
      r->requestId = uuid;
      r->respTopic = topic;
      r->aes = aes;
      r->sub = sub;
      lstRequest[key] = r;
      auto& item = lstPmsg[aes];
      // A new key text leaves a null pointer in the map, which marks the entry as still to be
      // filled.
      if (!item) {
        item = std::make_shared<pMsgItem>();
        item->id = aes;
        item->aeskey = CheckKeyOrIvAddSuffix(aes);
        item->aesiv = aesiv;
        emptyKey = aes.empty();
      }
      item->ref.fetch_add(1);
      if (ex) {
        ex->Sub(uuid, aes, [r](const std::string&, const std::string&, const corekit::Args& args) {
          return r->onRecv(args);
        });
      }
    }
  }
  if (emptyKey) msgs.Warn(GetPlugID(), 3, "请求[%s]未提供aes, 使用全0密钥", key);
  // The key text is blanked before the head is logged. A head without "aes" stays as it came.
  if (m.contains("aes")) m["aes"] = "";
  msgs.Info(GetPlugID(), 2, "head:%s", m.URLFormEncode());
}

bool VekEncryptMessagePlg::reqeustItem::onRecv(const corekit::Args& args) const {
  if (owner.expired()) return false;
  if (!sub || args.empty()) return true;
  sub->ExecuteAction(0, corekit::MakeArgs(respTopic, "uuid=" + requestId, args[0]));
  return true;
}

void VekEncryptMessagePlg::doOnceVekMsg11() {
  // The entries are copied under the shared lock and posted after it is released; the shared
  // pointers keep an entry alive if a stop erases it meanwhile.
  std::vector<std::shared_ptr<pMsgItem>> due;
  {
    std::shared_lock g(lk);
    for (const auto& [key, item] : lstPmsg) {
      if (item->ref.load() > 0) due.push_back(item);
    }
  }
  std::weak_ptr<VekEncryptMessagePlg> weak = std::static_pointer_cast<VekEncryptMessagePlg>(shared_from_this());
  for (const auto& item : due) {
    grouptask::DefaultGroupTask()->PostTaskFunc(GetPlugID(), [weak, item] {
      if (auto self = weak.lock()) self->makeVekMsg11(item);
    });
  }
}

// Copies what it needs under the lock and encrypts outside it, so requests do not wait for the
// cipher.
void VekEncryptMessagePlg::makeVekMsg11(const std::shared_ptr<pMsgItem>& item) {
  std::shared_ptr<sputils::Subchannel> hub;
  std::string aeskey, iv;
  {
    std::shared_lock g(lk);
    hub = ex;
    aeskey = item->aeskey;
    iv = item->aesiv;
  }
  if (!hub) return;  // closed
  // The text has no leading zeros, "1" to "366", so it fits one AES block and gives 24 Base64
  // characters.
  const std::string day = std::to_string(corekit::Now().UTC().YearDay());
  auto [text, err] = AesCBCEncryptBase64(day, aeskey, iv);
  if (err) return;
  gnss::GnssRtcmAnyBuf rec;
  rec.MsgID = 11;
  rec.DataBuf = text;
  auto [frame, ferr] = gnss::EncodeGnssRtcmAnyBuf(rec);
  if (ferr) return;
  hub->Pub(item->id, 0, corekit::MakeArgs(corekit::Bytes(std::move(frame))));
}

std::map<std::string, int32_t> VekEncryptMessagePlg::KeyRefs() {
  std::shared_lock g(lk);
  std::map<std::string, int32_t> out;
  for (const auto& [key, item] : lstPmsg) out[key] = item->ref.load();
  return out;
}

std::any VekEncryptMessagePlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = plgbase::NewSVArgs(false, args);
  // An unreadable query counts as type 0 and goes on to the common status page, with the index as
  // its fallback.
  const int64_t type = q && q.Val() ? q.AsInt64("type", 0) : 0;
  if (type == 4) {
    return corekit::Sprintf("ntripclt: sp alive-n: %d, ntripclt: %s", ntrip::NtripClientNodeCount(),
                            ntrip::NtripClientCounters());
  }
  auto index = [] { return std::any(plgbase::HistoryIndexPage(true)); };
  if (type == 1) return index();
  return msgs.StatusPage(
      args,
      [this](wrapper::SuperValue& st) {
        std::shared_ptr<sputils::SpBaseSub> s;
        {
          std::shared_lock g(lk);
          s = sub;
        }
        st.SetKeyInt("msgShowLvl", msgs.Level());
        st.SetKeyString("sub", s ? s->StatusText() : "");
      },
      index);
}

corekit::Error VekEncryptMessagePlg::Close() {
  std::shared_ptr<sputils::SpBaseSub> s;
  {
    // Both pointers are taken out under the lock, but the subscriber is closed after it, because a
    // request being delivered needs the lock in onRequest. Cycles still queued then find no hub
    // and end.
    std::unique_lock g(lk);
    s.swap(sub);
    ex.reset();
  }
  if (s) s->Close();
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(GetPlugID());
  return {};
}

}  // namespace VekEncryptMessage
