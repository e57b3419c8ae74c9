#include "pkg/vekvrs/vrs_client.h"

#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/chantask/chan_task.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/hex.h"
#include "corekit/random.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/text_convert.h"
#include "corekit/utf8.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "pkg/vekvrs/vrs_frames.h"

namespace vekvrs {
namespace {

constexpr corekit::Duration kKeepAlive = 10 * corekit::Second;
constexpr int64_t kPointQueue = 32;
constexpr uint32_t kDebugFarDis = 60000000;
const char* const kSessionPrefix = "vekvrscli";

std::atomic<int64_t> liveClients{0}, liveCells{0}, postOK{0}, postFail{0};
std::atomic<int64_t> clientSeq{0};

uint32_t startID(const corekit::StrMap& conf) {
  const int64_t v = conf.IntByName("startvrsid", -1);
  if (v == -1) return static_cast<uint32_t>(corekit::RandIntn(100) * 10000);
  return static_cast<uint32_t>(v);
}

// The settings under prefix, the prefix removed.
corekit::StrMap prefixed(const corekit::StrMap& conf, const std::string& prefix) {
  corekit::StrMap out;
  for (const auto& [k, v] : conf) {
    if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0) out[k.substr(prefix.size())] = v;
  }
  return out;
}

// What an information frame keeps of a text: characters whose low byte is
// tab, line feed, carriage return or printable ASCII, and Chinese ones.
std::string infoText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto [r, len] = corekit::DecodeRune(text, i);
    const auto low = static_cast<uint8_t>(r & 0xFF);
    const bool keep = (r >= 0 && (low == 9 || low == 10 || low == 13 || (low >= 32 && low <= 126))) ||
                      (r >= 0x4E00 && r <= 0x9FA5);
    if (keep) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool frameArg(const std::any& a, corekit::Bytes& out) {
  if (const auto* b = std::any_cast<corekit::Bytes>(&a)) {
    out = *b;
    return true;
  }
  if (const auto* s = std::any_cast<std::string>(&a)) {
    out = corekit::Bytes(*s);
    return true;
  }
  return false;
}

std::string textArg(const std::any& a) {
  if (const auto* s = std::any_cast<std::string>(&a)) return *s;
  if (const auto* b = std::any_cast<corekit::Bytes>(&a)) return b->str();
  return {};
}

}  // namespace

struct VekVrsReqCli::Cell {
  Cell(std::string ch, uint32_t id) : channel(std::move(ch)), vrsid(id), name(std::to_string(id)) {
    const auto blh = corekit::StrTo3Float64(channel, ",");
    b = blh[0];
    l = blh[1];
    h = blh[2];
    liveCells.fetch_add(1);
  }
  ~Cell() { liveCells.fetch_sub(1); }

  const std::string channel;
  const uint32_t vrsid;
  const std::string name;  // the decimal identifier: hub topic and queue name
  double b = 0, l = 0, h = 0;
  std::mutex mu;
  int64_t lastPostNs = 0;  // guarded by mu: steady time of the last request; 0 sends at the next chance
  std::shared_ptr<chantask::ChanTask> chantask;  // guarded by mu; none once the point goes
};

VekVrsReqCli::VekVrsReqCli(const std::string& key)
    : conf([&] {
        corekit::StrMap m;
        m.URLFormDecode(key);
        return m;
      }()),
      patrolID(corekit::Sprintf("vekvrs.cli:%d", clientSeq.fetch_add(1) + 1)),
      startRequestVrsId(startID(conf)),
      exinfo(conf.Int8ByName("exinfo", 0)),
      debugFlag(conf.Int8ByName("debug", 0)),
      subConf(prefixed(conf, "resp.")),
      pubConf(prefixed(conf, "req.")) {
  liveClients.fetch_add(1);
}

VekVrsReqCli::~VekVrsReqCli() { (void)Close(); }

corekit::Error VekVrsReqCli::CheckStart() {
  std::lock_guard lock(startlk);
  if (closed) return corekit::Errorf("vekvrs客户端已关闭");
  if (started && bound) return {};
  corekit::Error err = bindLocked();
  if (!started) {
    started = true;
    std::weak_ptr<VekVrsReqCli> weak = weak_from_this();
    tasks::DefaultPatrolTask()->AddTask(patrolID, kKeepAlive, [weak](const std::any&, const corekit::Args&) {
      if (auto self = weak.lock()) self->runLater(0, [self] { self->KeepAlive(); });
    });
  }
  return err;
}

