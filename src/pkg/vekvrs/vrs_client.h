// VekVrsReqCli: the stream object of "sp.vekvrs", the shared client of
// the upstream VRS service. Every topic a subscriber asks for ("b,l,h" of
// a request point) is one point with an identifier of its own; the client
// sends the point's request frames through the request transport
// ("req." settings) when its first subscriber comes, every 10 to 20 s
// while it has subscribers, and one stop request when the last leaves.
// Response frames from the response transport ("resp." settings) go to
// the point's subscribers, under the point's decimal identifier as
// topic, one at a time in arrival order on the point's serial queue.
//
// Settings: "startvrsid" (-1: a random multiple of 10000 up to 990000),
// "exinfo" 0-3 (what a response delivers), "debug" 1 (a debug text on the
// status). A start whose transports could not be bound is reported and
// tried again on every keep-alive run. Thread-safe; made by the client
// store (register.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "corekit/bytes.h"
#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace chantask {
class ChanTask;
}

namespace vekvrs {

struct VrsPack;

class VekVrsReqCli : public corekit::Object,
                     public subpub::ISubA,
                     public corekit::CheckEngineStarter,
                     public corekit::StatuGetter,
                     public corekit::Closer,
                     public sputils::ArgsConverter,
                     public std::enable_shared_from_this<VekVrsReqCli> {
 public:
  // The settings from a canonical key text (URL-form).
  explicit VekVrsReqCli(const std::string& key);
  ~VekVrsReqCli() override;
  VekVrsReqCli(const VekVrsReqCli&) = delete;
  VekVrsReqCli& operator=(const VekVrsReqCli&) = delete;

  // Binds both transports and starts the keep-alive; (5) on "evt/notify"
  // when bound, (4, error) and the error when not.
  corekit::Error CheckStart() override;
  // "evt/..." topics reach the client's events; any other topic is a
  // request point, delivered under its identifier.
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  // false when the topic is no request point of the client.
  bool Unsub(const std::string& id, const std::string& topic) override;
  // "c:%d,%s,%s": points, the response and request handles' status texts
  // (and the debug text with "debug" 1).
  std::string GetStatus(const corekit::Args& args) override;
  // No publish option.
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;
  // What the patrol runs every 10 s: a bind again when the last one
  // failed, then a request for every point whose last one is 10 s old.
  void KeepAlive();
  // Ends the keep-alive, waits for the requests already queued (the stop
  // request of the last point comes just before the client store closes
  // the client) and unbinds both transports; always succeeds.
  corekit::Error Close() override;

 private:
  struct Cell;
  using CellPtr = std::shared_ptr<Cell>;

  // Under startlk: new handles bound from the settings; reports the result
  // on "evt/notify" when it differs from the last one.
  corekit::Error bindLocked();
  void postRequest(int8_t flag);
  void postCellRequest(Cell& cell, int8_t flag);
  // Runs fn on the keyed workers under the client's key and the point;
  // counted in queued until it has run or its post failed.
  void runLater(uint32_t point, std::function<void()> fn);
  bool onRecvVrs(const corekit::Args& args);
  // Hands the response to the point's subscribers as "exinfo" says; frame
  // is the whole received frame.
  void processBuf(const std::shared_ptr<const VrsPack>& pack, const corekit::Bytes& frame);
  void setDebug(std::string text);

  const corekit::StrMap conf;
  const std::string patrolID;
  std::atomic<uint32_t> startRequestVrsId;
  const int8_t exinfo;
  const int8_t debugFlag;
  subpub::Subchannel ex;
  corekit::StrMap subConf, pubConf;

  mutable std::shared_mutex lk;
  std::map<uint32_t, CellPtr> lstCellVrsID;        // guarded by lk
  std::map<std::string, CellPtr> lstCellChannelID;  // guarded by lk

  std::mutex startlk;
  bool started = false;    // guarded by startlk: CheckStart ran and Close has not
  bool bound = false;      // guarded by startlk: the last bind succeeded
  bool closed = false;     // guarded by startlk
  std::string lastStartErr = "-";  // guarded by startlk: the last reported result
  // The handles of the last bind; replaced whole under startlk, read
  // without it.
  struct Handles {
    std::shared_ptr<sputils::SpBaseSub> sub;
    std::shared_ptr<sputils::SpBasePub> pub;
  };
  std::atomic<std::shared_ptr<const Handles>> handles;

  std::mutex queuedMu;
  std::condition_variable queuedDone;
  int64_t queued = 0;  // guarded by queuedMu: runLater tasks not yet run

  mutable std::mutex debugMu;
  std::string debugMsg;  // guarded by debugMu
};

// "cli:%d, cellN:%d, post:%d/%d": live clients, live request points, sends
// that went out and sends that failed, over the whole process.
std::string GetVekVrsReqStatus();

}  // namespace vekvrs
