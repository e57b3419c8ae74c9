#include "hux/plg/plgnet/tcp_clt_plg.h"

#include "corekit/format.h"
#include "corekit/hex.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/chunk_relay.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {
namespace {

constexpr corekit::Duration kAfterConnectedDelay = corekit::Second;
constexpr corekit::Duration kMonitorPeriod = 2 * corekit::Second;

// Keys of the plugin's work on the default workers and the timing wheel.
std::string TaskKey(uint32_t dna, const char* kind) { return corekit::Sprintf("tcpclt_%d_%s", dna, kind); }

}  // namespace

std::weak_ptr<PlgNetTcpClt> PlgNetTcpClt::weakSelf() {
  return std::static_pointer_cast<PlgNetTcpClt>(shared_from_this());
}

hnet::TcpCltPtr PlgNetTcpClt::Conn() const {
  std::lock_guard lock(mu_);
  return tcpclt;
}

corekit::Error PlgNetTcpClt::ReloadConf(const wrapper::SuperValue& conf) {
  if (!outputEx) outputEx = plgbase::NewInnerEx();
  if (!Conn()) createConn();
  debugmode.store(conf.IntByName("debug-mode", 0));
  send_queue.store(conf.IntByName("send-queue", 0));
  {
    std::lock_guard lock(mu_);
    afterconnected_sendstr = conf.StringByPath("afterconnected.str", "");
  }
  bool changed = false;
  if (std::string addr = conf.StringByName("remoteaddr", ""); !addr.empty()) {
    hnet::TcpCltPtr c = Conn();
    if (c->SetAddress(utils::ReplacePlaceholder(addr, "$$", "$$"))) {
      changed = true;
      // A running loop dials the new address once the old connection is gone.
      if (c->Active()) {
        c->RequestDisconnect("配置改变");
      } else {
        c->Start();
      }
    }
  }
  outputEx->ReloadConf(conf.ValueByName("output"));
  std::weak_ptr<PlgNetTcpClt> weak = weakSelf();
  ReloadInputConf(conf.ValueByName("input"), [weak](const std::any&, const std::string&, const std::any&,
                                                    const std::any& data, const std::any&, bool&) {
    auto self = weak.lock();
    const auto* bytes = std::any_cast<corekit::Bytes>(&data);
    if (self && bytes) self->writeNow(bytes->view(), false);
    return true;
  });
  return changed ? corekit::Error() : utils::UnChangedErr();
}

void PlgNetTcpClt::createConn() {
  auto c = hnet::NewTcpClt();
  auto recv = utils::NewMonitorSpeedSizeRec();
  auto send = utils::NewMonitorSpeedSizeRec();
  const auto& centre = utils::DefaultMonitorCenter();
  centre->AddMonitor(recv);
  centre->AddMonitor(send);
  centre->CheckStartSpeedTaskEx(kMonitorPeriod);
  c->RecvMonitor = recv;
  c->SendMonitor = send;
  std::weak_ptr<PlgNetTcpClt> weak = weakSelf();
  c->BeforeConnect = [weak](hnet::TcpClt& clt) {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mu_);
      self->dialAddr_ = clt.GetRemoteAddr();
    }
    return true;
  };
  c->AfterConnected = [weak](hnet::TcpClt& clt) {
    if (auto self = weak.lock()) self->onConnected(clt);
  };
  c->ConnectedFail = [weak](hnet::TcpClt&, const corekit::Error& err) {
    if (auto self = weak.lock()) self->onConnectFail(err);
  };
  c->AfterDisconnected = [weak](hnet::TcpClt& clt) {
    if (auto self = weak.lock()) self->onDisconnected(clt.GetDisReason());
  };
  c->AfterRecvBuf = [weak](hnet::TcpClt& clt, std::string bytes) {
    if (auto self = weak.lock()) self->onRecv(clt, std::move(bytes));
  };
  std::lock_guard lock(mu_);
  tcpclt = std::move(c);
  recvMonitor = std::move(recv);
  sendMonitor = std::move(send);
}

void PlgNetTcpClt::onConnected(hnet::TcpClt& c) {
  {
    // An attempt that was under way when the address changed reached the
    // old peer.
    std::lock_guard lock(mu_);
    if (dialAddr_ != c.GetRemoteAddr()) {
      c.RequestDisconnect("配置改变");
      return;
    }
  }
  const int64_t n = conn_n.fetch_add(1) + 1;
  if (debugOn()) logInfo("连接服务器成功!");
  std::weak_ptr<PlgNetTcpClt> weak = weakSelf();
  utils::AfterExecute(TaskKey(CheckDNA(), "after"), kAfterConnectedDelay, [weak, n] {
    auto self = weak.lock();
    // A later connect sends its own text.
    if (!self || self->IsRelease() || self->conn_n.load() != n) return;
    std::string text;
    {
      std::lock_guard lock(self->mu_);
      text = self->afterconnected_sendstr;
    }
    if (!text.empty()) self->sendBytes(std::move(text));
  });
}

