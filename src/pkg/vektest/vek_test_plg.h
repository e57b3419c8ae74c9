// "plgs.vektest": measures how fast the process handles RTCM 3 data by
// replaying one sample epoch through the frame decoder, the epoch decoder
// or a stream converter on a chosen number of worker threads. Driven by
// its status pages: types 1, 2 and 3 start a run in the background, 96
// shows the run's progress. At most one run at a time.
//
// Status requests may come from any thread at once. Close stops a running
// test and joins its threads.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plg_log.h"
#include "pkg/vektest/test_runs.h"
#include "pkg/vektest/vek_test_data.h"

namespace vektest {

class VekTestPlg : public plgbase::PlgBase,
                   public wrapper::IReloadConf,
                   public plgbase::IStatusRequest,
                   public plgbase::IStatusReads {
 public:
  VekTestPlg() = default;
  ~VekTestPlg() override;

  // With a configuration: the message list (made once, level 2), the level
  // from "msgshowlvl", and the patrol entry keyed by the plugin id.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Stops a running test and joins its threads, releases the base and
  // removes the patrol entry. No test starts afterwards.
  corekit::Error Close() override;
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  // Types 1 to 3 start runs; type 97 with a level sets it.
  bool StatusRequestChanges(const wrapper::SuperValue& query) const;
  // Every other page only shows.
  bool StatusRequestReads(const wrapper::SuperValue& query) const override { return !StatusRequestChanges(query); }

  // Kept and logged only when lvl is at least the show level.
  template <class... T>
  void LogInfoMessage(int8_t lvl, std::string_view format, T&&... args) {
    if (lvl < msgShowLvl.load()) return;
    msglst.Log(plgbase::kLogInfo, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(int8_t lvl, std::string_view format, T&&... args) {
    if (lvl < msgShowLvl.load()) return;
    msglst.Log(plgbase::kLogWarn, GetPlugID(), corekit::Sprintf(format, std::forward<T>(args)...));
  }

  int8_t MsgShowLvl() const { return msgShowLvl.load(); }
  // The message list; null before the first configuration.
  std::shared_ptr<utils::SyncCycleList> MsgList() const { return msglst.Get(); }
  // The test information text of the current or last run.
  std::string TestInfo() const { return testData.NormalInfo(); }
  // Waits until no run is active; for tests and orderly shutdown.
  void WaitIdle();

 private:
  // Starts a run unless one is active (or the plugin is closed); answers
  // the test information text either way.
  std::string startTest(const std::string& caption, corekit::StrMap args, ProcessorMaker make);
  void stopAndJoin();

  vekTestData testData;
  std::atomic<int8_t> msgShowLvl{0};
  plgbase::PlgMsgHistory msglst;
  std::mutex runMu_;       // serialises starting a run against Close
  std::thread controller;  // guarded by runMu_
  bool closed = false;     // guarded by runMu_
};

// The creation function of "plgs.vektest": a text first argument is the
// plugin id. Never fails.
std::pair<std::any, corekit::Error> CreateVekTestPlgFunc(const corekit::Args& args);

}  // namespace vektest