corekit::Error VekVrsReqCli::bindLocked() {
  if (auto old = handles.load()) {
    (void)old->sub->Close();
    (void)old->pub->Close();
  }
  auto h = std::make_shared<Handles>();
  h->sub = sputils::NewSpBaseSub(kSessionPrefix);
  h->pub = sputils::NewSpBasePub(kSessionPrefix);
  std::weak_ptr<VekVrsReqCli> weak = weak_from_this();
  corekit::Error err = h->sub->ReloadConfMap(subConf, [weak](const std::string&, const std::string&, const corekit::Args& args) {
    if (auto self = weak.lock()) corekit::DeferCatchPanic([&] { self->onRecvVrs(args); });
    return false;
  });
  if (!err) {
    err = h->pub->ReloadConfMap(pubConf, [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  }
  handles.store(h);
  bound = !err;
  const std::string result = err ? err.Error() : "";
  if (result != lastStartErr) {
    lastStartErr = result;
    if (err) {
      ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err.Error()));
    } else {
      ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted));
    }
  }
  return err;
}

void VekVrsReqCli::KeepAlive() {
  {
    std::lock_guard lock(startlk);
    if (closed) return;
    if (!bound) (void)bindLocked();
  }
  postRequest(0);
}

void VekVrsReqCli::runLater(uint32_t point, std::function<void()> fn) {
  {
    std::lock_guard lock(queuedMu);
    queued++;
  }
  // Counted off when the task is let go of, whether it ran, threw or was
  // never queued.
  struct Ticket {
    explicit Ticket(std::shared_ptr<VekVrsReqCli> c) : cli(std::move(c)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() {
      std::lock_guard lock(cli->queuedMu);
      if (--cli->queued == 0) cli->queuedDone.notify_all();
    }
    const std::shared_ptr<VekVrsReqCli> cli;
  };
  auto ticket = std::make_shared<Ticket>(shared_from_this());
  (void)grouptask::DefaultGroupTask()->PostTaskFunc(corekit::Sprintf("%s:%d", patrolID, point),
                                                    [ticket, fn = std::move(fn)] { fn(); });
}

void VekVrsReqCli::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  if (topic.starts_with("evt/")) {
    ex.Sub(id, topic, std::move(fn));
    return;
  }
  CellPtr cell;
  int64_t n = 0;
  {
    std::unique_lock lock(lk);
    auto it = lstCellChannelID.find(topic);
    if (it != lstCellChannelID.end()) {
      cell = it->second;
    } else {
      cell = std::make_shared<Cell>(topic, startRequestVrsId.fetch_add(1) + 1);
      cell->chantask = chantask::DefaultChanTaskHub().CheckGetChanTask(cell->name, kPointQueue).first;
      lstCellChannelID.emplace(topic, cell);
      lstCellVrsID.emplace(cell->vrsid, cell);
    }
    n = ex.SubR(id, cell->name, std::move(fn));
  }
  if (n == 1) {
    auto self = shared_from_this();
    runLater(cell->vrsid, [self, cell] { self->postCellRequest(*cell, 0); });
  }
}

bool VekVrsReqCli::Unsub(const std::string& id, const std::string& topic) {
  if (topic.starts_with("evt/")) {
    ex.Unsub(id, topic);
    return true;
  }
  CellPtr gone;
  {
    std::unique_lock lock(lk);
    auto it = lstCellChannelID.find(topic);
    if (it == lstCellChannelID.end()) return false;
    CellPtr cell = it->second;
    if (ex.UnsubR(id, cell->name) > 0) return true;
    {
      std::lock_guard cl(cell->mu);
      cell->chantask.reset();
    }
    chantask::DefaultChanTaskHub().ReleaseChanTask(cell->name);
    lstCellChannelID.erase(it);
    lstCellVrsID.erase(cell->vrsid);
    gone = std::move(cell);
  }
  auto self = shared_from_this();
  runLater(gone->vrsid, [self, gone] { self->postCellRequest(*gone, 1); });
  return true;
}

void VekVrsReqCli::postRequest(int8_t flag) {
  std::shared_lock lock(lk);
  for (const auto& [id, cell] : lstCellVrsID) postCellRequest(*cell, flag);
}

void VekVrsReqCli::postCellRequest(Cell& cell, int8_t flag) {
  const int64_t now = corekit::SteadyNanos();
  {
    std::lock_guard lock(cell.mu);
    if (flag == 0 && cell.lastPostNs != 0 && now - cell.lastPostNs < kKeepAlive) return;
    cell.lastPostNs = now;
  }
  const std::string frame = MakeVrsRequestPack(MakeVrsRequestBody(cell.vrsid, flag, cell.b, cell.l, cell.h));
  auto h = handles.load();
  const int64_t r = h ? h->pub->Pub("", 0, corekit::MakeArgs(corekit::Bytes(frame))) : -1;
  if (r == -1) {
    postFail.fetch_add(1);
    std::lock_guard lock(cell.mu);
    cell.lastPostNs = 0;
  } else {
    postOK.fetch_add(1);
  }
}

