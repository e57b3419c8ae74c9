// HttpCltNode: the stream object of "sp.httpclt". At CheckStart it sends
// one request and, with an "interval", one more each interval until Close
// (on the default patrol task), each run on a thread of its own; every
// response body is published on "DATA" as (0, body bytes, "status=<code>
// <status>&url=<url>"), whatever its status. Runs publish on "evt/notify":
// (4, error) no reply, (2, url, "") a reply, (7, error) its body failed,
// then always (3, url, "EOF"); (13, "url" setting, "") after the run that
// used up "runtimes" (default 1).
//
// One run at a time: an interval that comes while a run is in flight
// (each may hold a large body for the client's whole time-out) starts
// none and is counted as skipped. Failed runs are counted, shown on the
// status and logged once a minute per kind of failure.
//
// Settings (every key is part of the node's key): "url" (a template of
// corekit::ParseTimeFmt, filled with the local time or, with "utcflag" 1,
// UTC; none: the node does nothing), "method" (GET), "body", "interval"
// (duration text, a bare number in seconds), "runtimes".
//
// Close cuts the run short and returns once it ended. Thread-safe; made
// by the node store (register.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "hux/goutils/utils/failure_tally.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace httpclt {

class HttpCltNode : public corekit::Object,
                    public subpub::ISubA,
                    public corekit::CheckEngineStarter,
                    public corekit::StatuGetter,
                    public corekit::Closer,
                    public sputils::ConnStringGetter,
                    public std::enable_shared_from_this<HttpCltNode> {
 public:
  // The settings from a canonical key text (URL-form).
  explicit HttpCltNode(const std::string& key);
  ~HttpCltNode() override;
  HttpCltNode(const HttpCltNode&) = delete;
  HttpCltNode& operator=(const HttpCltNode&) = delete;

  corekit::Error CheckStart() override;
  corekit::Error Close() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // While started "" or what went wrong: "fail:%d([time]<latest>)" once
  // runs failed, "skipped:%d" once intervals found a run in flight, joined
  // by ", "; else "服务已经关闭".
  std::string GetStatus(const corekit::Args& args) override;
  std::string GetConnString() override { return ""; }

  subpub::Subchannel& Hub() { return ex; }

 private:
  // Under lk: a run on a thread of its own, unless one is in flight.
  void startRun();
  void readOnce(const std::atomic<bool>& cancel);
  void runEnded();
  // Counts, shows and logs a failed run; a cut by Close is none.
  void failed(const std::atomic<bool>& cancel, const std::string& cause, const corekit::Error& err);

  const std::string confText;
  const corekit::StrMap confMap;
  const std::string patrolID;
  subpub::Subchannel ex;
  std::atomic<int64_t> remaining{0};

  std::shared_mutex lk;
  std::atomic<int32_t> startedflag{0};
  std::shared_ptr<std::atomic<bool>> cancelled;  // guarded by lk: the runs' cancel flag

  utils::FailureTally failures;
  std::atomic<int64_t> skipped{0};

  std::mutex runMu;
  std::thread run;       // guarded by runMu: the run in flight, or the last
  bool running = false;  // guarded by runMu
};

}  // namespace httpclt
