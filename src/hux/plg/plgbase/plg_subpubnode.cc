#include "hux/plg/plgbase/plg_subpubnode.h"

#include "corekit/bytes.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_index.h"
#include "hux/plg/plgbase/status_page.h"

namespace plgbase {
namespace {

// Every message of this plugin has this level.
constexpr int8_t kMsgLvl = 2;

// The event code: the first argument when it is an integer, else 0.
int64_t CodeOf(const corekit::Args& args) {
  const std::any& v = args[0];
  if (const auto* i = std::any_cast<int64_t>(&v)) return *i;
  if (const auto* i = std::any_cast<int32_t>(&v)) return *i;
  if (const auto* u = std::any_cast<uint64_t>(&v)) return static_cast<int64_t>(*u);
  if (const auto* u = std::any_cast<uint32_t>(&v)) return *u;
  return 0;
}

const corekit::Error* ErrorAt(const corekit::Args& args, size_t i) {
  if (args.size() <= i) return nullptr;
  const auto* e = std::any_cast<corekit::Error>(&args[i]);
  return e && *e ? e : nullptr;
}

// args[from...] as "[a b c]".
std::string ListText(const corekit::Args& args, size_t from) {
  std::string out = "[";
  for (size_t i = from; i < args.size(); i++) {
    if (i > from) out += " ";
    out += corekit::FormatValue(args[i]);
  }
  return out + "]";
}

}  // namespace

std::shared_ptr<BasePubNode> PlgSubPubNode::PubNode() const {
  std::lock_guard lock(mu);
  return pubNode;
}

std::shared_ptr<BaseSubNode> PlgSubPubNode::SubNode() const {
  std::lock_guard lock(mu);
  return subNode;
}

void PlgSubPubNode::setLastMsg(std::string msg) {
  std::lock_guard lock(mu);
  lastmsg = std::move(msg);
}

corekit::Error PlgSubPubNode::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  msgs.Ensure();
  msgs.TakeLevel(conf);
  std::shared_ptr<BasePubNode> pub;
  std::shared_ptr<BaseSubNode> sub;
  bool first = false;
  {
    std::lock_guard lock(mu);
    first = !pubNode;
    if (first) {
      pubNode = std::make_shared<BasePubNode>(GetPlugID());
      subNode = std::make_shared<BaseSubNode>(GetPlugID());
    }
    pub = pubNode;
    sub = subNode;
  }
  if (first) {
    utils::DefaultMonitorCenter()->AddMonitor(subMonitor);
    utils::DefaultMonitorCenter()->AddMonitor(pubMonitor);
  }
  std::weak_ptr<PlgBase> weak = weak_from_this();
  pub->ReloadConf(conf.ValueByName("pubconf"), [weak](const std::string&, const std::string&, const corekit::Args& a) {
    auto self = std::static_pointer_cast<PlgSubPubNode>(weak.lock());
    return self && self->onPub(a);
  });
  sub->ReloadConf(conf.ValueByName("subconf"), [weak](const std::string&, const std::string&, const corekit::Args& a) {
    auto self = std::static_pointer_cast<PlgSubPubNode>(weak.lock());
    return self && self->onSub(a);
  });
  const std::string id = GetPlugID();
  tasks::DefaultPatrolTask()->AddTask(id, conf.AsInt64("status-interval-secs", 30) * corekit::Second,
                                      [id](const std::any&, const corekit::Args&) {
                                        grouptask::DefaultGroupTask()->PostTaskFunc(id, [] {});
                                      });
  return {};
}

corekit::Error PlgSubPubNode::Close() {
  // Subscriber first: nothing is forwarded into a closing publisher.
  if (auto sub = SubNode()) sub->Close();
  if (auto pub = PubNode()) pub->Close();
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(GetPlugID());
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(subMonitor)));
  utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(pubMonitor)));
  return {};
}

bool PlgSubPubNode::forward(const corekit::Args& args, size_t i) {
  if (args.size() <= i) return false;
  corekit::Bytes data;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[i])) {
    data = *b;
  } else if (const auto* s = std::any_cast<std::string>(&args[i])) {
    data = corekit::Bytes(*s);
  } else {
    return false;
  }
  subMonitor->DeltaBuf(data.view());
  // Dropped while the publisher node is unbound.
  if (auto pub = PubNode()) pub->Pub("", 0, corekit::MakeArgs(data));
  return true;
}