bool VekVrsReqCli::onRecvVrs(const corekit::Args& args) {
  if (args.size() < 3) return false;
  const auto* code = std::any_cast<int64_t>(&args[0]);
  corekit::Bytes frame;
  if (!code || *code != sputils::kMsgData || !frameArg(args[1], frame)) return false;
  std::shared_ptr<VrsPack> pack = UnPackAlgBufV1(frame.view());
  if (!pack) return false;
  pack->RespChannel = textArg(args[2]);
  std::shared_ptr<chantask::ChanTask> queue;
  {
    std::shared_lock lock(lk);
    auto it = lstCellVrsID.find(pack->RequestVrsID);
    if (it == lstCellVrsID.end()) return false;
    std::lock_guard cl(it->second->mu);
    queue = it->second->chantask;
  }
  if (!queue) return false;
  auto self = shared_from_this();
  corekit::Error err = queue->PushTask(
      [self, pack, frame](const corekit::Args&) { self->processBuf(pack, frame); });
  if (err) setDebug(err.Error());
  return false;
}

void VekVrsReqCli::processBuf(const std::shared_ptr<const VrsPack>& p, const corekit::Bytes& frame) {
  const VrsPack& pack = *p;
  const std::string topic = std::to_string(pack.RequestVrsID);
  const corekit::Bytes& rtcm = pack.RtcmBuf;
  const std::string& source = pack.RespChannel;
  switch (exinfo) {
    case 1: {
      ex.Pub(topic, 0, corekit::MakeArgs(sputils::kMsgData, rtcm, source));
      corekit::StrMap info{{"type", "alg"}, {"0", pack.RespChannel}, {"1", infoText(pack.String())}};
      gnss::GnssRtcmAnyBuf rec;
      rec.MsgID = 10;
      rec.CopyFrom(info);
      auto [buf, err] = gnss::EncodeGnssRtcmAnyBuf(rec);
      ex.Pub(topic, 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(err ? std::string() : buf), source));
      return;
    }
    case 2:
      ex.Pub(topic, 0, corekit::MakeArgs(sputils::kMsgValue, p, source));
      return;
    case 3: {
      const std::string text = corekit::Sprintf("id=%d&%s&ch=%s", pack.RequestVrsID, pack.UrlEncode(), pack.RespChannel);
      std::string tagged;
      tagged.reserve(1 + text.size() + rtcm.size());
      tagged.push_back(static_cast<char>(text.size() & 0xFF));
      tagged.append(text);
      tagged.append(rtcm.view());
      if (debugFlag == 1 && (pack.MainSiteID.empty() || pack.MainSiteDis > kDebugFarDis)) {
        setDebug(corekit::Sprintf("%s:raw:%s", text, corekit::BufToHexStr(frame.view(), -1, "")));
      }
      ex.Pub(topic, 0, corekit::MakeArgs(sputils::kMsgData, corekit::Bytes(std::move(tagged)), source));
      return;
    }
    default:
      ex.Pub(topic, 0, corekit::MakeArgs(sputils::kMsgData, rtcm, source));
  }
}

void VekVrsReqCli::setDebug(std::string text) {
  std::lock_guard lock(debugMu);
  debugMsg = std::move(text);
}

std::string VekVrsReqCli::GetStatus(const corekit::Args&) {
  size_t n = 0;
  {
    std::shared_lock lock(lk);
    n = lstCellVrsID.size();
  }
  auto h = handles.load();
  const std::string s = h ? h->sub->StatusText() : std::string();
  const std::string p = h ? h->pub->StatusText() : std::string();
  if (debugFlag != 1) return corekit::Sprintf("c:%d,%s,%s", n, s, p);
  std::lock_guard lock(debugMu);
  return corekit::Sprintf("c:%d,%s,%s,%s", n, s, p, debugMsg);
}

std::any VekVrsReqCli::ConvertArgs(int64_t, const corekit::StrMap&) { return {}; }

corekit::Error VekVrsReqCli::Close() {
  {
    std::lock_guard lock(startlk);
    if (closed) return {};
    closed = true;
    tasks::DefaultPatrolTask()->DelTask(patrolID);
  }
  // Every queued task holds the client, so none is left when this runs
  // from the destructor; a queued keep-alive ends at once on closed.
  {
    std::unique_lock lock(queuedMu);
    queuedDone.wait(lock, [this] { return queued == 0; });
  }
  std::lock_guard lock(startlk);
  if (started) {
    started = bound = false;
    if (auto h = handles.load()) {
      (void)h->sub->Close();
      (void)h->pub->Close();
    }
  }
  liveClients.fetch_sub(1);
  return {};
}

std::string GetVekVrsReqStatus() {
  return corekit::Sprintf("cli:%d, cellN:%d, post:%d/%d", liveClients.load(), liveCells.load(), postOK.load(),
                          postFail.load());
}

}  // namespace vekvrs
