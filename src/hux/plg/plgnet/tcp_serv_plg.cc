#include "hux/plg/plgnet/tcp_serv_plg.h"

#include <algorithm>

#include "corekit/hex.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/chunk_relay.h"
#include "hux/plg/plgnet/conn_list_reply.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {
namespace {

constexpr corekit::Duration kMonitorPeriod = 2 * corekit::Second;
constexpr int64_t kRecvBlock = 1024;
constexpr int64_t kSendCacheDefault = 102400;
constexpr int64_t kSendCacheFallback = 10240;
constexpr int64_t kSendCacheMax = 10 * 1024 * 1024;

int64_t SendCacheLimit(int64_t n) { return n <= 1024 || n > kSendCacheMax ? kSendCacheFallback : n; }

constexpr const char* kConnTitles =
    R"j({"from":"连接地址","recv-info":"接收统计","send-info":"发送统计","start-t":"连接时间",)j"
    R"j("timeout-t":"交互延迟(s)","cache-size":"发送队列","lastwarning":"信息"})j";

}  // namespace

PlgNetTCPSvr::PlgNetTCPSvr() : msglst(utils::NewSyncCycleList()) { msglst->ConfigMaxSize(1024); }

std::weak_ptr<PlgNetTCPSvr> PlgNetTCPSvr::weakSelf() {
  return std::static_pointer_cast<PlgNetTCPSvr>(shared_from_this());
}

hnet::TcpServerPtr PlgNetTCPSvr::Server() const {
  std::lock_guard lock(mu_);
  return tcpsvr;
}

corekit::Error PlgNetTCPSvr::ReloadConf(const wrapper::SuperValue& conf) {
  if (!outputEx) {
    outputEx = plgbase::NewInnerEx();
    outputEx->ConfigOwnerPlug(shared_from_this());
  }
  msgShowLvl.store(conf.Int8ByName("msgshowlvl", msgShowLvl.load()));
  {
    std::lock_guard lock(mu_);
    if (!monitor_input) {
      monitor_input = utils::NewMonitorSpeedSizeRec();
      utils::DefaultMonitorCenter()->AddMonitor(monitor_input);
      utils::DefaultMonitorCenter()->CheckStartSpeedTaskEx(kMonitorPeriod);
    }
  }
  if (!Server()) createServer();
  hnet::TcpServerPtr s = Server();
  // Connections read the switch as they come and go; it is only written
  // when it changes.
  if (int64_t flag = conf.AsInt64("monitor-flag", 1); s->MonitorFlag != flag) s->MonitorFlag = flag;
  s->ConfigMaxSendingQueueSize(SendCacheLimit(conf.AsInt64("sending-max-cache", kSendCacheDefault)));
  monitor_recv_flag.store(conf.Int8ByName("monitor-recv-flag", 0));
  if (conf.Exists("maxonline")) {
    s->SetMaxOnline(static_cast<uint32_t>(std::clamp<int64_t>(conf.AsInt64("maxonline", 0), 0, UINT32_MAX)));
  }
  if (conf.Exists("timeout-secs")) s->ConfigKickTimeOut(conf.AsInt64("timeout-secs", 0));
  if (std::string addr = conf.StringByName("addr", ""); !addr.empty()) s->SetAddress(addr);
  if (!s->GetActive() && !s->GetAddr().empty()) s->Start();

  outputEx->ReloadConf(conf.ValueByName("output"));
  wrapper::SuperValue statusConf = conf.ValueByName("status-o");
  if (!conf.Exists("status-o")) statusConf = conf.ValueByName("status_o");
  std::weak_ptr<PlgNetTCPSvr> weak = weakSelf();
  ReloadStatusOConf(statusConf, [weak] {
    if (auto self = weak.lock()) self->sendStatus();
  });
  ReloadInputConf(conf.ValueByName("input"), [weak](const std::any&, const std::string&, const std::any&,
                                                    const std::any& data, const std::any&, bool&) {
    if (auto self = weak.lock()) self->sendToAll(data);
    return true;
  });
  std::lock_guard lock(mu_);
  inputShown = InputEx;
  statusOut = StatusOutputEx;
  return {};
}