void PlgNetTcpClt::onConnectFail(const corekit::Error& err) {
  setLastDis(corekit::Sprintf("[%s]连接失败:%s", corekit::NowString(), err.Error()));
  if (debugOn()) logInfo(corekit::Sprintf("连接失败:%s", err.Error()));
}

void PlgNetTcpClt::onDisconnected(const std::string& reason) {
  setLastDis(corekit::Sprintf("[%s]%s", corekit::NowString(), reason));
  if (debugOn()) logInfo(corekit::Sprintf("断线:%s", reason));
}

void PlgNetTcpClt::onRecv(hnet::TcpClt& c, std::string bytes) {
  if (!OutputWanted(outputEx)) return;
  // A stream with a gap is worse than a new connection.
  if (corekit::Error err = PostOutputChunk(TaskKey(CheckDNA(), "recv"), outputEx, corekit::Bytes(std::move(bytes)), {})) {
    c.RequestDisconnect(err.Error());
  }
}

void PlgNetTcpClt::setLastDis(std::string text) {
  std::lock_guard lock(mu_);
  last_dis = std::move(text);
}

void PlgNetTcpClt::sendBytes(std::string bytes) {
  if (send_queue.load() != 1) {
    writeNow(bytes, true);
    return;
  }
  // A refused post drops the bytes.
  std::weak_ptr<PlgNetTcpClt> weak = weakSelf();
  (void)PostKeyed(TaskKey(CheckDNA(), "send"), [weak, bytes = std::move(bytes)] {
    if (auto self = weak.lock()) self->writeNow(bytes, true);
  });
}

void PlgNetTcpClt::writeNow(std::string_view bytes, bool log) {
  hnet::TcpCltPtr c = Conn();
  if (!c) return;
  // The client keeps each write whole and never waits for the peer.
  corekit::Error err = c->Write(bytes).second;
  if (!log || !debugOn()) return;
  std::string hex = corekit::BufToHexStr(bytes, 100, "");
  if (err) {
    logInfo(corekit::Sprintf("发送数据异常[%d]:%s, err:%s", bytes.size(), hex, err.Error()));
  } else {
    logInfo(corekit::Sprintf("发送数据成功[%d]:%s", bytes.size(), hex));
  }
}

void PlgNetTcpClt::logInfo(const std::string& text) const { utils::AppLogger().InfoTypef(PlugId, "%s", text); }

corekit::Error PlgNetTcpClt::SendKVs(const std::string&, const corekit::Args& values) {
  if (!Conn()) return corekit::NewError("WS连接尚未进行创建");
  if (values.size() == 1) {
    if (const auto* bytes = std::any_cast<corekit::Bytes>(&values[0])) {
      sendBytes(bytes->str());
      return {};
    }
  }
  if (values.size() % 2 != 0) return {};
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyValues(values);
  sendBytes(v.AsJSONBytesEx(false, true));
  return {};
}

corekit::Error PlgNetTcpClt::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                          const std::any&) {
  return SendKVs(topic, {data});
}

std::pair<std::any, corekit::Error> PlgNetTcpClt::OnObjectNotify(const std::any&, int64_t event,
                                                                 const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { Close(); });
}

corekit::Error PlgNetTcpClt::Close() {
  if (released_.exchange(true)) return {};
  if (outputEx) outputEx->Release();
  hnet::TcpCltPtr c;
  {
    std::lock_guard lock(mu_);
    c = tcpclt;
    const auto& centre = utils::DefaultMonitorCenter();
    if (recvMonitor) centre->RemoveMonitorRec(std::any(corekit::ObjectPtr(recvMonitor)));
    if (sendMonitor) centre->RemoveMonitorRec(std::any(corekit::ObjectPtr(sendMonitor)));
  }
  if (c) c->Stop();
  return PlgBase::Close();
}

HttpResult PlgNetTcpClt::OnHttpStatus(PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    wrapper::SuperValue v = wrapper::NewSVObject();
    std::unique_lock lock(mu_);
    v.SetKeyString("plugid", PlugId);
    v.SetKeyString("uuid", plgbase::AppUUIDText());
    v.SetKeyString("remote-addr", tcpclt ? tcpclt->GetRemoteAddr() : std::string());
    v.SetKeyString("recv-monitor", recvMonitor ? recvMonitor->Info() : std::string());
    v.SetKeyString("send-monitor", sendMonitor ? sendMonitor->Info() : std::string());
    v.SetKeyInt("send-queue", send_queue.load());
    v.SetKeyString("send-afterconnected-str", afterconnected_sendstr);
    v.SetKeyInt("conn-n", conn_n.load());
    v.SetKeyInt("debug-mode", debugmode.load());
    v.SetKeyString("lastdis", last_dis);
    lock.unlock();
    ReplyStatusObject(rec, v, true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 1) {
    ReplyEmptyList(rec);
  } else {
    ReplyIndexPage(rec, {{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgNetTcpCltFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgNetTcpClt>(args);
}

}  // namespace plgnet