bool PlgSubPubNode::errorEvent(const corekit::Args& args, std::string_view last, std::string_view warn) {
  const corekit::Error* err = ErrorAt(args, 1);
  if (!err) return false;
  setLastMsg(corekit::Sprintf(last, utils::NowString(), err->Error()));
  LogWarnMessage(kMsgLvl, warn, err->Error());
  return true;
}

bool PlgSubPubNode::listEvent(const corekit::Args& args, std::string_view last, std::string_view info) {
  const std::string list = ListText(args, 1);
  setLastMsg(corekit::Sprintf(last, utils::NowString(), list));
  LogInfoMessage(kMsgLvl, info, list);
  return true;
}

bool PlgSubPubNode::onSub(const corekit::Args& args) {
  if (args.empty()) return false;
  switch (CodeOf(args)) {
    case 3:
      return forward(args, 1);
    case 11:
    case 33:
      return forward(args, 2);
    case 10:
      return errorEvent(args, "[%s]sub连接出现异常:%s", "sub连接出现异常:%s");
    case 20:
      return listEvent(args, "[%s]sub消息:%s", "[sub]%s");
    case 21:
      if (args.size() < 2) return false;
      if (const corekit::Error* err = ErrorAt(args, 1)) {
        setLastMsg(corekit::Sprintf("[%s]sub异常:%s", utils::NowString(), err->Error()));
        if (args.size() > 2) {
          LogWarnMessage(kMsgLvl, "sub出现异常:%s, %s", err->Error(), ListText(args, 2));
        } else {
          LogWarnMessage(kMsgLvl, "sub出现异常:%s", err->Error());
        }
      } else {
        LogWarnMessage(kMsgLvl, "sub出现异常:%s", ListText(args, 1));
      }
      return true;
    default:
      return true;
  }
}

bool PlgSubPubNode::onPub(const corekit::Args& args) {
  if (args.empty()) return false;
  switch (CodeOf(args)) {
    case 2:
      LogInfoMessage(kMsgLvl, "pub连接成功");
      return true;
    case 4:
      if (const auto* b = args.size() > 1 ? std::any_cast<corekit::Bytes>(&args[1]) : nullptr) {
        pubMonitor->DeltaBuf(b->view());
        return true;
      }
      return false;
    case 5:
      if (const auto* s = args.size() > 1 ? std::any_cast<std::string>(&args[1]) : nullptr) {
        LogWarnMessage(kMsgLvl, "pub连接断开:%s", *s);
        return true;
      }
      return false;
    case 10:
      return errorEvent(args, "[%s]pub连接出现异常:%s", "pub连接出现异常:%s");
    case 20:
      return listEvent(args, "[%s]消息:%s", "[pub]%s");
    case 21:
      return errorEvent(args, "[%s]pub异常:%s", "pub出现异常:%s");
    default:
      return true;
  }
}

std::any PlgSubPubNode::DoStatusRequestRequest(const corekit::Args& args) {
  auto status = [this](wrapper::SuperValue& st) {
    auto sub = SubNode();
    auto pub = PubNode();
    st.SetKeyString("submonitor", subMonitor->Info());
    st.SetKeyString("subnode", sub ? sub->StatusText() : std::string());
    st.SetKeyString("pubmonitor", pubMonitor->Info());
    st.SetKeyString("pubnode", pub ? pub->StatusText() : std::string());
    std::string last;
    {
      std::lock_guard lock(mu);
      last = lastmsg;
    }
    st.SetKeyString("lastmsg", last);
    st.SetKeyInt("msgShowLvl", msgs.Level());
  };
  return msgs.StatusPage(args, status, [] { return std::any(HistoryIndexPage(true)); });
}

std::pair<std::any, corekit::Error> CreatePlgSubPubNodeFunc(const corekit::Args& args) {
  return CreatePlugWithID<PlgSubPubNode>(args);
}

}  // namespace plgbase