void PlgNetTCPSvr::createServer() {
  auto s = hnet::NewTcpServerEx(PlugId);
  s->LogTypeStr = PlugId;
  s->BlockRecvSize.store(kRecvBlock);
  s->ConfigMaxSendingQueueSize(kSendCacheDefault);
  s->UseQueueSend = true;
  std::weak_ptr<PlgNetTCPSvr> weak = weakSelf();
  s->OnListenSucc = [weak](hnet::TcpServer& srv) {
    auto self = weak.lock();
    if (!self) return;
    self->listen_.Listening();
    self->LogInfoMessage(2, "[%s]侦听成功", srv.GetAddr());
  };
  s->OnErr = [weak](hnet::TcpServer& srv, const corekit::Error& err) {
    auto self = weak.lock();
    if (!self) return;
    // Not listening: a failed attempt, retried until it listens; logged
    // when its reason changes. Else a failed accept.
    if (srv.GetListenAddr().empty() && !self->listen_.Failed(err.Error())) return;
    self->LogInfoMessage(2, "[%s]侦听异常:%s", srv.GetAddr(), err.Error());
  };
  s->OnRecvBufEvent = [weak](const hnet::TcpServerClientConnectionPtr& conn, std::string bytes) {
    if (auto self = weak.lock()) self->onRecv(conn, std::move(bytes));
  };
  s->OnDisEvent = [list = msglst](const hnet::TcpServerClientConnectionPtr& conn) {
    list->LogMsg("[%s][%s]:%s", corekit::NowString(), conn->GetRemoteAddr(), conn->GetDisReason());
  };
  std::lock_guard lock(mu_);
  tcpsvr = std::move(s);
}

void PlgNetTCPSvr::onRecv(const hnet::TcpServerClientConnectionPtr& conn, std::string bytes) {
  const int8_t flag = monitor_recv_flag.load();
  if (flag == 1) {
    msglst->LogMsg("[%s][%s]:%s", corekit::NowString(), conn->GetRemoteAddr(), bytes);
  } else if (flag == 2) {
    msglst->LogMsg("[%s][%s]:%s", corekit::NowString(), conn->GetRemoteAddr(), corekit::BufToHexStr(bytes, 0, ""));
  }
  if (!OutputWanted(outputEx)) return;
  // A stream with a gap is worse than a dropped peer.
  std::string key = corekit::Sprintf("tcpsvr_conn_%d", conn->GetHandle());
  if (corekit::Error err = PostOutputChunk(key, outputEx, corekit::Bytes(std::move(bytes)), conn)) {
    conn->RequestDisconnect(err.Error());
  }
}

void PlgNetTCPSvr::sendToAll(const std::any& data) {
  if (IsRelease()) return;
  const auto* bytes = std::any_cast<corekit::Bytes>(&data);
  if (!bytes) return;
  hnet::TcpServerPtr s;
  {
    std::lock_guard lock(mu_);
    s = tcpsvr;
    if (s && monitor_input) monitor_input->Delta(static_cast<int64_t>(bytes->size()));
  }
  if (s) s->Send2All(bytes->view());
}

corekit::Error PlgNetTCPSvr::DispatchData(const std::string&, const std::any&, const std::any& data,
                                          const std::any&) {
  sendToAll(data);
  return {};
}

void PlgNetTCPSvr::sendStatus() {
  std::shared_ptr<plgbase::InnerOutput> out;
  int64_t online = 0;
  {
    std::lock_guard lock(mu_);
    out = statusOut;
    if (tcpsvr) online = tcpsvr->GetOnlineCnt();
  }
  if (!out) return;
  out->SendStatusFunc([&](const wrapper::SuperValue& v) {
    wrapper::SuperValue report = v;  // a handle onto the same tree
    report.SetKeyString("plugid", PlugId);
    report.SetKeyInt("online", online);
  });
}

void PlgNetTCPSvr::logMessage(bool warn, const std::string& text) {
  plgbase::LogToHistory(*msglst, PlugId, warn, text);
}

std::pair<std::any, corekit::Error> PlgNetTCPSvr::OnObjectNotify(const std::any&, int64_t event,
                                                                 const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { shutdown(false); });
}

corekit::Error PlgNetTCPSvr::Close() {
  shutdown(true);
  return {};
}

void PlgNetTCPSvr::shutdown(bool close) {
  if (closed_.exchange(true)) return;
  // Data handed in from now on is ignored.
  ReleaseFlag.store(1);
  hnet::TcpServerPtr s;
  std::shared_ptr<utils::MonitorSpeedSizeRec> monitor;
  {
    std::lock_guard lock(mu_);
    inputShown.reset();
    statusOut.reset();
    s = std::move(tcpsvr);
    monitor = monitor_input;
  }
  if (close) {
    PlgBase::Close();
  } else {
    PlgBase::Release();
  }
  if (outputEx) outputEx->Release();
  if (s) {
    s->DisconnectAll();
    s->Stop();
  }
  if (monitor) utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(monitor)));
}

