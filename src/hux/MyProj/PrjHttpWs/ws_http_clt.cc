/*
 * Puts a topic protocol on top of WsClient. Subscribed topics are kept in scribleChannelsMap apart
 * from the connection, so onWsConnected can request them again after each reconnect. Commands and
 * published messages leave as JSON text frames through ws->SendMsg, which only queues them.
 * Incoming text frames reach onWsRecv on the thread that runs Start, where topic and content are
 * separated and passed to onRecvTopic.
 */
#include "hux/MyProj/PrjHttpWs/ws_http_clt.h"

#include "corekit/format.h"
#include "corekit/clip_text.h"
#include "corekit/hex.h"
#include "corekit/text_filter.h"
#include "hux/MyProj/PrjHttpWs/topic_texts.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"

namespace PrjHttpWs {

namespace {

// Received bytes in hexadecimal for the log: the first few KiB of text at
// most, with the full length, so that no peer decides how much is written.
std::string hexForLog(std::string_view bytes) {
  constexpr size_t kKeep = corekit::kClipTextBytes / 3;  // three characters a byte
  if (bytes.size() <= kKeep) return corekit::BufToHexStr(bytes, 0, " ");
  return corekit::Sprintf("%s...(共%d字节)", corekit::BufToHexStr(bytes, kKeep, " "),
                          static_cast<int64_t>(bytes.size()));
}

std::string CmdText(const corekit::Args& kvs) {
  utils::JSONBuilder b;
  b.AddObject(kvs);
  return b.String();
}

}  // namespace

WsHttpCltPtr NewWsHttpClt(const std::string& url, const std::string& origin) {
  uint64_t dna = static_cast<uint64_t>(utils::NewObjectDNA64());
  auto ws = std::make_shared<WsClient>(dna, url, origin.empty() ? OriginOfURL(url) : origin);
  auto c = std::make_shared<WsHttpClt>(static_cast<uint64_t>(utils::NewObjectDNA64()), ws);
  // The WsHttpClt owns ws, and ws owns these callbacks; a strong pointer here would close a cycle,
  // and the destructor that stops the loop would never run.
  std::weak_ptr<WsHttpClt> weak = c;
  ws->OnConnect = [weak](WsClient&) {
    if (auto self = weak.lock()) self->onWsConnected();
  };
  ws->OnRecv = [weak](WsClient&, int payloadType, const std::string& bytes) {
    if (auto self = weak.lock()) self->onWsRecv(payloadType, bytes);
  };
  ws->OnConnectErr = [weak, url](WsClient&, const corekit::Error& err) {
    if (auto self = weak.lock()) {
      const std::string owner = self->ws->Owner.empty() ? "" : "[" + self->ws->Owner + "]";
      utils::AppLogger().WarnTypef(self->LogTypeStr, "%s[%d]连接服务器[%s]失败:%s", owner, self->objectDNA, url,
                                   err.Error());
    }
  };
  return c;
}

WsHttpClt::WsHttpClt(uint64_t objectDNA, std::shared_ptr<WsClient> ws) : objectDNA(objectDNA), ws(std::move(ws)) {}

WsHttpClt::~WsHttpClt() { ws->Stop(); }

void WsHttpClt::Start() {
  // Comes first because ws->Start blocks until the loop ends.
  ws->CheckStartPingTask();
  ws->Start();
}

void WsHttpClt::Stop() { ws->Stop(); }

// Stop only asks the loop to end; this waits for it, and gives false if it still runs after 10 s.
bool WsHttpClt::WaitFor() { return ws->WaitFor(10 * corekit::Second); }

void WsHttpClt::BreakConnect(const std::string& reason) { ws->RequestDisconnect(reason); }

void WsHttpClt::innerSendSubScribleTopicCmd(const std::string& topics) {
  corekit::Args kvs = corekit::MakeArgs("__topic", "/cmd", "cmd", "subscribe", "channels", topics);
  // -1 means that no attachment is requested, and the field is left out. kvs alternates names and
  // values, so both must be pushed together.
  if (int64_t flag = RequestAttachInfoFlag.load(); flag != -1) {
    kvs.push_back(std::string("request-attach"));
    kvs.push_back(flag);
  }
  ws->SendMsg(kTextMessage, CmdText(kvs));
}

// Runs while IsConnected is still false, so it sends the command without asking for that state;
// SendMsg needs only the stored connection. All topics go out in one command.
void WsHttpClt::onWsConnected() {
  std::string topics = scribleChannelsMap.ValAsString2(",", nullptr, 0);
  if (!topics.empty()) {
    innerSendSubScribleTopicCmd(topics);
    utils::AppLogger().InfoTypef(LogTypeStr, "[%d]连接服务器(%s)成功, 发送订阅请求:%s", objectDNA, ws->RemoteAddr(),
                                 topics);
  }
  if (OnConnectedFunc) OnConnectedFunc(*this);
}

void WsHttpClt::SubScribleTopic(std::string_view topics) {
  for (const std::string& topic : SplitTopics(topics)) {
    // A topic that is already stored is not requested again. Without a connection a new one is
    // only stored, and onWsConnected sends it later.
    if (scribleChannelsMap.LoadOrStore(topic, topic).second) continue;
    if (ws->IsConnected()) innerSendSubScribleTopicCmd(topic);
  }
}

corekit::Error WsHttpClt::UnsubScribleTopic(std::string_view topics) {
  if (ws->IsConnected()) {
    std::string cmd = CmdText(corekit::MakeArgs("__topic", "/cmd", "cmd", "unsubscribe", "channels", topics));
    // When the command cannot be queued, the topics stay stored and would be subscribed again on
    // the next connect. Without a connection they are just removed.
    if (auto err = ws->SendMsg(kTextMessage, cmd)) return err;
  }
  for (const std::string& topic : SplitTopics(topics)) scribleChannelsMap.Remove(topic);
  return corekit::Error();
}

std::string WsHttpClt::GetSubscribleTopics() const {
  std::string out;
  scribleChannelsMap.Range([&](const std::any&, const std::any& v) {
    // Leaves a comma at the end, as in "a,b,"; SplitTopics skips the empty piece, so the result
    // can be passed back to it.
    if (const auto* topic = std::any_cast<std::string>(&v)) out += *topic + ",";
    return true;
  });
  return out;
}

corekit::Error WsHttpClt::PublishMessage(const std::string& topic, const std::any& message) {
  return innerPublishMessage(topic, message);
}

// Picks the frame by the type held in message: text is sent as it is, spliced or wrapped, a
// SuperValue gets the topic as a key, and other types go under "__msg".
corekit::Error WsHttpClt::innerPublishMessage(const std::string& topic, const std::any& message) {
  std::string frame;
  if (const auto* text = std::any_cast<std::string>(&message)) {
    // Text that contains "__topic" is taken as a complete frame, and the topic argument is not
    // used.
    if (text->find("__topic") != std::string::npos) {
      frame = *text;
    } else if (text->empty()) {
      // Empty text sends nothing and counts as success.
      return corekit::Error();
    } else if (text->size() > 3 && text->front() == '{' && text->back() == '}') {
      // Splices the topic in without parsing: topic "t" and {"a":1} give {"__topic":"t", "a":1}.
      // The size test keeps "{}" out, which would end up with a comma before the closing brace; it
      // is sent as plain text under "__msg" instead.
      frame = "{\"__topic\":\"" + corekit::EscapeJsonStrSimple(topic) + "\", " + text->substr(1);
    } else {
      frame = TopicMsgText(topic, *text);
    }
  } else if (const auto* tree = std::any_cast<wrapper::SuperValue>(&message)) {
    wrapper::SuperValue v = *tree;
    v.SetKeyValue("__topic", topic);
    frame = v.AsJSONBytes(false);
  } else {
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyValues(corekit::Args{std::string("__topic"), topic, std::string("__msg"), message});
    frame = v.AsJSONBytes(false);
  }
  return ws->SendMsg(kTextMessage, std::move(frame));
}

void WsHttpClt::malformed(const std::string& kind, const std::string& text) {
  // Logs only when Due returns a positive count, which the line then shows.
  if (const int64_t n = malformed_.Due(kind, text); n > 0) {
    utils::AppLogger().WarnTypef(LogTypeStr, "[%d]%s(次数:%d)", objectDNA, text, n);
  }
}

// Called from the read loop, so an exception that got out of here would end WsClient::Start; hence
// the catch of everything.
void WsHttpClt::onWsRecv(int payloadType, const std::string& bytes) {
  try {
    if (!onRecvTopic || payloadType != kTextMessage) return;
    auto [v, err] = wrapper::NewSVFromBufCache(bytes, false);
    if (err) return malformed("parse", corekit::Sprintf("非法的数据:%s, 解析异常:%s", hexForLog(bytes), err.Error()));
    std::string topic = v.StringByName("__topic", "");
    if (topic.empty()) {
      wrapper::SuperValue channels = v.ValueByName("channels");
      // A frame without a topic is accepted only as the answer to a subscription: "code" present
      // and 0, with "channels" a non-empty string. A missing or unreadable code counts as -1.
      if (v.Exists("code") && v.Int64ByName("code", -1) == 0 && channels.IsString() && !channels.String().empty()) {
        utils::AppLogger().InfoTypef(LogTypeStr, "[%d]订阅通过成功:%s", objectDNA, channels.String());
      } else {
        malformed("topic", corekit::Sprintf("非法的数据:%s, 未指定TOPIC", hexForLog(bytes)));
      }
      return;
    }
    wrapper::SuperValue msg = v.ValueByName("__msg");
    // With {"__topic":"t","__msg":"hi"} the handler gets "hi". A missing or null "__msg" goes on
    // to the form below.
    if (msg && msg.Val() && msg.Val()->Type() != qvsvalue::kNull) {
      onRecvTopic(*this, topic, v.VarByName("__msg"));
      return;
    }
    // The counterpart of the spliced form in innerPublishMessage: {"__topic":"t","a":1} arrives as
    // topic "t" with {"a":1}.
    v.RemoveKey("__topic");
    onRecvTopic(*this, topic, std::any(v));
  } catch (...) {
    utils::PanicHandlerWithDebugString("");
  }
}

}  // namespace PrjHttpWs
