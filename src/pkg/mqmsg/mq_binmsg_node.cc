#include "pkg/mqmsg/mq_binmsg_node.h"

#include "corekit/byte_builder.h"
#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "pkg/mqmsg/frame.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace mqmsg {

const corekit::Error& ErrSend = corekit::NewProcessError("指令异常");

namespace {

// The entries of m under prefix, the prefix taken off.
corekit::StrMap under(const corekit::StrMap& m, std::string_view prefix) {
  corekit::StrMap out;
  for (const auto& [k, v] : m) {
    if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0) out[k.substr(prefix.size())] = v;
  }
  return out;
}

}  // namespace

MqBinmsgNode::MqBinmsgNode(const std::string& key, std::string_view subPrefix, std::string_view pubPrefix,
                           const std::string& idPrefix)
    : pub(sputils::NewSpBasePub(idPrefix)),
      debugFlag(static_cast<int8_t>(sputils::KeyConfMap(key).IntByName("debug", 0))),
      subConf(under(sputils::KeyConfMap(key), subPrefix)),
      pubConf(under(sputils::KeyConfMap(key), pubPrefix)),
      sub(sputils::NewSpBaseSub(idPrefix)) {}

MqBinmsgNode::~MqBinmsgNode() = default;

corekit::Error MqBinmsgNode::CheckStart() {
  std::unique_lock lock(startlk);
  if (startedflag.load() == 1) return {};
  {
    std::lock_guard l(mu);
    statusText = corekit::Sprintf("[%s]初始化MqReqClient", corekit::NowString());
  }
  auto err = sub->ReloadConfMap(subConf, [this](const std::string&, const std::string&, const corekit::Args& args) {
    // A message of an unexpected shape must not end the transport's thread.
    corekit::DeferCatchPanic([&] { onRecv(args); });
    return false;
  });
  if (!err) err = pub->ReloadConfMap(pubConf, [](const std::string&, const std::string&, const corekit::Args&) { return true; });
  if (err) {
    {
      std::lock_guard l(mu);
      statusText = corekit::Sprintf("[%s]初始化MqReqClient异常:%s", corekit::NowString(), err.Error());
    }
    ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgConnectFail, err.Error()));
  } else {
    {
      std::lock_guard l(mu);
      open = true;
    }
    ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgStarted));
  }
  startedflag.store(1);
  return err;
}

corekit::Error MqBinmsgNode::Close() {
  std::unique_lock lock(startlk);
  if (startedflag.load() != 1) return {};
  startedflag.store(0);
  sub->Close();
  pub->Close();
  std::lock_guard l(mu);
  open = false;
  cv.notify_all();
  return {};
}

void MqBinmsgNode::WaitDone() {
  std::unique_lock l(mu);
  cv.wait(l, [this] { return !open; });
}

void MqBinmsgNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool MqBinmsgNode::Unsub(const std::string& id, const std::string& topic) {
  ex.Unsub(id, topic);
  return true;
}

int64_t MqBinmsgNode::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  return pub->Pub(topic, max, args);
}

corekit::Error MqBinmsgNode::sendFrame(const std::string& topic, std::string_view head, std::string_view body) {
  if (!pub->Valid()) return ErrSend;
  corekit::BytesBuilder w;
  if (auto err = PackMsg(w, head, body).second) return err;
  if (pub->Pub(topic, 0, corekit::MakeArgs(corekit::Bytes(w.Bytes()))) == -1) return ErrSend;
  return {};
}

bool MqBinmsgNode::isData(const corekit::Args& args) {
  return args.size() >= 2 && args[0].type() == typeid(int64_t) && std::any_cast<int64_t>(args[0]) == sputils::kMsgData;
}

std::string MqBinmsgNode::GetStatus(const corekit::Args&) {
  std::string text;
  {
    std::lock_guard l(mu);
    text = statusText;
  }
  text = sub->StatusText() + "," + pub->StatusText() + "," + text;
  if (debugFlag == 1) text += ", msg:";
  return text;
}

std::any MqBinmsgNode::ConvertArgs(int64_t, const corekit::StrMap&) { return {}; }

}  // namespace mqmsg