wrapper::SuperValue PlgNetTCPSvr::statusRecord() {
  hnet::TcpServerPtr s;
  std::shared_ptr<utils::MonitorSpeedSizeRec> monitor;
  std::shared_ptr<plgbase::InnerEx> input;
  {
    std::lock_guard lock(mu_);
    s = tcpsvr;
    monitor = monitor_input;
    input = inputShown;
  }
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyString("plugid", PlugId);
  v.SetKeyString("uuid", plgbase::AppUUIDText());
  v.SetKeyString("input-size", monitor ? monitor->Info() : std::string());
  v.SetKeyString("addr", s ? s->GetAddr() : std::string());
  v.SetKeyInt("online", s ? s->GetOnlineCnt() : 0);
  v.SetKeyInt("sending-max-cache", s ? s->GetMaxSendingQueueSize() : 0);
  v.SetKeyString("checktimeout-active", utils::HumanDuration(s ? s->GetActiveTimeOutInterval() : 0));
  v.SetKeyInt("maxonline", s ? s->GetMaxOnline() : 0);
  // Running and listening; while it cannot listen, the reason why.
  v.SetKeyBool("active", s && s->GetActive() && !s->GetListenAddr().empty());
  v.SetKeyString("listen-err", listen_.Failure());
  v.SetKeyString("output", outputEx ? outputEx->StatusString() : std::string());
  v.SetKeyString("input-ex", input ? input->StatusString() : std::string());
  v.SetKeyString("now", corekit::NowString());
  return v;
}

void PlgNetTCPSvr::replyConnections(PlgHttpRec& rec) {
  hnet::TcpServerPtr s = Server();
  if (s && s->MonitorFlag <= 0) s->MonitorFlag = 1;
  wrapper::SuperValue rows = wrapper::NewSVArray();
  if (s) {
    s->RangeOnlineList([&](const hnet::TcpServerClientConnectionPtr& conn) {
      wrapper::SuperValue row = rows.AppendObject();
      row.SetKeyString("from", conn->GetRemoteAddr());
      row.SetKeyString("recv-info", conn->RecvMonitor->Info());
      row.SetKeyString("send-info", conn->SendMonitor->Info());
      row.SetKeyString("start-t", utils::DateTimeString3(conn->GetConnectedTime()));
      row.SetKeyString("timeout-t", corekit::Sprintf("%.2f(s)", static_cast<double>(conn->GetTimeOut()) / corekit::Second));
      row.SetKeyString("cache-size", conn->GetCacheInfo());
      row.SetKeyString("lastwarning", conn->GetLastWarning());
      return true;
    });
  }
  if (rows.Length() == 0) {
    rec.ResponseError("503 none connection!", 503);
    return;
  }
  ReplyRowsPage(rec, kConnTitles, rows);
}

HttpResult PlgNetTCPSvr::OnHttpStatus(PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    wrapper::SuperValue v = statusRecord();
    if (rec.QryAsInt("json", 0) != 1) {
      PrjHttpUtils::SetLinksCell(v, "opera",
                                 {{"status?type=97&flag=0", "关闭显示"},
                                  {"status?type=97&flag=1", "文本显示"},
                                  {"status?type=97&flag=2", "HEX显示"}},
                                 "-");
    }
    ReplyStatusObject(rec, v, true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 97) {
    monitor_recv_flag.store(static_cast<int8_t>(rec.QryAsInt("flag", 0)));
    rec.ResponseJSONValues("code", 0, "flag", int64_t{monitor_recv_flag.load()});
  } else if (type == 96) {
    if (auto lvl = static_cast<int8_t>(rec.QryAsInt("lvl", -1)); lvl != -1) msgShowLvl.store(lvl);
    rec.ResponseJSONValues("code", 0, "lvl", int64_t{msgShowLvl.load()});
  } else if (type == 1) {
    replyConnections(rec);
  } else {
    ReplyIndexPage(rec, {{"status?type=99", "status"},
                           {"status?type=98&n=100&searchval=", "msglist"},
                           {"status?type=97&flag=0", "monitor-recv-flag"},
                           {"status?type=96&lvl=", "msgshowlvl"},
                           {"status?type=1&n=100&searchval=", "client-lst"}});
  }
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgNetTCPSvrFunc(const corekit::Args& args) {
  auto p = plgbase::NewPlugWithID<PlgNetTCPSvr>(args);
  p->RealPlg = p;
  return {std::any(corekit::ObjectPtr(p)), {}};
}

}  // namespace plgnet
