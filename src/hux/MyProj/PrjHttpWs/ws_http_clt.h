// WsHttpClt: the topic client of the WebSocket topic service. It keeps a
// set of subscribed topics (sent again after every reconnect), publishes
// messages on topics and hands each topic message it receives to a
// callback, which runs on the thread of Start.
//
// Hold it in the shared_ptr NewWsHttpClt gives; set the callbacks before
// Start, which blocks until Stop. Other calls may come from any thread.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/PrjHttpWs/ws_client.h"
#include "hux/goutils/utils/failure_tally.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace PrjHttpWs {

class WsHttpClt : public corekit::Object, public std::enable_shared_from_this<WsHttpClt> {
 public:
  // (client, topic, message): "__msg" as a native value (objects and
  // arrays as their JSON text), or the whole tree without "__topic".
  using RecvTopicFunc = std::function<void(WsHttpClt& c, const std::string& topic, const std::any& msg)>;

  // Use NewWsHttpClt.
  WsHttpClt(uint64_t objectDNA, std::shared_ptr<WsClient> ws);
  // Stops the client.
  ~WsHttpClt() override;

  // Starts the keep-alive tasks and runs the read loop until Stop.
  void Start();
  void Stop();
  // Up to 10 s for the loop to end.
  bool WaitFor();
  void BreakConnect(const std::string& reason);

  // Topics of a list text; each new one is subscribed at once when
  // connected, else by the next connect.
  void SubScribleTopic(std::string_view topics);
  // When connected the unsubscribe command goes first; its send error
  // keeps the topics.
  corekit::Error UnsubScribleTopic(std::string_view topics);
  // Every topic followed by ",".
  std::string GetSubscribleTopics() const;
  // One frame on the topic: a text that names "__topic" as it is, a JSON
  // object text with "__topic" put first, other text as "__msg", a value
  // tree with "__topic" set in it, any other value as "__msg" of a new
  // object. The empty text sends nothing.
  corekit::Error PublishMessage(const std::string& topic, const std::any& message);

  bool ConfigWsReqUrl(const std::string& url, const std::string& origin) { return ws->ConfigWsReqUrl(url, origin); }
  void ConfigWsOnConnectErr(std::function<void(WsClient& c, const corekit::Error& err)> fn) {
    ws->OnConnectErr = std::move(fn);
  }
  void ConfigWsOnDis(std::function<void(WsClient& c)> fn) { ws->OnDis = std::move(fn); }
  void ConfigOnRecvTopic(RecvTopicFunc fn) { onRecvTopic = std::move(fn); }
  void ConfigMonitor(MonitorPair::RecPtr send, MonitorPair::RecPtr recv) {
    ws->ConfigMonitor(std::move(send), std::move(recv));
  }

  bool IsConnected() const { return ws->IsConnected(); }
  bool GetTerminated() const { return ws->IsTerminated(); }
  std::string LastDisreason() const { return ws->Dismsg(); }
  int64_t GetConnNum() const { return ws->ConnNum(); }
  std::string GetWsUrl() const { return ws->GetWsReqUrl(); }
  std::string GetWsOrgUrl() const { return ws->GetOriginUrl(); }

  const uint64_t objectDNA;
  utils::GSyncMapGroup scribleChannelsMap;  // topic -> topic
  const std::shared_ptr<WsClient> ws;
  // "request-attach" of the subscribe commands; -1 leaves it out.
  std::atomic<int64_t> RequestAttachInfoFlag{0};
  std::string LogTypeStr;  // before Start; empty: the default file
  std::function<void(WsHttpClt& c)> OnConnectedFunc;  // after the subscriptions went out on connect

 private:
  friend std::shared_ptr<WsHttpClt> NewWsHttpClt(const std::string& url, const std::string& origin);

  void onWsConnected();
  void onWsRecv(int payloadType, const std::string& bytes);
  // A frame that is not a topic message: logged once a minute per kind,
  // with the count, so a peer sending garbage cannot flood the log.
  void malformed(const std::string& kind, const std::string& text);
  void innerSendSubScribleTopicCmd(const std::string& topics);
  corekit::Error innerPublishMessage(const std::string& topic, const std::any& message);

  RecvTopicFunc onRecvTopic;
  utils::FailureTally malformed_{"", ""};  // never logs: malformed does
};

using WsHttpCltPtr = std::shared_ptr<WsHttpClt>;

// A topic client for url; an empty origin is derived from the URL.
WsHttpCltPtr NewWsHttpClt(const std::string& url, const std::string& origin);

}  // namespace PrjHttpWs
